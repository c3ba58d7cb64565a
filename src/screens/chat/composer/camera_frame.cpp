#include "camera_frame.h"

#include <QPainter>

namespace mivo {

CameraFrame::CameraFrame(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void CameraFrame::setImage(const QImage &image)
{
    // Every frame is new; comparing the pixels would cost more than drawing them.
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void CameraFrame::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                        fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace mivo
