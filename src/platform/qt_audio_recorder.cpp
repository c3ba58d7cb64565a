#include "one_shot.h"
#include "qt_media.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>

namespace mivo {

namespace {

using namespace std::chrono_literals;

// The first samples normally arrive within a fraction of a second.
constexpr auto soundDeadline = 1500ms;
// Qt 6.4's GStreamer backend links the encoder into a pipeline that is already running, and
// now and then the first buffer gets stuck on the way and nothing more is ever written. A
// fresh pipeline does not inherit that, so a silent start is tried again a few times.
constexpr int startAttempts = 3;
// The muxer finishes the file after the last samples are encoded; past this the file is
// given up as broken.
constexpr auto finishDeadline = 10s;

// One attempt at a recording: its own pipeline, never reused, so that a recorder that ended
// in an error or hung is not trusted with the next recording.
class Capture
{
public:
    explicit Capture(const QString &path) : m_path(path)
    {
        m_session.setAudioInput(&m_input);
        m_session.setRecorder(&m_recorder);
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder.setAudioBitRate(128'000);
        m_recorder.setAudioSampleRate(44'100);
        m_recorder.setAudioChannelCount(2);
        // Qt 6.4 offers no switch for automatic gain, echo cancelling or noise suppression:
        // the capture takes the device's signal as the sound server delivers it.
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        QObject::connect(&m_recorder, &QMediaRecorder::errorOccurred, &m_recorder,
                         [this] { m_failed = true; });
    }

    // Starts and waits for the first samples (the recorder counts its length from them).
    QCoro::Task<bool> begin()
    {
        OneShot sounding;
        QObject::connect(&m_recorder, &QMediaRecorder::durationChanged, &sounding,
                         [&sounding](qint64 ms) {
                             if (ms > 0)
                                 sounding.settle();
                         });
        QObject::connect(&m_recorder, &QMediaRecorder::errorOccurred, &sounding, &OneShot::settle);
        m_recorder.record();
        if (!m_failed)
            co_await sounding.wait(soundDeadline);
        co_return !m_failed && m_recorder.duration() > 0;
    }

    // Stops and waits until the muxer has finished the file; its path, or none.
    QCoro::Task<std::optional<QString>> end()
    {
        OneShot finished;
        QObject::connect(&m_recorder, &QMediaRecorder::recorderStateChanged, &finished,
                         [&finished](QMediaRecorder::RecorderState state) {
                             if (state == QMediaRecorder::StoppedState)
                                 finished.settle();
                         });
        QObject::connect(&m_recorder, &QMediaRecorder::errorOccurred, &finished, &OneShot::settle);
        if (m_recorder.recorderState() == QMediaRecorder::StoppedState)
            finished.settle();
        m_recorder.stop();
        co_await finished.wait(finishDeadline);
        const QString written = writtenPath();
        if (m_failed || m_recorder.recorderState() != QMediaRecorder::StoppedState ||
            QFileInfo(written).size() <= 0)
            co_return std::nullopt;
        co_return written;
    }

private:
    // Where the file went: the backend may adjust the name it was given.
    QString writtenPath() const
    {
        const QUrl actual = m_recorder.actualLocation();
        return actual.isLocalFile() ? actual.toLocalFile() : m_path;
    }

    QMediaCaptureSession m_session;
    QAudioInput m_input{QMediaDevices::defaultAudioInput()};
    QMediaRecorder m_recorder;
    QString m_path;
    bool m_failed = false;
};

class QtAudioRecorder final : public AudioRecorder
{
public:
    QCoro::Task<bool> requestAccess() override
    {
        // Qt 6.4 has no permission API; a desktop lets every program use the devices it lists.
        co_return !QMediaDevices::audioInputs().isEmpty();
    }

    QCoro::Task<bool> start(QString path) override
    {
        if (m_capture || m_starting)
            co_return false;
        m_starting = true;
        std::unique_ptr<Capture> capture;
        for (int attempt = 0; attempt < startAttempts && !capture; ++attempt) {
            auto candidate = std::make_unique<Capture>(path);
            if (co_await candidate->begin())
                capture = std::move(candidate);
            else
                co_await candidate->end();
        }
        m_starting = false;
        m_capture = std::move(capture);
        co_return m_capture != nullptr;
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        // Taken out first, so that a new recording may start while this one is finished.
        std::unique_ptr<Capture> capture = std::move(m_capture);
        if (!capture)
            co_return std::nullopt;
        co_return co_await capture->end();
    }

private:
    std::unique_ptr<Capture> m_capture;
    bool m_starting = false;
};

} // namespace

std::unique_ptr<AudioRecorder> createQtAudioRecorder()
{
    return std::make_unique<QtAudioRecorder>();
}

} // namespace mivo
