#include "markdown_builder.h"

#include "markdown_checkbox.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>

namespace mivo {

namespace {

// Deeper quotes share their parent's frame: a bubble has no room to show more, and the text
// layout recurses once per nested frame.
constexpr int maxFrameDepth = 6;

struct IterDeleter
{
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

class EditBlock
{
public:
    explicit EditBlock(QTextDocument &document) : m_cursor(&document) { m_cursor.beginEditBlock(); }
    ~EditBlock() { m_cursor.endEditBlock(); }
    EditBlock(const EditBlock &) = delete;
    EditBlock &operator=(const EditBlock &) = delete;

private:
    QTextCursor m_cursor;
};

bool isType(cmark_node *node, const char *name)
{
    return std::strcmp(cmark_node_get_type_string(node), name) == 0;
}

QString literal(cmark_node *node)
{
    return QString::fromUtf8(cmark_node_get_literal(node));
}

// Characters that QTextCursor turns into block or frame boundaries would tear the document's
// structure apart if they came from the message text.
QString inlineText(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            c = u' ';
        else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 ||
                 c == QChar::ObjectReplacementCharacter)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

// Text shown as typed, its line ends as line breaks within one block.
QString literalLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
        else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 ||
                 c == QChar::ObjectReplacementCharacter)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QString codeText(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\t', QStringLiteral("    "));
    for (QChar &c : text) {
        if (c == u'\r' || c == QChar::ParagraphSeparator)
            c = u'\n';
        else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 ||
                 c == QChar::ObjectReplacementCharacter)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

// Only addresses a browser or mail program opens safely become links; anything else (script,
// data, file, relative paths) stays plain text.
QString safeHref(const char *url)
{
    const QUrl parsed(QString::fromUtf8(url));
    if (!parsed.isValid())
        return {};
    const QString scheme = parsed.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty())
        return parsed.toString(QUrl::FullyEncoded);
    if (scheme == u"mailto" && !parsed.path().isEmpty())
        return parsed.toString(QUrl::FullyEncoded);
    return {};
}

QTextBlockFormat separatorFormat()
{
    QTextBlockFormat format;
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    return format;
}

} // namespace

MarkdownBuilder::MarkdownBuilder(QTextDocument &document, const MarkdownStyle &style)
    : m_document(document), m_style(style), m_cursor(&document)
{
    m_scopes.push_back({0, style.text()});
    m_inline.assign(1, style.text());
    markSeparator();
}

void MarkdownBuilder::build(cmark_node *root)
{
    // Outside an edit block every insertion lays its block out again to place the cursor, which
    // makes a paragraph of many formatted pieces cost the square of their number.
    const EditBlock batch(m_document);
    const std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        if (event == CMARK_EVENT_EXIT)
            exit(node);
        else if (!enter(node))
            cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
    }
    flushMarker();
}

void MarkdownBuilder::buildLiteral(const QString &text)
{
    const EditBlock batch(m_document);
    startBlock({}, m_style.text());
    m_cursor.insertText(literalLines(text), m_style.text());
}

