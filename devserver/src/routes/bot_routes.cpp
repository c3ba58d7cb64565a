/*
 * Serves the bot endpoints for a signed-in person, who can reach only the bots whose owner id
 * matches the session. Requests that name a bot are checked for ownership before their body is
 * read or anything is written, and the repository's result then decides the status code. Creation
 * and update share the same body reader and the same length and character checks, but treat empty
 * texts differently. Deleting a bot also removes its direct conversations and tells their members
 * through the realtime hub.
 */
#include "routes/bot_routes.h"

#include "realtime/realtime_hub.h"
#include "security/secrets.h"
#include "storage/bot_repository.h"
#include "storage/conversation_repository.h"
#include "storage/json_fields.h"
#include "webhooks/webhook_address_rules.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;
using Status = ApiResponse::Status;
using Method = QHttpServerRequest::Method;
using Access = ApiRouter::Access;

namespace {

ApiResponse botNotFound()
{
    return ApiResponse::error(Status::NotFound, u"Bot not found"_s);
}

// The optional texts of a bot body. Absent and null members read as empty texts.
struct BotTexts
{
    QString webhookUrl;
    QString token;
    QString secret;
    bool webhookUrlGiven = false; // a text, even an empty one (which clears the webhook)
};

// std::nullopt when any of them holds another JSON type.
std::optional<BotTexts> readBotTexts(const QJsonObject &body)
{
    // The three reads share one flag, so a single member of the wrong type rejects the whole body.
    // This relies on JsonFields::text leaving the flag alone when a value is fine.
    bool wrongType = false;
    const auto webhookUrl = JsonFields::text(body, u"webhookUrl"_s, &wrongType);
    const auto token = JsonFields::text(body, u"token"_s, &wrongType);
    const auto secret = JsonFields::text(body, u"webhookSecret"_s, &wrongType);
    if (wrongType)
        return std::nullopt;
    // webhookUrlGiven keeps the difference that value_or erases: with "webhookUrl": null it is
    // false and an update leaves the address alone, with "webhookUrl": "" it is true and an update
    // clears it.
    return BotTexts{webhookUrl.value_or(QString()), token.value_or(QString()),
                    secret.value_or(QString()), webhookUrl.has_value()};
}

ApiResponse textsExpected()
{
    return ApiResponse::error(Status::BadRequest,
                              u"webhookUrl, token and webhookSecret must be texts"_s);
}

// Like the other two checks, returns the message for the caller, or std::nullopt when the text is
// acceptable. The length is tested before parsing, and strict mode makes a malformed address
// invalid where Qt's tolerant mode would try to repair it.
std::optional<QString> checkWebhookUrl(const QString &url)
{
    if (url.size() > BotRoutes::MaxUrlLength)
        return u"webhookUrl must be an http or https address"_s;
    return WebhookAddressRules::problemWith(QUrl(url, QUrl::StrictMode));
}

std::optional<QString> checkToken(const QString &token)
{
    // This looks at single UTF-16 units, so a character stored as a surrogate pair, such as an
    // emoji, is refused: half a pair does not count as printable. An empty token would pass this
    // test and fail on its length.
    const bool printable = std::all_of(token.cbegin(), token.cend(),
                                       [](QChar c) { return c.isPrint() && !c.isSpace(); });
    if (token.size() < BotRoutes::MinTokenLength || token.size() > BotRoutes::MaxCredentialLength ||
        !printable)
        return u"token must be %1 to %2 characters without spaces"_s.arg(BotRoutes::MinTokenLength)
            .arg(BotRoutes::MaxCredentialLength);
    return std::nullopt;
}

std::optional<QString> checkSecret(const QString &secret)
{
    // There is no lower limit, so an empty secret passes. That is why create can call this without
    // testing for emptiness first.
    if (secret.size() > BotRoutes::MaxCredentialLength)
        return u"webhookSecret must be at most %1 characters"_s.arg(BotRoutes::MaxCredentialLength);
    return std::nullopt;
}

ApiResponse tokenTaken()
{
    return ApiResponse::error(Status::Conflict, u"Token already in use"_s);
}

} // namespace

BotRoutes::BotRoutes(BotRepository &bots, ConversationRepository &conversations, RealtimeHub &hub)
    : m_bots(bots), m_conversations(conversations), m_hub(hub)
{
}

