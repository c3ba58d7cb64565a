#pragma once

#include "photo_camera.h"
#include "session.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>
#include <optional>

namespace mivo {

// The camera while the user frames a photo: on only while the preview is open, the newest
// image it sees, and the photo taken, written as a JPEG of quality 85 for the composer to ask
// about like a pasted picture.
class CameraPreviewViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the camera comes from.
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // What the camera sees now; empty until its first image.
    Q_PROPERTY(QImage frame READ frame NOTIFY frameChanged)

public:
    enum class Phase
    {
        Off,
        // On, and no image yet.
        Starting,
        // Showing what it sees; a photo can be taken.
        Live,
        Taking,
        // It stopped or never started; only closing is left.
        Failed,
    };
    Q_ENUM(Phase)

    // The JPEG quality photos are written with: small enough to send quickly, with no loss a
    // person sees on a screen.
    static constexpr int jpegQuality = 85;

    explicit CameraPreviewViewModel(QObject *parent = nullptr);
    ~CameraPreviewViewModel() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    Phase phase() const { return m_phase; }
    const QImage &frame() const { return m_frame; }

    // Writes the photo into a new file of the user's own; none when it could not be written.
    static std::optional<QString> savePhoto(const QImage &photo);

    // Switches the camera on (again after a photo was declined).
    Q_INVOKABLE void open();
    // Takes the photo shown; the camera goes off once it is written.
    Q_INVOKABLE void take();
    // Switches the camera off, taking nothing.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void sessionChanged();
    void phaseChanged();
    void frameChanged();
    // A photo was taken and written to `path` (a file of our own, removed once sent or
    // declined).
    void photoTaken(const QString &path);

private:
    void setPhase(Phase phase);
    void showFrame(const QImage &frame);
    QCoro::Task<> takeFrom(QPointer<CameraPreview> preview);

    QPointer<Session> m_session;
    std::unique_ptr<CameraPreview> m_preview;
    Phase m_phase = Phase::Off;
    QImage m_frame;
};

} // namespace mivo
