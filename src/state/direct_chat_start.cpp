#include "direct_chat_start.h"

#include "client_log.h"

namespace mivo {

QCoro::Task<bool> openDirectChat(QPointer<Session> session, Contact contact)
{
    if (!session)
        co_return false;
    try {
        co_await session->startDirectChat(std::move(contact));
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "starting a direct chat failed:" << failure.what();
        co_return false;
    }
    co_return true;
}

} // namespace mivo