void BotRoutes::registerOn(ApiRouter &router)
{
    // Fixes the access level in one place. The handlers use session.userId as the owner of bots,
    // so a route added here should suit a signed-in person.
    const auto route = [&](Method method, const QString &pattern, auto member) {
        router.add(method, pattern, Access::SignedIn, this, member);
    };
    route(Method::Get, u"/api/bots"_s, &BotRoutes::list);
    route(Method::Post, u"/api/bots"_s, &BotRoutes::create);
    route(Method::Get, u"/api/bots/:id"_s, &BotRoutes::get);
    route(Method::Put, u"/api/bots/:id"_s, &BotRoutes::update);
    route(Method::Delete, u"/api/bots/:id"_s, &BotRoutes::remove);
    route(Method::Post, u"/api/bots/:id/regenerate-secret"_s, &BotRoutes::regenerateSecret);
    route(Method::Post, u"/api/bots/:id/regenerate-token"_s, &BotRoutes::regenerateToken);
}

// Answers false both for a missing bot and for one with another owner, so callers cannot tell them
// apart in their reply. The record is not kept, and the bot may be gone by the time the caller
// writes.
bool BotRoutes::ownsBot(const ApiRequest &request) const
{
    const auto bot = m_bots.find(request.param(u"id"_s));
    return bot && bot->ownerId == request.session.userId;
}

ApiResponse BotRoutes::list(const ApiRequest &request) const
{
    QJsonArray bots;
    for (const BotRecord &bot : m_bots.listOwnedBy(request.session.userId))
        bots.append(toJson(bot));
    return ApiResponse::ok({{u"bots"_s, bots}});
}

ApiResponse BotRoutes::get(const ApiRequest &request) const
{
    // Repeats the test of ownsBot instead of calling it, because the record itself is needed for
    // the answer and this way it is read once.
    const auto bot = m_bots.find(request.param(u"id"_s));
    if (!bot || bot->ownerId != request.session.userId)
        return botNotFound();
    return ApiResponse::ok({{u"bot"_s, toJson(*bot)}});
}

ApiResponse BotRoutes::create(const ApiRequest &request)
{
    const auto givenName = JsonFields::text(request.body, u"displayName"_s);
    // Trimmed before it is measured and stored: a name of spaces alone counts as empty, and 64
    // characters with a space on either side still fit.
    const QString name = givenName.value_or(QString()).trimmed();
    if (!givenName || name.isEmpty() || name.size() > MaxNameLength)
        return ApiResponse::error(
            Status::BadRequest,
            u"displayName must be a text of 1 to %1 characters"_s.arg(MaxNameLength));

    const auto texts = readBotTexts(request.body);
    if (!texts)
        return textsExpected();
    const auto &[webhookUrl, token, secret, webhookUrlGiven] = *texts;
    // Stops at the first problem, in the order address, token, secret. A 10-character token is
    // refused for its length, while an empty one is skipped here and replaced by a generated one
    // below.
    std::optional<QString> problem;
    if (!webhookUrl.isEmpty())
        problem = checkWebhookUrl(webhookUrl);
    if (!problem && !token.isEmpty())
        problem = checkToken(token);
    if (!problem)
        problem = checkSecret(secret);
    if (problem)
        return ApiResponse::error(Status::BadRequest, *problem);
    // The name is looked up together with the caller's id before the insert, whereas a token
    // conflict is reported by the insert itself as TokenTaken.
    if (m_bots.nameTaken(request.session.userId, name))
        return ApiResponse::error(Status::Conflict, u"Name already taken"_s);

    // The id stays empty here; the answer is built from the record that the repository fills in on
    // success, not from this one.
    const NewBot bot{
        .id = {},
        .ownerId = request.session.userId,
        .displayName = name,
        .token = token.isEmpty() ? Secrets::newToken() : token,
        .webhookSecret = secret.isEmpty() ? Secrets::newToken() : secret,
        .webhookUrl = webhookUrl.isEmpty() ? std::nullopt : std::optional<QString>(webhookUrl),
    };
    BotRecord created;
    switch (m_bots.create(bot, &created)) {
    case BotRepository::Result::Ok:
        return ApiResponse::created({{u"bot"_s, toJson(created)}});
    case BotRepository::Result::TokenTaken:
        return tokenTaken();
    case BotRepository::Result::NotFound:
    case BotRepository::Result::Failed:
        break;
    }
    return ApiResponse::error(Status::InternalServerError, u"Could not create the bot"_s);
}

