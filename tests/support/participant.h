// Someone on the development server other than the person at the window, driven by the test
// with their own REST and realtime clients.
#pragma once

#include "api_client.h"
#include "demo_accounts.h"
#include "server_process.h"
#include "test_utils.h"
#include "ws_client.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace mivo::test {

// A REST client that can also make group conversations.
class ScriptApi : public ApiClient
{
public:
    using ApiClient::ApiClient;

    ConversationPtr createGroup(const QString &name, const QStringList &memberIds)
    {
        OrderedJsonObject body;
        body.add(u"type"_qs, u"group"_qs)
            .add(u"name"_qs, name)
            .add(u"memberIds"_qs, QJsonArray::fromStringList(memberIds));
        const QJsonObject answer = run(post(u"/api/conversations"_qs, std::move(body)));
        return std::make_shared<Conversation>(
            Conversation::fromJson(answer.value(u"conversation").toObject()));
    }
};

// Signed in and connected on construction; remembers what reached them live.
struct Participant
{
    ScriptApi api;
    std::unique_ptr<WsClient> ws;
    QString userId;
    QList<Message> messages;
    int edits = 0;
    QList<QString> readIds;
    int typing = 0;

    // One of the demo accounts, by phone number.
    Participant(const ServerProcess &server, const QString &demoPhone)
        : Participant(server, Demo::CountryCode, demoPhone, Demo::Password)
    {
    }
    Participant(const ServerProcess &server, const QString &countryCode, const QString &phone,
                const QString &password)
        : api(server.apiUrl())
    {
        const LoginResult login = run(api.login(countryCode, phone, password));
        api.setToken(login.token);
        userId = login.user.id;
        ws = std::make_unique<WsClient>(server.wsBaseUrl(), login.token);
        QObject::connect(ws.get(), &WsClient::messageReceived, ws.get(),
                         [this](const Message &m) { messages << m; });
        QObject::connect(ws.get(), &WsClient::messageEdited, ws.get(), [this] { ++edits; });
        QObject::connect(
            ws.get(), &WsClient::readReceived, ws.get(),
            [this](const QString &, const QString &, const QString &id) { readIds << id; });
        QObject::connect(ws.get(), &WsClient::typingReceived, ws.get(), [this] { ++typing; });
        QSignalSpy connected(ws.get(), &WsClient::connected);
        ws->connect();
        connected.wait(5000);
    }

    Message say(const QString &conversationId, const QString &text)
    {
        return run(api.sendMessage(conversationId, text));
    }
    int messagesWithContent(const QString &text) const
    {
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&](const Message &m) { return m.content == text; }));
    }
};

} // namespace mivo::test
