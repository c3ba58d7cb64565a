#pragma once

#include <QString>

namespace mivo {

// A message's text as one line reads in a list, a notice or a search result: the Markdown
// markers gone (emphasis, code ticks, link targets, list bullets, heading hashes, table pipes),
// the words kept, and anything that looks like HTML left exactly as it was typed. The first line
// that is not blank, trimmed; empty for a blank message.
QString plainPreview(const QString &text);

// Only this much of a message is read for its preview: a preview is one line, and parsing
// stays quick whatever someone sends (a long table would otherwise take seconds).
inline constexpr qsizetype plainPreviewInputLimit = 2048;

} // namespace mivo
