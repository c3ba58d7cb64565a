#include "markdown_parser.h"

#include "markdown_limits.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <initializer_list>

namespace mivo::markdown {

namespace {

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
using ParserPtr = std::unique_ptr<cmark_parser, ParserDeleter>;

ParserPtr makeParser()
{
    // Registration is idempotent and guarded inside the library.
    cmark_gfm_core_extensions_ensure_registered();
    // No CMARK_OPT_UNSAFE: message text comes from other people, so raw HTML and
    // script links never become live content.
    ParserPtr parser(cmark_parser_new(CMARK_OPT_FOOTNOTES));
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    return parser;
}

} // namespace

void NodeDeleter::operator()(cmark_node *node) const
{
    cmark_node_free(node);
}

NodePtr parse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const ParserPtr parser = makeParser();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return NodePtr(cmark_parser_finish(parser.get()));
}

NodePtr parseWithinLimits(const QString &text)
{
    if (!inputWithinLimits(text))
        return nullptr;
    NodePtr root = parse(text);
    if (!root || !treeWithinLimits(root.get()))
        return nullptr;
    return root;
}

} // namespace mivo::markdown
