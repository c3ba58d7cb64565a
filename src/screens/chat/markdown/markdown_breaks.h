#pragma once

class QTextDocument;

namespace mivo {

// Gives a very long run of text without spaces (a pasted hash, a 20,000-character "word") an
// invisible break opportunity every few characters. The text layout, asked to wrap at word
// boundaries or anywhere, looks for a word boundary through the rest of such a run for every
// line it breaks, which costs the square of the run's length; with the opportunities it finds
// one at once. Shorter runs, every ordinary word and address among them, are left alone.
void addBreakOpportunities(QTextDocument &document);

} // namespace mivo
