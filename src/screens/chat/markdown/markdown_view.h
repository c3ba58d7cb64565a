#pragma once

#include "markdown_document.h"

#include <QQuickPaintedItem>

#include <memory>

namespace mivo {

// A message's Markdown drawn as formatted text. It sizes itself to its content: implicitWidth
// is the width the content needs, up to maxWidth, and implicitHeight the height laid out at
// the item's width. The document is built when the text or the side changes and laid out when
// a width changes, never while painting, since every chat row has one.
// Only presses on a link are taken; any other press goes on to the bubble (menu, long press).
class MarkdownView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool isMe READ isMe WRITE setIsMe NOTIFY isMeChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(qreal maxWidth READ maxWidth WRITE setMaxWidth NOTIFY maxWidthChanged)
    // The target of the link under the pointer, "" when there is none: shown before a click,
    // since a link's text can say anything.
    Q_PROPERTY(QString hoveredLink READ hoveredLink NOTIFY hoveredLinkChanged)

public:
    explicit MarkdownView(QQuickItem *parent = nullptr);
    ~MarkdownView() override;

    const QString &content() const { return m_content; }
    bool isMe() const { return m_isMe; }
    const QString &hoveredLink() const { return m_hoveredLink; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    qreal maxWidth() const { return m_maxWidth; }
    void setContent(const QString &content);
    void setIsMe(bool isMe);
    void setMaxWidth(qreal maxWidth);

    // The laid-out document, for tests; null while there is no content.
    const MarkdownDocument *document() const { return m_document.get(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void contentChanged();
    void isMeChanged();
    void darkChanged();
    void maxWidthChanged();
    void linkActivated(const QString &url);
    void hoveredLinkChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    void rebuild();
    void relayout();
    void layoutAtWidth();
    qreal widthLimit() const;
    QString linkAt(QPointF point) const;
    void setHoveredLink(const QString &link);

    QString m_content;
    bool m_isMe = false;
    bool m_dark = false;
    qreal m_maxWidth = 0;
    QString m_hoveredLink;
    std::unique_ptr<MarkdownDocument> m_document;
    qreal m_laidOutWidth = -1;
    QString m_pressedLink;
};

} // namespace mivo
