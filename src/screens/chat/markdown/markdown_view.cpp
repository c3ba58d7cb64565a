/*
 * Carries a change of content, side or theme through rebuild(), which makes a new document, then
 * relayout() and layoutAtWidth(), which measure it and set the implicit size. A changed maxWidth
 * enters at relayout() and a changed item width at layoutAtWidth(), so neither makes a new
 * document. Before the component is complete the setters only store their value and signal.
 * Painting and the mouse handlers read the document as last laid out.
 */
#include "markdown_view.h"

#include <QCursor>
#include <QMouseEvent>

#include <cmath>

namespace mivo {

MarkdownView::MarkdownView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
}

MarkdownView::~MarkdownView() = default;

void MarkdownView::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    rebuild();
    Q_EMIT contentChanged();
}

void MarkdownView::setIsMe(bool isMe)
{
    if (isMe == m_isMe)
        return;
    m_isMe = isMe;
    rebuild();
    Q_EMIT isMeChanged();
}

void MarkdownView::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    rebuild();
    Q_EMIT darkChanged();
}

void MarkdownView::setMaxWidth(qreal maxWidth)
{
    if (qFuzzyCompare(maxWidth, m_maxWidth))
        return;
    m_maxWidth = maxWidth;
    relayout();
    Q_EMIT maxWidthChanged();
}

// A delegate sets its properties one after another while it is created; the document is built
// once they are all there.
void MarkdownView::componentComplete()
{
    // The base call comes first: it makes isComponentComplete() true, without which rebuild()
    // returns at once.
    QQuickPaintedItem::componentComplete();
    rebuild();
}

void MarkdownView::rebuild()
{
    if (!isComponentComplete())
        return;
    m_document.reset();
    if (!m_content.isEmpty())
        m_document = std::make_unique<MarkdownDocument>(m_content, m_isMe, m_dark);
    relayout();
}

// Without a maxWidth the text is laid out as wide as it likes, within what the text layout's
// fixed-point numbers hold.
qreal MarkdownView::widthLimit() const
{
    return m_maxWidth > 0 ? m_maxWidth : 100'000;
}

// Laid out once at maxWidth to learn the width the content needs, then at the width the item
// is given, which is what is painted and hit-tested.
void MarkdownView::relayout()
{
    if (!isComponentComplete())
        return;
    if (!m_document) {
        m_laidOutWidth = -1;
        setImplicitSize(0, 0);
        update();
        return;
    }
    const qreal limit = widthLimit();
    m_document->layout(limit);
    // Stored before the implicit width is set, since that can resize the item and run
    // layoutAtWidth() from geometryChange() straight away.
    m_laidOutWidth = limit;
    // Rounded up so that the text still fits: 143.2 needed gives 144. With a limit of 240.5 and
    // wider content this gives 241, which layoutAtWidth() cuts back to 240.5.
    setImplicitWidth(std::ceil(std::min(m_document->neededWidth(), limit)));
    layoutAtWidth();
}

void MarkdownView::layoutAtWidth()
{
    if (!m_document)
        return;
    const qreal target = std::min(width() > 0 ? width() : implicitWidth(), widthLimit());
    if (target != m_laidOutWidth) {
        m_document->layout(target);
        m_laidOutWidth = target;
    }
    setImplicitHeight(std::ceil(m_document->size().height()));
    update();
}

void MarkdownView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A change of height alone is left out: layoutAtWidth() causes such changes itself, and the
    // lines depend on the width.
    if (newGeometry.width() != oldGeometry.width() && isComponentComplete())
        layoutAtWidth();
}

void MarkdownView::paint(QPainter *painter)
{
    if (m_document)
        m_document->paint(*painter);
}

QString MarkdownView::linkAt(QPointF point) const
{
    return m_document ? m_document->linkAt(point) : QString();
}

void MarkdownView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = linkAt(event->position());
    // An ignored press passes to the item below, and its release does not come here.
    if (m_pressedLink.isEmpty())
        event->ignore();
}

void MarkdownView::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the signal goes out, and compared by target: sliding off the link before
    // letting go activates nothing.
    const QString link = std::exchange(m_pressedLink, QString());
    if (!link.isEmpty() && linkAt(event->position()) == link)
        Q_EMIT linkActivated(link);
}

void MarkdownView::mouseUngrabEvent()
{
    m_pressedLink.clear();
}

void MarkdownView::hoverMoveEvent(QHoverEvent *event)
{
    const QString link = linkAt(event->position());
    if (link.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    setHoveredLink(link);
    event->ignore();
}

void MarkdownView::hoverLeaveEvent(QHoverEvent *event)
{
    unsetCursor();
    setHoveredLink(QString());
    event->ignore();
}

void MarkdownView::setHoveredLink(const QString &link)
{
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = link;
    Q_EMIT hoveredLinkChanged();
}

} // namespace mivo
