/*
 * Carries a box's state, size and colour inside a character format, then reads them back when the
 * text layout asks for the character's size and when it paints it. The layout calls the two
 * handler methods only once the object is registered with it under objectType, as
 * MarkdownDocument::layout does.
 */
#include "markdown_checkbox.h"

#include "markdown_style.h"

#include <QPainter>
#include <QPainterPath>

namespace mivo {

namespace {

// Must differ from checkedProperty, which takes UserProperty + 1, because both values are stored
// in the same format.
constexpr int sizeProperty = QTextFormat::UserProperty + 2;

} // namespace

QTextCharFormat MarkdownCheckbox::format(bool checked, const QColor &color, qreal size)
{
    QTextCharFormat format;
    format.setObjectType(objectType);
    format.setProperty(checkedProperty, checked);
    format.setProperty(sizeProperty, size);
    format.setForeground(color);
    return format;
}

QSizeF MarkdownCheckbox::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const qreal size = format.doubleProperty(sizeProperty);
    return {size, size};
}

void MarkdownCheckbox::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                  const QTextFormat &format)
{
    const QColor color = format.foreground().color();
    // The outline is 1.5 wide and centred on the box's edge, so 0.75 of it falls outside; the
    // inset of 1 keeps it within the rectangle the layout reserved.
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    // The Clear mode used for the tick must end with this call, or whatever the same painter draws
    // next would erase instead of paint.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (format.boolProperty(checkedProperty)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawRoundedRect(box, MarkdownStyle::checkboxRadius, MarkdownStyle::checkboxRadius);
        // The tick is cut out of the filled box so it shows the bubble behind it.
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
        painter->setCompositionMode(QPainter::CompositionMode_Clear);
        painter->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else {
        painter->setPen(QPen(color, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, MarkdownStyle::checkboxRadius, MarkdownStyle::checkboxRadius);
    }
    painter->restore();
}

} // namespace mivo
