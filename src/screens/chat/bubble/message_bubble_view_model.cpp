#include "message_bubble_view_model.h"

#include "palette.h"

#include <QDateTime>
#include <QRegularExpression>

namespace mivo {

namespace {

// Line breaks are LF, CR and CRLF alike, so that "^", "$" and "." treat a pasted CRLF text as
// they treat one typed here. "\s" covers every Unicode white space, ideographic space included;
// a list number is ASCII digits only, so "１. x" in full-width digits stays plain text.
const QRegularExpression &markdownPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "(*ANYCRLF)"
            R"((\*\*.+\*\*|_.+_|^#{1,6}\s|^>\s|^[-*+]\s|^[0-9]+\.\s|`.+`|```|^\|.+\|$|^---+$))"),
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// "[text](address)" within one line, as the pattern "\[.+\]\(.+\)" would find it. As a regular
// expression it backtracks over every "](" after every "[", which a line of 5,000 "[a](" took
// 0.1 s to refuse; the first "[", the first "](" after it and any ")" after that decide alike.
bool hasLinkShape(QStringView text)
{
    qsizetype open = -1;
    qsizetype middle = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            open = middle = -1;
        } else if (open < 0) {
            open = c == u'[' ? i : -1;
        } else if (middle < 0) {
            if (c == u'(' && text[i - 1] == u']' && i - 1 >= open + 2)
                middle = i;
        } else if (c == u')' && i >= middle + 2) {
            return true;
        }
    }
    return false;
}

} // namespace

bool MessageBubbleViewModel::containsMarkdown(const QString &text)
{
    return hasLinkShape(text) || markdownPattern().match(text).hasMatch();
}

QString MessageBubbleViewModel::formatTime(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch)
        .toLocalTime()
        .toString(QStringLiteral("HH:mm"));
}

QString MessageBubbleViewModel::contentKind() const
{
    if (m_contentType == u"image" || m_contentType == u"audio" || m_contentType == u"file")
        return m_contentType;
    return containsMarkdown(m_content) ? QStringLiteral("markdown") : QStringLiteral("text");
}

QStringList MessageBubbleViewModel::menuEntries() const
{
    QStringList entries;
    if (m_canCopy)
        entries << QStringLiteral("copy");
    if (m_canEdit)
        entries << QStringLiteral("edit");
    entries << QStringLiteral("delete");
    return entries;
}

QColor MessageBubbleViewModel::background() const
{
    const Palette &palette = Palette::of(m_dark);
    return m_isMe ? palette.ownBubble : palette.otherBubble;
}

QColor MessageBubbleViewModel::textColor() const
{
    const Palette &palette = Palette::of(m_dark);
    return m_isMe ? palette.ownBubbleText : palette.otherBubbleText;
}

QColor MessageBubbleViewModel::footerColor() const
{
    const Palette &palette = Palette::of(m_dark);
    return m_isMe ? palette.ownBubbleFooter : palette.otherBubbleFooter;
}

QColor MessageBubbleViewModel::tickColor() const
{
    const Palette &palette = Palette::of(m_dark);
    return m_isRead ? palette.readTick : palette.unreadTick;
}

void MessageBubbleViewModel::choose(const QString &entry)
{
    // Only entries that were offered do anything.
    if (!menuEntries().contains(entry))
        return;
    if (entry == u"copy")
        Q_EMIT copyRequested();
    else if (entry == u"edit")
        Q_EMIT editRequested();
    else
        Q_EMIT deleteRequested();
}

} // namespace mivo
