/*
 * Plays a voice note through a player made when toggle() first needs one. Commands go to the
 * player, and its signals fill in the playing flag, position and duration, which share one change
 * signal. A new url drops the player and clears those values, so the next toggle() makes another.
 */
#include "audio_content_view_model.h"

#include "platform.h"

namespace mivo {

AudioContentViewModel::AudioContentViewModel(QObject *parent) : QObject(parent) {}

// Members are destroyed after this body, while the QObject base and its connections still stand.
AudioContentViewModel::~AudioContentViewModel()
{
    // A player stopping as it goes reports that; nobody here is left to hear it.
    if (m_player)
        m_player->disconnect(this);
}

QString AudioContentViewModel::formatDuration(qint64 ms)
{
    // 3,725,000 ms is 3725 s: 62 minutes, less the hour, and 5 s give 2:05. Negative input counts
    // as 0.
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QString::number((seconds / 60) % 60) + u':' +
           QString::number(seconds % 60).rightJustified(2, u'0');
}

void AudioContentViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

void AudioContentViewModel::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    // The old note's player and position mean nothing for the new one.
    release();
    Q_EMIT urlChanged();
}

qreal AudioContentViewModel::progress() const
{
    if (m_duration < 1)
        return 0;
    return qBound(0.0, qreal(m_position) / qreal(m_duration), 1.0);
}

QString AudioContentViewModel::timesText() const
{
    return formatDuration(m_position) + u" / " + formatDuration(m_duration);
}

void AudioContentViewModel::toggle()
{
    if (m_url.isEmpty())
        return;
    AudioPlayer *playing = player();
    if (!playing)
        return;
    // The flag is not flipped here; it changes when the player reports it.
    if (m_isPlaying) {
        playing->pause();
        return;
    }
    // An unknown duration is 0, and without the first test position 0 would count as the end.
    if (m_duration > 0 && m_position >= m_duration)
        playing->seek(0);
    playing->play(QUrl(m_url));
}

AudioPlayer *AudioContentViewModel::player()
{
    if (m_player)
        return m_player.get();
    // m_session turns null if the session is destroyed, and m_factory then takes over.
    AudioPlayerFactory *factory = m_session ? &m_session->platform().audioPlayers() : m_factory;
    if (!factory)
        return nullptr;
    m_player = factory->create();
    connect(m_player.get(), &AudioPlayer::playingChanged, this, [this](bool playing) {
        if (playing == m_isPlaying)
            return;
        m_isPlaying = playing;
        Q_EMIT playbackChanged();
    });
    connect(m_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 position) {
        if (position == m_position)
            return;
        m_position = position;
        Q_EMIT playbackChanged();
    });
    connect(m_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 duration) {
        if (duration == m_duration)
            return;
        m_duration = duration;
        Q_EMIT playbackChanged();
    });
    return m_player.get();
}

void AudioContentViewModel::release()
{
    // Disconnected first, so that whatever the old player reports as it goes emits nothing here.
    if (m_player)
        m_player->disconnect(this);
    m_player.reset();
    if (!m_isPlaying && m_position == 0 && m_duration == 0)
        return;
    m_isPlaying = false;
    m_position = 0;
    m_duration = 0;
    Q_EMIT playbackChanged();
}

} // namespace mivo
