#pragma once

#include <QImage>
#include <QQmlEngine>
#include <QQuickPaintedItem>

namespace mivo {

// Draws the camera's newest image, as large as fits and centred, keeping its proportions.
class CameraFrame : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    explicit CameraFrame(QQuickItem *parent = nullptr);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void imageChanged();

private:
    QImage m_image;
};

} // namespace mivo
