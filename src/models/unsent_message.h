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

    bool operator==(const UnsentMessage &) const = default;
};

} // namespace mivo
