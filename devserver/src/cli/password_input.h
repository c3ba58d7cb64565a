#pragma once

#include <QString>

#include <optional>

class QIODevice;

// Where "user add" takes the password from: standard input or a file, never the command line,
// where every local user can read it (ps, /proc) and the shell history keeps it.
namespace PasswordInput {

// Longer input is refused rather than cut: a cut password would not be the one the user meant.
inline constexpr qint64 MaxBytes = 4096;

// The first line of `device` without its line break (spaces are kept: nothing is trimmed, as
// at sign-in), decoded as UTF-8. Nothing when it cannot be read or is longer than MaxBytes.
std::optional<QString> firstLine(QIODevice &device);

// Standard input; at a terminal it asks on stderr and does not echo what is typed.
std::optional<QString> fromStandardInput();
std::optional<QString> fromFile(const QString &path);

} // namespace PasswordInput
