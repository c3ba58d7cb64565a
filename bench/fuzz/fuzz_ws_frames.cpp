// Feeds arbitrary text frames to the realtime client's frame handler, with every event
// listened to, as a session does.
#include "ws_client.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// Reads what an event carries, so that a decoder handing out a broken value shows up.
qsizetype sizeOf(const QString &text)
{
    return text.size();
}
qsizetype sizeOf(qint64 number)
{
    return qsizetype(number & 1);
}
qsizetype sizeOf(const mivo::Message &message)
{
    return message.id.size() + message.content.size();
}
qsizetype sizeOf(const mivo::Conversation &conversation)
{
    return conversation.id.size();
}

mivo::WsClient &client()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static mivo::WsClient instance(QStringLiteral("ws://127.0.0.1:1"), QStringLiteral("t"));
    static const bool wired = [] {
        auto touch = [](const auto &...values) { (void(sizeOf(values)), ...); };
        QObject::connect(&instance, &mivo::WsClient::messageReceived, touch);
        QObject::connect(&instance, &mivo::WsClient::messageEdited, touch);
        QObject::connect(&instance, &mivo::WsClient::messageDeleted, touch);
        QObject::connect(&instance, &mivo::WsClient::typingReceived, touch);
        QObject::connect(&instance, &mivo::WsClient::presenceReceived, touch);
        QObject::connect(&instance, &mivo::WsClient::readReceived, touch);
        QObject::connect(&instance, &mivo::WsClient::conversationCreated, touch);
        QObject::connect(&instance, &mivo::WsClient::conversationRemoved, touch);
        return true;
    }();
    Q_UNUSED(wired);
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    client().handleTextFrame(
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
