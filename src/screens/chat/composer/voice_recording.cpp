#include "voice_recording.h"

#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace mivo {

VoiceRecording::VoiceRecording(Clock clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{
    m_ticks.setInterval(1000);
    connect(&m_ticks, &QTimer::timeout, this, [this] {
        ++m_seconds;
        Q_EMIT changed();
    });
}

VoiceRecording::~VoiceRecording()
{
    // Quietly: whoever listens is being destroyed too.
    dropRecording();
}

QString VoiceRecording::formatElapsed(int seconds)
{
    const int whole = qMax(0, seconds);
    return QString::number(whole / 60) + u':' + QString::number(whole % 60).rightJustified(2, u'0');
}

QCoro::Task<VoiceRecording::StartResult> VoiceRecording::start(AudioRecorder &recorder)
{
    if (m_state != State::Idle)
        co_return StartResult::Busy;
    m_state = State::Asking;
    const quint64 attempt = ++m_attempt;
    QPointer self(this);
    const bool permitted = co_await recorder.requestAccess();
    // Discarded meanwhile (the composer closed): the answer no longer matters.
    if (!self || m_attempt != attempt)
        co_return StartResult::Busy;
    if (!permitted) {
        m_state = State::Idle;
        co_return StartResult::NotPermitted;
    }
    // In the user's private folder: a voice note is nobody else's to read.
    const QString folder = PrivateFiles::scratchFolder();
    if (folder.isEmpty()) {
        m_state = State::Idle;
        co_return StartResult::Failed;
    }
    const QString path = folder + u"/voice_" + QString::number(m_clock()) + u".m4a";
    const bool started = co_await recorder.start(path);
    // The composer went or the user cancelled while the microphone warmed up.
    if (!self || m_attempt != attempt) {
        if (started)
            dropFile(recorder, path);
        else
            QFile::remove(path);
        co_return StartResult::Busy;
    }
    if (!started) {
        m_state = State::Idle;
        QFile::remove(path);
        co_return StartResult::Failed;
    }
    m_state = State::Recording;
    m_recorder = &recorder;
    m_path = path;
    m_seconds = 0;
    m_ticks.start();
    Q_EMIT changed();
    co_return StartResult::Started;
}

QCoro::Task<std::optional<QString>> VoiceRecording::finish()
{
    if (m_state != State::Recording)
        co_return std::nullopt;
    AudioRecorder &recorder = *m_recorder;
    m_state = State::Idle;
    m_recorder = nullptr;
    m_path.clear();
    m_ticks.stop();
    Q_EMIT changed();
    // Nothing of this object is touched after the wait: it may be gone by then.
    std::optional<QString> path = co_await recorder.stop();
    if (path)
        PrivateFiles::makePrivateFile(*path);
    co_return path;
}

void VoiceRecording::discard()
{
    if (dropRecording())
        Q_EMIT changed();
}

bool VoiceRecording::dropRecording()
{
    if (m_state == State::Asking) {
        // The start still under way sees this and lets go of whatever it gets.
        m_state = State::Idle;
        ++m_attempt;
        return false;
    }
    if (m_state != State::Recording)
        return false;
    AudioRecorder &recorder = *m_recorder;
    const QString path = std::exchange(m_path, QString());
    m_state = State::Idle;
    m_recorder = nullptr;
    m_ticks.stop();
    dropFile(recorder, path);
    return true;
}

QCoro::Task<> VoiceRecording::dropFile(AudioRecorder &recorder, QString path)
{
    const std::optional<QString> written = co_await recorder.stop();
    QFile::remove(path);
    if (written && *written != path)
        QFile::remove(*written);
}

} // namespace mivo
