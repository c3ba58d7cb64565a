#pragma once

#include "markdown_style.h"

#include <QTextBlock>
#include <QTextCursor>

#include <optional>
#include <vector>

struct cmark_node;
struct cmark_iter;
class QTextDocument;
class QTextFrame;
class QTextTable;

namespace mivo {

// Something the text layout cannot draw itself, tied to the part of the document it decorates;
// its rectangle is known only once the document is laid out at a width.
struct DecorationAnchor
{
    enum class Kind
    {
        CodeBox,
        QuoteBar,
        Table,
        Rule
    };
    Kind kind;
    QTextFrame *frame = nullptr; // code box, quote or table; the document owns it
    QTextBlock block;            // rule
};

// Turns a parsed Markdown tree into the blocks, frames, lists and tables of a QTextDocument,
// formatted by the style. It walks the tree with the library's iterator, without recursion, so
// that deeply nested input cannot exhaust the stack; nesting deeper than a bubble can show is
// flattened.
class MarkdownBuilder
{
public:
    MarkdownBuilder(QTextDocument &document, const MarkdownStyle &style);

    void build(cmark_node *root);
    // The text as typed, in paragraph text, its line breaks kept: for a message that is not to
    // be read as Markdown.
    void buildLiteral(const QString &text);
    const std::vector<DecorationAnchor> &anchors() const { return m_anchors; }

private:
    struct Marker
    {
        QString text;
        std::optional<bool> checkbox; // a task item's box instead of text
        qreal width = 0;
    };
    // A quote, list or footnote section the current block sits in.
    struct Scope
    {
        qreal indent = 0;
        QTextCharFormat text;
        bool list = false;
        bool tight = false;
        bool ordered = false;
        int next = 1;
        int items = 0;
        int depth = 0; // lists around, counted through quotes
        QChar delimiter = u'.';
        qreal markerWidth = 0;
        QTextFrame *frame = nullptr;
    };

    // False when the node's content is to be skipped.
    bool enter(cmark_node *node);
    void exit(cmark_node *node);
    bool enterTable(cmark_node *node);
    bool enterCell(cmark_node *node);
    void enterList(cmark_node *node);
    void enterItem(cmark_node *node);
    void enterQuote();
    void enterFootnote(cmark_node *node);
    void addCodeBlock(cmark_node *node);
    void addRule();
    void addHtmlBlock(cmark_node *node);
    void addInlineText(const QString &text, const QTextCharFormat &format);

    void startBlock(QTextBlockFormat format, const QTextCharFormat &text);
    void flushMarker();
    QTextFrame *openFrame(const QTextFrameFormat &format);
    void leaveFrame(QTextFrame *frame);
    void markSeparator();
    void pushInline(const QTextCharFormat &change);
    void blockDone();
    qreal gap() const;
    int frameDepth() const;

    QTextDocument &m_document;
    const MarkdownStyle &m_style;
    QTextCursor m_cursor;
    bool m_blockFresh = true;
    qreal m_spacing = 0;
    std::vector<Scope> m_scopes;
    std::vector<QTextCharFormat> m_inline;
    std::optional<Marker> m_marker;
    // The frame the cursor has just left, while nothing has followed it yet.
    QTextFrame *m_frameBefore = nullptr;
    std::vector<DecorationAnchor> m_anchors;
    // The table being filled.
    QTextTable *m_table = nullptr;
    int m_row = -1;
    int m_column = -1;
    bool m_headerRow = false;
    QByteArray m_alignments;
    bool m_inFootnotes = false;
};

} // namespace mivo
