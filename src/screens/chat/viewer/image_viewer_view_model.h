#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QSizeF>

namespace mivo {

// The full-window picture: shown at its natural size, scaled down to fit the window when it
// is larger, and zoomed by the user between half and four times that size.
class ImageViewerViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF naturalSize READ naturalSize WRITE setNaturalSize NOTIFY geometryChanged)
    Q_PROPERTY(QSizeF viewportSize READ viewportSize WRITE setViewportSize NOTIFY geometryChanged)
    Q_PROPERTY(qreal zoom READ zoom NOTIFY geometryChanged)
    Q_PROPERTY(QSizeF displaySize READ displaySize NOTIFY geometryChanged)

public:
    static constexpr qreal minZoom = 0.5;
    static constexpr qreal maxZoom = 4.0;

    using QObject::QObject;

    QSizeF naturalSize() const { return m_natural; }
    void setNaturalSize(QSizeF size);
    QSizeF viewportSize() const { return m_viewport; }
    void setViewportSize(QSizeF size);
    qreal zoom() const { return m_zoom; }
    // The picture's size on screen: fitted, then zoomed.
    QSizeF displaySize() const;

    // Multiplies the zoom, kept within its bounds.
    Q_INVOKABLE void zoomBy(qreal factor);
    Q_INVOKABLE void resetZoom();

Q_SIGNALS:
    void geometryChanged();

private:
    qreal fittedScale() const;

    QSizeF m_natural;
    QSizeF m_viewport;
    qreal m_zoom = 1.0;
};

} // namespace mivo
