/*
 * Computes a picture's size on screen from its natural size, the viewport and the user's zoom. The
 * size is derived on each read, so every change to an input emits geometryChanged.
 */
#include "image_viewer_view_model.h"

#include <algorithm>

namespace mivo {

void ImageViewerViewModel::setNaturalSize(QSizeF size)
{
    if (size == m_natural)
        return;
    m_natural = size;
    // A new natural size starts unzoomed, while a viewport change keeps the zoom.
    m_zoom = 1.0;
    Q_EMIT geometryChanged();
}

void ImageViewerViewModel::setViewportSize(QSizeF size)
{
    if (size == m_viewport)
        return;
    m_viewport = size;
    Q_EMIT geometryChanged();
}

qreal ImageViewerViewModel::fittedScale() const
{
    if (m_natural.isEmpty() || m_viewport.isEmpty())
        return 1.0;
    // Never enlarged to fit: a small picture stays at its own size.
    return std::min(
        {1.0, m_viewport.width() / m_natural.width(), m_viewport.height() / m_natural.height()});
}

QSizeF ImageViewerViewModel::displaySize() const
{
    // A 2000x1000 picture in a 1000x800 viewport fits at 0.5; zoomed by 2 it is 2000x1000 again.
    return m_natural * (fittedScale() * m_zoom);
}

void ImageViewerViewModel::zoomBy(qreal factor)
{
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0))
        return;
    const qreal zoom = std::clamp(m_zoom * factor, minZoom, maxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    Q_EMIT geometryChanged();
}

void ImageViewerViewModel::resetZoom()
{
    if (qFuzzyCompare(m_zoom, 1.0))
        return;
    m_zoom = 1.0;
    Q_EMIT geometryChanged();
}

} // namespace mivo