bool MarkdownBuilder::enter(cmark_node *node)
{
    const Scope &scope = m_scopes.back();
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH: {
        QTextBlockFormat format;
        format.setLeftMargin(scope.indent);
        startBlock(format, scope.text);
        return true;
    }
    case CMARK_NODE_HEADING: {
        QTextCharFormat heading = m_style.heading(cmark_node_get_heading_level(node));
        heading.setForeground(scope.text.foreground());
        QTextBlockFormat format;
        format.setLeftMargin(scope.indent);
        startBlock(format, heading);
        return true;
    }
    case CMARK_NODE_BLOCK_QUOTE:
        enterQuote();
        return true;
    case CMARK_NODE_LIST:
        enterList(node);
        return true;
    case CMARK_NODE_ITEM:
        enterItem(node);
        return true;
    case CMARK_NODE_FOOTNOTE_DEFINITION:
        enterFootnote(node);
        return true;
    case CMARK_NODE_CODE_BLOCK:
        addCodeBlock(node);
        return true;
    case CMARK_NODE_THEMATIC_BREAK:
        addRule();
        return true;
    case CMARK_NODE_TEXT:
        addInlineText(literal(node), m_inline.back());
        return true;
    case CMARK_NODE_SOFTBREAK:
        addInlineText(QStringLiteral(" "), m_inline.back());
        return true;
    case CMARK_NODE_LINEBREAK:
        m_cursor.insertText(QString(QChar::LineSeparator), m_inline.back());
        return true;
    case CMARK_NODE_CODE: {
        QTextCharFormat code = m_inline.back();
        code.merge(m_style.inlineCode());
        if (m_inline.back().isAnchor())
            code.setForeground(m_inline.back().foreground());
        addInlineText(literal(node), code);
        return true;
    }
    case CMARK_NODE_EMPH: {
        QTextCharFormat italic;
        italic.setFontItalic(true);
        pushInline(italic);
        return true;
    }
    case CMARK_NODE_STRONG: {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        pushInline(bold);
        return true;
    }
    case CMARK_NODE_LINK: {
        const QString href = safeHref(cmark_node_get_url(node));
        pushInline(href.isEmpty() ? QTextCharFormat() : m_style.linkTo(href));
        return true;
    }
    case CMARK_NODE_IMAGE:
        // Its children are the alt text, shown in place of the picture; nothing is fetched.
        pushInline({});
        return true;
    case CMARK_NODE_FOOTNOTE_REFERENCE: {
        QTextCharFormat reference = m_inline.back();
        reference.merge(m_style.footnoteReference());
        addInlineText(literal(node), reference);
        return false;
    }
    // Markup someone typed is shown as the text it is; it is never applied, and never dropped
    // either, since the text around it would read differently without it.
    case CMARK_NODE_HTML_BLOCK:
        addHtmlBlock(node);
        return true;
    case CMARK_NODE_HTML_INLINE:
        addInlineText(literal(node), m_inline.back());
        return true;
    default:
        break;
    }
    if (isType(node, "strikethrough")) {
        QTextCharFormat struck;
        struck.setFontStrikeOut(true);
        pushInline(struck);
        return true;
    }
    if (isType(node, "table"))
        return enterTable(node);
    if (isType(node, "table_header") || isType(node, "table_row")) {
        ++m_row;
        m_column = -1;
        m_headerRow = isType(node, "table_header");
        return m_table && m_row < m_table->rows();
    }
    if (isType(node, "table_cell"))
        return enterCell(node);
    if (cmark_node_get_type(node) == CMARK_NODE_DOCUMENT)
        return true;
    // Kinds this renderer does not know are left out rather than shown half-formatted.
    return false;
}

void MarkdownBuilder::exit(cmark_node *node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
    case CMARK_NODE_HEADING:
        blockDone();
        return;
    case CMARK_NODE_BLOCK_QUOTE:
        if (QTextFrame *frame = m_scopes.back().frame)
            leaveFrame(frame);
        m_scopes.pop_back();
        blockDone();
        return;
    case CMARK_NODE_LIST:
        m_scopes.pop_back();
        blockDone();
        return;
    case CMARK_NODE_ITEM:
    case CMARK_NODE_FOOTNOTE_DEFINITION:
        flushMarker();
        return;
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE:
        m_inline.pop_back();
        return;
    default:
        break;
    }
    if (isType(node, "strikethrough")) {
        m_inline.pop_back();
    } else if (isType(node, "table") && m_table) {
        leaveFrame(m_table);
        m_table = nullptr;
        blockDone();
    }
}

void MarkdownBuilder::pushInline(const QTextCharFormat &change)
{
    QTextCharFormat format = m_inline.back();
    format.merge(change);
    m_inline.push_back(format);
}

void MarkdownBuilder::addInlineText(const QString &text, const QTextCharFormat &format)
{
    m_cursor.insertText(inlineText(text), format);
}

void MarkdownBuilder::startBlock(QTextBlockFormat format, const QTextCharFormat &text)
{
    if (m_frameBefore) {
        // The layout ignores the top margin of a block that follows a frame; the frame's
        // bottom margin is kept.
        QTextFrameFormat frameFormat = m_frameBefore->frameFormat();
        frameFormat.setBottomMargin(frameFormat.bottomMargin() + m_spacing);
        m_frameBefore->setFrameFormat(frameFormat);
        m_frameBefore = nullptr;
    } else {
        format.setTopMargin(m_spacing);
    }
    m_spacing = 0;
    const bool marked = m_marker.has_value();
    if (marked) {
        // A hanging indent: the marker is right-aligned in its column, the text starts one
        // gap after it on every line of the item.
        const qreal column = m_marker->width;
        format.setTextIndent(-(column + MarkdownStyle::bulletGap));
        format.setTabPositions(
            {QTextOption::Tab(column, QTextOption::RightTab),
             QTextOption::Tab(column + MarkdownStyle::bulletGap, QTextOption::LeftTab)});
    }
    if (m_blockFresh)
        m_cursor.setBlockFormat(format);
    else
        m_cursor.insertBlock(format);
    m_cursor.setBlockCharFormat(text);
    m_blockFresh = false;
    m_inline.assign(1, text);
    if (marked) {
        const QTextCharFormat markerText = m_scopes.back().text;
        m_cursor.insertText(QStringLiteral("\t"), markerText);
        if (m_marker->checkbox) {
            m_cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                                MarkdownCheckbox::format(*m_marker->checkbox,
                                                         markerText.foreground().color(),
                                                         MarkdownStyle::checkboxSize));
        } else {
            m_cursor.insertText(m_marker->text, markerText);
        }
        m_cursor.insertText(QStringLiteral("\t"), markerText);
        m_marker.reset();
    }
}

