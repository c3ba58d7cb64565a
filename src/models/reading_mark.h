#pragma once

#include <QString>

namespace mivo {

// How far the user has read one conversation, what arrived since, and the text they left in
// its composer.
struct ReadingMark
{
    qint64 seenAt = 0;
    int unread = 0;
    QString draft;

    bool operator==(const ReadingMark &) const = default;
};

} // namespace mivo
