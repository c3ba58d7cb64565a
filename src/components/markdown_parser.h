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
// lists and footnotes. Raw HTML stays in the tree as HTML nodes; the renderer drops them.
NodePtr parse(const QString &text);

} // namespace mivo::markdown
