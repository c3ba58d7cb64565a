#pragma once

#include "audio_recorder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace mivo {

// One voice note being recorded by the composer: asks for the microphone, names the file,
// counts whole seconds while it runs, and either hands the finished file over or throws it
// away. A recording nobody finished is thrown away when this object goes.
class VoiceRecording : public QObject
{
    Q_OBJECT

public:
    enum class StartResult
    {
        Started,
        NotPermitted,
        Failed,
        Busy
    };
    // Milliseconds since the epoch; the file is named after it.
    using Clock = std::function<qint64()>;

    explicit VoiceRecording(Clock clock, QObject *parent = nullptr);
    ~VoiceRecording() override;

    // "m:ss": minutes without a leading zero and without an upper limit, seconds two digits.
    static QString formatElapsed(int seconds);

    bool isRecording() const { return m_state == State::Recording; }
    int seconds() const { return m_seconds; }
    // The file being written; empty unless recording.
    const QString &path() const { return m_path; }

    // Asks for the microphone, then records into "<temp>/voice_<ms since epoch>.m4a".
    QCoro::Task<StartResult> start(AudioRecorder &recorder);
    // Stops and waits for the file: its path, or none when nothing usable was written.
    // The file stays where it is.
    QCoro::Task<std::optional<QString>> finish();
    // Stops and deletes the file; also ends a start still waiting for the microphone.
    void discard();

Q_SIGNALS:
    // Started, stopped or one more second.
    void changed();

private:
    enum class State
    {
        Idle,
        Asking,
        Recording
    };
    // Ends whatever runs without telling anyone; true when a recording was running.
    bool dropRecording();
    // Stops the recorder (which may take a moment) and then deletes what it wrote.
    static QCoro::Task<> dropFile(AudioRecorder &recorder, QString path);

    Clock m_clock;
    State m_state = State::Idle;
    // Each start counts one up, and so does a discard while starting: a start that finds
    // another number when its waits end has been overtaken.
    quint64 m_attempt = 0;
    AudioRecorder *m_recorder = nullptr;
    QString m_path;
    int m_seconds = 0;
    QTimer m_ticks;
};

} // namespace mivo
