/*
 * Runs the camera preview and turns one picture into a JPEG file whose path goes out with
 * photoTaken. The phase steers everything: open() leads to Starting, the first frame to Live,
 * take() to Taking, and close() back to Off from anywhere. The camera is on as long as the preview
 * object exists, so destroying that object is what switches it off.
 */
#include "camera_preview_view_model.h"

#include "platform.h"
#include "private_files.h"

#include <QFile>
#include <QImageWriter>

namespace mivo {

CameraPreviewViewModel::CameraPreviewViewModel(QObject *parent) : QObject(parent) {}

// The camera goes off with its preview.
CameraPreviewViewModel::~CameraPreviewViewModel() = default;

void CameraPreviewViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    // The open preview came from the old session's platform, so it goes before the session
    // changes.
    close();
    m_session = session;
    Q_EMIT sessionChanged();
}

void CameraPreviewViewModel::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void CameraPreviewViewModel::open()
{
    // Drops an earlier preview and its last image, so that reopening starts from nothing.
    close();
    m_preview = m_session ? m_session->platform().photoCamera().open() : nullptr;
    if (!m_preview) {
        setPhase(Phase::Failed);
        return;
    }
    connect(m_preview.get(), &CameraPreview::frameArrived, this,
            &CameraPreviewViewModel::showFrame);
    connect(m_preview.get(), &CameraPreview::failed, this, [this] {
        if (m_phase != Phase::Off)
            setPhase(Phase::Failed);
    });
    setPhase(Phase::Starting);
}

void CameraPreviewViewModel::showFrame(const QImage &frame)
{
    // Once taking, the image stays still on what was taken.
    if (m_phase != Phase::Starting && m_phase != Phase::Live)
        return;
    m_frame = frame;
    // The image is in place before Live is announced, so a view reacting to the phase already
    // finds it.
    Q_EMIT frameChanged();
    setPhase(Phase::Live);
}

void CameraPreviewViewModel::take()
{
    // A second press finds the phase at Taking and does nothing.
    if (m_phase != Phase::Live || !m_preview)
        return;
    setPhase(Phase::Taking);
    takeFrom(m_preview.get());
}

QCoro::Task<> CameraPreviewViewModel::takeFrom(QPointer<CameraPreview> preview)
{
    QPointer self(this);
    // Named before the wait: g++ 12 mishandles a task made inside a co_await expression.
    QCoro::Task<std::optional<QImage>> taking = preview->takePicture();
    const std::optional<QImage> photo = co_await std::move(taking);
    // Closed, or closed and opened again, while the camera was busy: this photo is nobody's.
    if (!self || !preview || preview != m_preview.get() || m_phase != Phase::Taking)
        co_return;
    const std::optional<QString> path = photo ? savePhoto(*photo) : std::nullopt;
    if (!path) {
        setPhase(Phase::Failed);
        co_return;
    }
    // Closed before the path is announced: a receiver may open the camera again at once, and
    // closing afterwards would switch that one off.
    close();
    Q_EMIT photoTaken(*path);
}

void CameraPreviewViewModel::close()
{
    m_preview.reset();
    if (!m_frame.isNull()) {
        m_frame = QImage();
        Q_EMIT frameChanged();
    }
    setPhase(Phase::Off);
}

std::optional<QString> CameraPreviewViewModel::savePhoto(const QImage &photo)
{
    const QString path =
        PrivateFiles::newScratchPath(QStringLiteral("photo_"), QStringLiteral(".jpg"));
    if (photo.isNull() || path.isEmpty())
        return std::nullopt;
    // Made for the user alone before the picture goes in.
    QFile file(path);
    // NewOnly makes opening fail if the path already exists, so no other file is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(photo)) {
        // A failed write may leave part of a picture behind; nobody would learn its path to delete
        // it.
        file.remove();
        return std::nullopt;
    }
    return path;
}

} // namespace mivo
