#include "cli/password_input.h"

#include <QFile>

#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace {

// Turns the terminal's echo off for as long as it lives.
class HiddenTyping
{
public:
    HiddenTyping()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenTyping()
    {
        if (!m_active)
            return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        std::fputs("\n", stderr); // the Enter that was not echoed
    }
    HiddenTyping(const HiddenTyping &) = delete;
    HiddenTyping &operator=(const HiddenTyping &) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

} // namespace

namespace PasswordInput {

std::optional<QString> firstLine(QIODevice &device)
{
    // Room for the line break and one byte more, which tells a long line from one that fits.
    QByteArray line = device.readLine(MaxBytes + 3);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxBytes)
        return std::nullopt;
    return QString::fromUtf8(line);
}

std::optional<QString> fromStandardInput()
{
    if (isatty(STDIN_FILENO)) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
    }
    const HiddenTyping hidden;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    return firstLine(input);
}

std::optional<QString> fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return firstLine(file);
}

} // namespace PasswordInput
