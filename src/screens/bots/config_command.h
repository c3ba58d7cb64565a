#pragma once

#include <QString>

namespace mivo {

// The line that sets one of a bot's credentials in the agent tool, ready to paste into a shell.
// The value is double-quoted as written when nothing in it means anything there; a value with
// `$`, a backtick, `\`, `"`, `!`, a quote or a control character is single-quoted instead, so
// that the shell sets exactly the value and runs nothing of it.
QString configCommand(const QString &setting, const QString &value);

// A word the shell reads back as exactly `value`.
QString shellQuoted(const QString &value);

} // namespace mivo
