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

// The muxer finishes the file after the last samples are encoded; past this the file is
// given up as broken.
constexpr auto finishDeadline = 10s;

// One recording's pipeline. A new one per recording: a recorder that ended in an error is
// not to be trusted with the next.
struct Capture
{
    QMediaCaptureSession session;
    QAudioInput input{QMediaDevices::defaultAudioInput()};
    QMediaRecorder recorder;
    QString path;
    bool failed = false;

    explicit Capture(const QString &target) : path(target)
    {
        session.setAudioInput(&input);
        session.setRecorder(&recorder);
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder.setMediaFormat(format);
        recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        recorder.setAudioBitRate(128'000);
        recorder.setAudioSampleRate(44'100);
        recorder.setAudioChannelCount(2);
        // Qt 6.4 offers no switch for automatic gain, echo cancelling or noise suppression:
        // the capture takes the device's signal as the sound server delivers it.
        recorder.setOutputLocation(QUrl::fromLocalFile(path));
        QObject::connect(&recorder, &QMediaRecorder::errorOccurred, &recorder,
                         [this] { failed = true; });
    }

    // Where the file went: the backend may adjust the name it was given.
    QString writtenPath() const
    {
        const QUrl actual = recorder.actualLocation();
        return actual.isLocalFile() ? actual.toLocalFile() : path;
    }
};

class QtAudioRecorder final : public AudioRecorder
{
public:
    QCoro::Task<bool> requestAccess() override
    {
        // Qt 6.4 has no permission API; a desktop lets every program use the devices it lists.
        co_return !QMediaDevices::audioInputs().isEmpty();
    }

    bool start(const QString &path) override
    {
        if (m_capture)
            return false;
        auto capture = std::make_unique<Capture>(path);
        capture->recorder.record();
        if (capture->failed || capture->recorder.error() != QMediaRecorder::NoError)
            return false;
        m_capture = std::move(capture);
        return true;
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        // Taken out first, so that a new recording may start while this one is finished.
        std::unique_ptr<Capture> capture = std::move(m_capture);
        if (!capture)
            co_return std::nullopt;
        OneShot finished;
        QObject::connect(&capture->recorder, &QMediaRecorder::recorderStateChanged, &finished,
                         [&finished](QMediaRecorder::RecorderState state) {
                             if (state == QMediaRecorder::StoppedState)
                                 finished.settle();
                         });
        QObject::connect(&capture->recorder, &QMediaRecorder::errorOccurred, &finished,
                         &OneShot::settle);
        if (capture->recorder.recorderState() == QMediaRecorder::StoppedState)
            finished.settle();
        capture->recorder.stop();
        co_await finished.wait(finishDeadline);
        const QString written = capture->writtenPath();
        if (capture->failed || capture->recorder.recorderState() != QMediaRecorder::StoppedState
            || QFileInfo(written).size() <= 0)
            co_return std::nullopt;
        co_return written;
    }

private:
    std::unique_ptr<Capture> m_capture;
};

} // namespace

std::unique_ptr<AudioRecorder> createQtAudioRecorder()
{
    return std::make_unique<QtAudioRecorder>();
}

} // namespace mivo
