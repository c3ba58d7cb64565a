#include "one_shot.h"
#include "photo_camera.h"
#include "qt_media.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

namespace mivo {

namespace {

using namespace std::chrono_literals;

// A camera takes a moment to hand over a still once asked.
constexpr auto takeDeadline = 10s;

// The camera facing away from the user where there is one (a tablet's), else the system's
// default one.
QCameraDevice preferredCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == QCameraDevice::BackFace)
            return camera;
    }
    return QMediaDevices::defaultVideoInput();
}

// The live picture comes through a video sink; each frame is handed on as an image, which is
// what the preview draws.
class QtCameraPreview final : public CameraPreview
{
public:
    explicit QtCameraPreview(const QCameraDevice &device) : m_camera(device)
    {
        m_session.setCamera(&m_camera);
        m_session.setImageCapture(&m_shot);
        m_session.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            const QImage image = frame.toImage();
            if (!image.isNull())
                Q_EMIT frameArrived(image);
        });
        connect(&m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error) {
            if (error != QCamera::NoError)
                Q_EMIT failed();
        });
        m_camera.start();
    }
    ~QtCameraPreview() override { m_camera.stop(); }

    QCoro::Task<std::optional<QImage>> takePicture() override
    {
        if (!m_shot.isReadyForCapture())
            co_return std::nullopt;
        QPointer self(this);
        std::optional<QImage> taken;
        OneShot done;
        done.watch(this);
        connect(&m_shot, &QImageCapture::imageCaptured, &done,
                [&taken, &done](int, const QImage &image) {
                    if (!image.isNull())
                        taken = image;
                    done.settle();
                });
        connect(&m_shot, &QImageCapture::errorOccurred, &done, &OneShot::settle);
        m_shot.capture();
        co_await done.wait(takeDeadline);
        if (!self)
            co_return std::nullopt;
        co_return taken;
    }

private:
    // The session goes first, letting go of what it joins before they go.
    QCamera m_camera;
    QImageCapture m_shot;
    QVideoSink m_sink;
    QMediaCaptureSession m_session;
};

class QtPhotoCamera final : public PhotoCamera
{
public:
    bool isAvailable() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    std::unique_ptr<CameraPreview> open() override
    {
        if (!isAvailable())
            return nullptr;
        return std::make_unique<QtCameraPreview>(preferredCamera());
    }
};

} // namespace

std::unique_ptr<PhotoCamera> createQtPhotoCamera()
{
    return std::make_unique<QtPhotoCamera>();
}

} // namespace mivo
