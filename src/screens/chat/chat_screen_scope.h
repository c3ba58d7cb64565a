#pragma once

#include "session.h"

#include <QPointer>
#include <QString>

namespace mivo {

// What the parts of one chat screen share: the session, the conversation, and whether the
// screen holds its opening of that chat in the open-chat store.
struct ChatScreenScope
{
    QPointer<Session> session;
    QString conversationId;
    // The store's opening this screen started; a later one belongs to another screen.
    quint64 generation = 0;
    bool opened = false;
    bool closed = false;

    bool isOpen() const { return opened && !closed && session; }
    // Open, and the store still shows this screen's opening.
    bool holdsOpening() const { return isOpen() && session->chat().openGeneration() == generation; }
};

} // namespace mivo
