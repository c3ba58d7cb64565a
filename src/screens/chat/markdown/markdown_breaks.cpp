#include "markdown_breaks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace mivo {

namespace {

constexpr qsizetype longRun = 256;
// Short enough that a wrapped line ends near the bubble's edge, not a long stretch before it.
constexpr qsizetype breakEvery = 8;
constexpr char16_t zeroWidthSpace = 0x200B;
constexpr char16_t zeroWidthJoiner = 0x200D;

// A break may go before this character without splitting what is drawn as one: not inside a
// surrogate pair, not before a combining mark or variation selector, not beside a joiner.
bool canBreakBefore(const QString &text, qsizetype at)
{
    const QChar c = text[at];
    const QChar before = text[at - 1];
    return !c.isLowSurrogate() && !c.isMark() && c.unicode() != zeroWidthJoiner &&
           before.unicode() != zeroWidthJoiner && !(c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F);
}

// Where the block's long runs get their breaks, in block positions.
std::vector<qsizetype> breakPositions(const QString &text)
{
    std::vector<qsizetype> positions;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace() && text[i].unicode() != zeroWidthSpace)
            continue;
        if (i - start > longRun) {
            qsizetype last = start;
            for (qsizetype at = start + 1; at < i; ++at) {
                if (at - last >= breakEvery && canBreakBefore(text, at)) {
                    positions.push_back(at);
                    last = at;
                }
            }
        }
        start = i + 1;
    }
    return positions;
}

} // namespace

void addBreakOpportunities(QTextDocument &document)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const std::vector<qsizetype> positions = breakPositions(block.text());
        // From the end, so that each insertion leaves the positions before it where they were.
        for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
            cursor.setPosition(block.position() + int(*it));
            cursor.insertText(QString(QChar(zeroWidthSpace)));
        }
    }
    cursor.endEditBlock();
}

} // namespace mivo
