#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>

#include <memory>
#include <optional>

namespace mivo {

// A camera switched on so that the user can frame a photo: what it sees, as it sees it, and a
// still taken on request. The camera goes off when this is destroyed.
class CameraPreview : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The photo, as large as the camera takes it; none when it could not be taken.
    virtual QCoro::Task<std::optional<QImage>> takePicture() = 0;

Q_SIGNALS:
    // What the camera sees now.
    void frameArrived(const QImage &frame);
    // The camera stopped or never started (unplugged, refused, in use elsewhere).
    void failed();
};

// The device's camera.
class PhotoCamera
{
public:
    virtual ~PhotoCamera() = default;

    // Whether this device has a camera at all; asked each time it is offered.
    virtual bool isAvailable() const = 0;
    // Switches the camera on; none when there is none to switch on.
    virtual std::unique_ptr<CameraPreview> open() = 0;
};

// The stand-in when no camera could be registered.
class UnavailablePhotoCamera final : public PhotoCamera
{
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<CameraPreview> open() override { return nullptr; }
};

} // namespace mivo
