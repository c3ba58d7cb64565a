#pragma once

#include "message_list_model.h"

#include <QStringList>

namespace mivo::test {

// The ids of a message list, oldest first: what most assertions about order compare.
inline QStringList messageIds(const MessageListModel &messages)
{
    QStringList ids;
    for (qsizetype i = 0; i < messages.size(); ++i)
        ids << messages.at(i).id;
    return ids;
}

} // namespace mivo::test
