#pragma once

#include "audio_player.h"
#include "session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <memory>

namespace mivo {

// One voice note in the chat: play and pause, and how far it has played. It has a player of its
// own, made on the first play and gone with the view, so playback stops when the bubble goes.
// What it shows comes only from the player's reports.
class AudioContentViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the player comes from.
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    // The voice note's full address; empty when the message has none.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY playbackChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY playbackChanged)
    // Position over duration, 0 to 1; 0 while the duration is unknown.
    Q_PROPERTY(qreal progress READ progress NOTIFY playbackChanged)
    // "m:ss / m:ss", position then duration.
    Q_PROPERTY(QString timesText READ timesText NOTIFY playbackChanged)

public:
    explicit AudioContentViewModel(QObject *parent = nullptr);
    ~AudioContentViewModel() override;

    // "m:ss" of whole minutes past the hour and whole seconds; hours are not shown.
    static QString formatDuration(qint64 ms);

    Session *session() const { return m_session; }
    void setSession(Session *session);
    // Where players come from when there is no session (tests); a session's platform wins.
    void setPlayerFactory(AudioPlayerFactory *factory) { m_factory = factory; }
    const QString &url() const { return m_url; }
    void setUrl(const QString &url);

    bool isPlaying() const { return m_isPlaying; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    qreal progress() const;
    QString timesText() const;

    // Pauses while playing; otherwise plays, from the start again when it had played to the end.
    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void sessionChanged();
    void urlChanged();
    void playbackChanged();

private:
    AudioPlayer *player();
    // Forgets the player and what it reported.
    void release();

    QPointer<Session> m_session;
    AudioPlayerFactory *m_factory = nullptr;
    QString m_url;
    std::unique_ptr<AudioPlayer> m_player;
    bool m_isPlaying = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};

} // namespace mivo
