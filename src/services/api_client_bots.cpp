// Bot endpoints.
#include "api_client.h"

#include "api_errors.h"
#include "json_read.h"

namespace mivo {

namespace {

// Maps bot operations onto /api/bots, with the path of a single bot built in one place so that its
// id is escaped the same way everywhere. Answers holding a bot are unwrapped and decoded afresh,
// and nothing is cached here. After a secret or token is regenerated, a Bot the caller already
// holds still carries the old value.
QString botPath(const QString &botId)
{
    return u"/api/bots/" + ApiClient::pathSegment(botId);
}

} // namespace

QCoro::Task<QList<Bot>> ApiClient::getMyBots()
{
    const QJsonObject answer = co_await get(QStringLiteral("/api/bots"));
    QList<Bot> bots;
    for (const QJsonObject &object : json::objectList(answer, u"bots"))
        bots.append(Bot::fromJson(object));
    co_return bots;
}

QCoro::Task<Bot> ApiClient::getBot(QString botId)
{
    const QJsonObject answer = co_await get(botPath(botId));
    co_return Bot::fromJson(json::requiredObject(answer, u"bot"));
}

QCoro::Task<Bot> ApiClient::createBot(QString displayName, std::optional<QString> token,
                                      std::optional<QString> webhookSecret,
                                      std::optional<QString> webhookUrl)
{
    // An absent option adds no member, but an engaged empty string does, so the server can tell
    // the two apart.
    OrderedJsonObject body;
    body.add(QStringLiteral("displayName"), displayName);
    if (webhookUrl)
        body.add(QStringLiteral("webhookUrl"), *webhookUrl);
    if (token)
        body.add(QStringLiteral("token"), *token);
    if (webhookSecret)
        body.add(QStringLiteral("webhookSecret"), *webhookSecret);
    const QJsonObject answer = co_await post(QStringLiteral("/api/bots"), std::move(body));
    co_return Bot::fromJson(json::requiredObject(answer, u"bot"));
}

QCoro::Task<> ApiClient::updateBot(QString botId, QString token, QString webhookSecret,
                                   QString webhookUrl)
{
    // Unlike in createBot, all three members are sent each time, so a caller changing one must
    // supply the other two as well.
    OrderedJsonObject body;
    body.add(QStringLiteral("webhookUrl"), webhookUrl)
        .add(QStringLiteral("webhookSecret"), webhookSecret)
        .add(QStringLiteral("token"), token);
    co_await put(botPath(botId), std::move(body));
}

QCoro::Task<> ApiClient::deleteBot(QString botId)
{
    co_await deleteResource(botPath(botId));
}

QCoro::Task<QString> ApiClient::regenerateBotSecret(QString botId)
{
    const QJsonObject answer =
        co_await post(botPath(botId) + u"/regenerate-secret", OrderedJsonObject());
    // The answer spells this member with an underscore, although requests send "webhookSecret";
    // the two spellings are not interchangeable.
    co_return json::requiredText(answer, u"webhook_secret");
}

QCoro::Task<QString> ApiClient::regenerateBotToken(QString botId)
{
    const QJsonObject answer =
        co_await post(botPath(botId) + u"/regenerate-token", OrderedJsonObject());
    co_return json::requiredText(answer, u"token");
}

} // namespace mivo
