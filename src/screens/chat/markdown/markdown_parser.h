#pragma once

#include <QString>

#include <memory>

struct cmark_node;

namespace mivo::markdown {

struct NodeDeleter
{
    void operator()(cmark_node *node) const;
};
// The root of a parsed tree; freeing it frees the whole tree.
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

// Parses message text as GitHub Flavored Markdown: tables, strike-through, autolinks, task
// lists and footnotes. Raw HTML stays in the tree as HTML nodes, holding the text as typed.
NodePtr parse(const QString &text);

// The same for text from other people: null when the text, or the tree made of it, goes beyond
// the limits of markdown_limits.h. Text the parser itself would spend too long on is never
// parsed.
NodePtr parseWithinLimits(const QString &text);

} // namespace mivo::markdown
