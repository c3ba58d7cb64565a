#pragma once

#include <QObject>
#include <QTextObjectInterface>

namespace mivo {

// Draws the box of a task-list item inside the text, so that it sits on the item's baseline
// like a character and looks the same whatever fonts the system has. The box's state and
// colour travel in the character's format; the handler keeps no state of its own.
class MarkdownCheckbox : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 1;
    static constexpr int checkedProperty = QTextFormat::UserProperty + 1;

    // The character format of one box, to insert with QChar::ObjectReplacementCharacter.
    static QTextCharFormat format(bool checked, const QColor &color, qreal size);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;
};

} // namespace mivo
