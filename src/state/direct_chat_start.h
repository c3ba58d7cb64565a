#pragma once

#include "session.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace mivo {

// Opens the direct chat with a contact, made first when there is none. False when it could not
// be made (refused, or the server out of reach); the reason goes to the client log, and what the
// user is told is left to the screen that asked.
QCoro::Task<bool> openDirectChat(QPointer<Session> session, Contact contact);

} // namespace mivo
