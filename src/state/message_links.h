#pragma once

#include <QString>

namespace mivo {

class Platform;

// Links in what people wrote, clicked by the user.
class MessageLinks
{
public:
    // Hands a web or e-mail address to the system; anything else (empty, not an address, a
    // scheme that could start a program) does nothing. False when nothing was opened.
    static bool open(Platform &platform, const QString &target);
};

} // namespace mivo
