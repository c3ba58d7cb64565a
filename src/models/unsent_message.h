#pragma once

#include <QString>

namespace mivo {

// A text the user wrote that has not reached the server yet.
struct UnsentMessage
{
    QString localId;
    QString conversationId;
    QString content;
    qint64 createdAt = 0;
    // The server answered and would not take it; it waits for the user to send it again or throw
    // it away. Otherwise it waits for a connection and goes out by itself.
    bool refused = false;

    bool operator==(const UnsentMessage &) const = default;
};

} // namespace mivo