ApiResponse BotRoutes::update(const ApiRequest &request)
{
    // Tested before the body is read: otherwise a malformed body would get 400 for an existing bot
    // of somebody else and so reveal it.
    if (!ownsBot(request))
        return botNotFound();
    const QString id = request.param(u"id"_s);
    const auto texts = readBotTexts(request.body);
    if (!texts)
        return textsExpected();
    const auto &[webhookUrl, token, secret, webhookUrlGiven] = *texts;

    // An empty webhookUrl clears the webhook; an empty token or secret keeps the current one.
    BotChange change;
    std::optional<QString> problem;
    if (webhookUrlGiven) {
        // The flag separates clearing from leaving alone. For an empty address it is set while
        // change.webhookUrl keeps its default; without the flag both cases would look the same to
        // the repository.
        change.changeWebhookUrl = true;
        if (!webhookUrl.isEmpty()) {
            problem = checkWebhookUrl(webhookUrl);
            // The change may briefly hold a refused value, here and below. That has no effect,
            // because any problem returns before the repository sees the change.
            change.webhookUrl = webhookUrl;
        }
    }
    if (!problem && !token.isEmpty()) {
        problem = checkToken(token);
        change.token = token;
    }
    if (!problem && !secret.isEmpty()) {
        problem = checkSecret(secret);
        change.webhookSecret = secret;
    }
    if (problem)
        return ApiResponse::error(Status::BadRequest, *problem);

    switch (m_bots.update(id, change)) {
    case BotRepository::Result::Ok:
        // Read back rather than assumed: the bot may have gone meanwhile (another process
        // shares the database).
        if (const auto updated = m_bots.find(id))
            return ApiResponse::ok({{u"ok"_s, true}, {u"bot"_s, toJson(*updated)}});
        return botNotFound();
    case BotRepository::Result::TokenTaken:
        return tokenTaken();
    case BotRepository::Result::NotFound:
        return botNotFound();
    case BotRepository::Result::Failed:
        break;
    }
    return ApiResponse::error(Status::InternalServerError, u"Could not update the bot"_s);
}

ApiResponse BotRoutes::remove(const ApiRequest &request)
{
    if (!ownsBot(request))
        return botNotFound();
    const QString id = request.param(u"id"_s);
    // A direct chat with the bot has nobody left to talk to, so it goes too; groups only lose
    // the bot.
    QStringList directChats;
    // The bot's id serves as a member id here, as a person's would. Chats and their members are
    // collected before anything is deleted, since both are needed for the messages sent
    // afterwards.
    for (const ConversationRecord &conversation : m_conversations.listFor(id)) {
        if (conversation.type == u"direct"_s)
            directChats.append(conversation.id);
    }
    QHash<QString, QStringList> directMembers;
    for (const QString &conversationId : std::as_const(directChats))
        directMembers.insert(conversationId, m_conversations.memberIds(conversationId));

    // The bot goes first: if this fails, the request ends with its conversations still in place
    // and nobody notified.
    if (!m_bots.remove(id))
        return ApiResponse::error(Status::InternalServerError, u"Could not delete the bot"_s);
    for (auto it = directMembers.cbegin(); it != directMembers.cend(); ++it) {
        m_conversations.remove(it.key());
        m_hub.sendToUsers(
            it.value(), {{u"type"_s, u"conversation_removed"_s}, {u"conversationId"_s, it.key()}});
    }
    return ApiResponse::ok({{u"ok"_s, true}});
}

ApiResponse BotRoutes::regenerateSecret(const ApiRequest &request)
{
    if (!ownsBot(request))
        return botNotFound();
    // Only one field is set, so the token and the webhook address stay as they are. The answer
    // repeats the value just stored, which the caller needs to configure the receiving side.
    BotChange change;
    change.webhookSecret = Secrets::newToken();
    if (m_bots.update(request.param(u"id"_s), change) != BotRepository::Result::Ok)
        return ApiResponse::error(Status::InternalServerError, u"Could not change the secret"_s);
    return ApiResponse::ok({{u"webhook_secret"_s, *change.webhookSecret}});
}

ApiResponse BotRoutes::regenerateToken(const ApiRequest &request)
{
    if (!ownsBot(request))
        return botNotFound();
    BotChange change;
    change.token = Secrets::newToken();
    if (m_bots.update(request.param(u"id"_s), change) != BotRepository::Result::Ok)
        return ApiResponse::error(Status::InternalServerError, u"Could not change the token"_s);
    return ApiResponse::ok({{u"token"_s, *change.token}});
}
