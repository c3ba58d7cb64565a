#include "one_shot.h"
#include "private_files.h"
#include "qt_media.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>

namespace mivo {

namespace {

using namespace std::chrono_literals;

// A camera takes a moment to start and to adjust its exposure before it can take a photo.
constexpr auto readyDeadline = 5s;
constexpr auto saveDeadline = 10s;

// Takes the photo at once, without a preview: the camera is on only while it shoots.
class QtPhotoCamera final : public PhotoCamera
{
public:
    bool isAvailable() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    QCoro::Task<std::optional<PickedFile>> capture() override
    {
        QMediaCaptureSession session;
        QCamera camera;
        QImageCapture shot;
        session.setCamera(&camera);
        session.setImageCapture(&shot);

        OneShot ready;
        QObject::connect(&shot, &QImageCapture::readyForCaptureChanged, &ready,
                         [&ready](bool isReady) {
                             if (isReady)
                                 ready.settle();
                         });
        QObject::connect(&camera, &QCamera::errorOccurred, &ready, &OneShot::settle);
        camera.start();
        if (shot.isReadyForCapture())
            ready.settle();
        co_await ready.wait(readyDeadline);
        if (!shot.isReadyForCapture())
            co_return std::nullopt;

        const QString folder = PrivateFiles::scratchFolder();
        if (folder.isEmpty())
            co_return std::nullopt;
        const QString target = folder + u"/photo_"
            + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".jpg";
        QString saved;
        OneShot done;
        QObject::connect(&shot, &QImageCapture::imageSaved, &done,
                         [&](int, const QString &fileName) {
                             saved = fileName;
                             done.settle();
                         });
        QObject::connect(&shot, &QImageCapture::errorOccurred, &done, &OneShot::settle);
        shot.captureToFile(target);
        co_await done.wait(saveDeadline);
        camera.stop();
        if (saved.isEmpty() || QFileInfo(saved).size() <= 0)
            co_return std::nullopt;
        PrivateFiles::makePrivateFile(saved);
        PickedFile photo{saved, QFileInfo(saved).fileName()};
        co_return photo;
    }
};

} // namespace

std::unique_ptr<PhotoCamera> createQtPhotoCamera()
{
    return std::make_unique<QtPhotoCamera>();
}

} // namespace mivo