// A marker whose item does not start with a paragraph (a nested list, a code block, nothing)
// gets a line of its own.
void MarkdownBuilder::flushMarker()
{
    if (!m_marker)
        return;
    QTextBlockFormat format;
    format.setLeftMargin(m_scopes.back().indent);
    startBlock(format, m_scopes.back().text);
    blockDone();
}

void MarkdownBuilder::blockDone()
{
    m_spacing = gap();
}

qreal MarkdownBuilder::gap() const
{
    const Scope &scope = m_scopes.back();
    return scope.list && scope.tight ? MarkdownStyle::tightItemSpacing
                                     : MarkdownStyle::blockSpacing;
}

int MarkdownBuilder::frameDepth() const
{
    int depth = 0;
    for (const Scope &scope : m_scopes)
        depth += scope.frame ? 1 : 0;
    return depth;
}

// The empty block a frame leaves before or after itself takes no room.
void MarkdownBuilder::markSeparator()
{
    m_cursor.setBlockFormat(separatorFormat());
    m_blockFresh = true;
}

QTextFrame *MarkdownBuilder::openFrame(const QTextFrameFormat &format)
{
    if (m_blockFresh)
        m_cursor.setBlockFormat(separatorFormat());
    QTextFrame *frame = m_cursor.insertFrame(format);
    m_blockFresh = true;
    m_frameBefore = nullptr;
    return frame;
}

void MarkdownBuilder::leaveFrame(QTextFrame *frame)
{
    if (m_blockFresh)
        markSeparator();
    m_cursor.setPosition(frame->lastPosition() + 1);
    markSeparator();
    m_frameBefore = frame;
}

void MarkdownBuilder::enterQuote()
{
    flushMarker();
    Scope scope = m_scopes.back();
    scope.list = false;
    scope.text = m_style.quoteText();
    if (frameDepth() < maxFrameDepth) {
        QTextFrameFormat format;
        format.setLeftMargin(scope.indent + MarkdownStyle::quoteIndent);
        format.setTopMargin(m_spacing + MarkdownStyle::quoteSpacing);
        format.setBottomMargin(MarkdownStyle::quoteSpacing);
        m_spacing = 0;
        scope.frame = openFrame(format);
        scope.indent = 0;
        m_anchors.push_back({DecorationAnchor::Kind::QuoteBar, scope.frame, {}});
    } else {
        scope.frame = nullptr;
    }
    m_scopes.push_back(scope);
}

void MarkdownBuilder::addCodeBlock(cmark_node *node)
{
    flushMarker();
    QTextFrameFormat format;
    format.setPadding(MarkdownStyle::codePadding);
    format.setLeftMargin(m_scopes.back().indent);
    format.setTopMargin(m_spacing);
    m_spacing = 0;
    QTextFrame *frame = openFrame(format);
    startBlock({}, m_style.codeText());
    m_cursor.insertText(codeText(literal(node)), m_style.codeText());
    leaveFrame(frame);
    m_anchors.push_back({DecorationAnchor::Kind::CodeBox, frame, {}});
    blockDone();
}

void MarkdownBuilder::addHtmlBlock(cmark_node *node)
{
    QString text = literal(node);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    QTextBlockFormat format;
    format.setLeftMargin(m_scopes.back().indent);
    startBlock(format, m_scopes.back().text);
    m_cursor.insertText(literalLines(text), m_scopes.back().text);
    blockDone();
}

void MarkdownBuilder::addRule()
{
    flushMarker();
    QTextBlockFormat format;
    format.setLeftMargin(m_scopes.back().indent);
    format.setLineHeight(MarkdownStyle::ruleThickness, QTextBlockFormat::FixedHeight);
    startBlock(format, m_scopes.back().text);
    // The layout hides an empty block next to a table inside the table's border; an invisible
    // character keeps the rule in the flow.
    m_cursor.insertText(QString(QChar(0x200B)), m_scopes.back().text);
    m_anchors.push_back({DecorationAnchor::Kind::Rule, nullptr, m_cursor.block()});
    blockDone();
}

} // namespace mivo
