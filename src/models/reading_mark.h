#pragma once

#include <QString>

namespace mivo {

// How far the user has read one conversation, and what arrived since.
struct ReadingMark
{
    qint64 seenAt = 0;
    int unread = 0;

    bool operator==(const ReadingMark &) const = default;
};

} // namespace mivo
