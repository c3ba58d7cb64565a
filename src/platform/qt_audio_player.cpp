#include "qt_media.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace mivo {

namespace {

class QtAudioPlayer final : public AudioPlayer
{
public:
    QtAudioPlayer()
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) {
                    Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
                });
        connect(&m_player, &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &AudioPlayer::durationChanged);
    }

    ~QtAudioPlayer() override
    {
        // The player reports its stop as it goes, when this object is half gone.
        m_player.disconnect(this);
    }

    void play(const QUrl &url) override
    {
        // Setting the same source again would reload it and lose the position.
        if (m_player.source() != url)
            m_player.setSource(url);
        m_player.play();
    }
    void pause() override { m_player.pause(); }
    void seek(qint64 positionMs) override { m_player.setPosition(positionMs); }

private:
    // Declared first: the player refers to it until the player goes.
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

class QtAudioPlayerFactory final : public AudioPlayerFactory
{
public:
    std::unique_ptr<AudioPlayer> create() override { return std::make_unique<QtAudioPlayer>(); }
};

} // namespace

std::unique_ptr<AudioPlayerFactory> createQtAudioPlayerFactory()
{
    return std::make_unique<QtAudioPlayerFactory>();
}

} // namespace mivo
