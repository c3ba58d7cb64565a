#include "plain_preview.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>

namespace mivo {

namespace {

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter
{
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

std::unique_ptr<cmark_node, NodeDeleter> parse(const QByteArray &utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    // The same dialect the bubble draws, so a preview reads like its message. No
    // CMARK_OPT_UNSAFE: HTML stays in the tree as literal nodes, which is what is wanted here.
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_FOOTNOTES));
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

bool hasType(cmark_node *node, const char *name)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QString literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

QString firstFilledLine(const QString &text)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            return line;
        start = end + 1;
    }
    return {};
}

// Walks the tree in reading order and stops at the end of the first block that put words on
// the current line: the rest of a long message is never visited.
QString firstPlainLine(cmark_node *root)
{
    QString line;
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
    // Breaks a line; returns true when a line with words is complete.
    const auto endLine = [&line] {
        if (!line.trimmed().isEmpty())
            return true;
        line.clear();
        return false;
    };
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_ENTER) {
            switch (type) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE:
            case CMARK_NODE_HTML_INLINE:
                line += literalOf(node);
                break;
            case CMARK_NODE_CODE_BLOCK:
            case CMARK_NODE_HTML_BLOCK: {
                // Their text holds line ends of its own; only its first filled line counts.
                const QString first = firstFilledLine(literalOf(node));
                line += first;
                if (endLine())
                    return line;
                break;
            }
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
                if (endLine())
                    return line;
                break;
            case CMARK_NODE_FOOTNOTE_DEFINITION:
                // Notes stand apart from the text they annotate.
                cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
                break;
            default:
                // Cells of a row read as words apart.
                if (hasType(node, "table_cell") && cmark_node_previous(node))
                    line += u' ';
                break;
            }
            continue;
        }
        // Leaving a block ends its line (a row of a table too, but not one of its cells);
        // leaving an inline such as emphasis or a link does not.
        const bool block = (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
        if (block && !hasType(node, "table_cell") && endLine())
            return line;
    }
    return line;
}

} // namespace

QString plainPreview(const QString &text)
{
    QString bounded = text.left(plainPreviewInputLimit);
    // Never cut a character in half.
    if (bounded.size() < text.size() && !bounded.isEmpty() && bounded.back().isHighSurrogate())
        bounded.chop(1);
    const auto root = parse(bounded.toUtf8());
    const QString plain = root ? firstPlainLine(root.get()).trimmed() : QString();
    // Text that is all markers (a rule, a link definition) would leave the line blank: it is
    // then shown as typed.
    return plain.isEmpty() ? firstFilledLine(bounded) : plain;
}

} // namespace mivo
