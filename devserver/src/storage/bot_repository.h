#pragma once

#include "storage/bot_record.h"
#include "storage/session_repository.h"

#include <QSqlDatabase>
#include <QUrl>

#include <optional>

struct NewBot
{
    QString id; // empty: a random identifier is chosen
    QString ownerId;
    QString displayName;
    QString token;
    QString webhookSecret;
    std::optional<QString> webhookUrl;
};

struct BotChange
{
    std::optional<QString> token;
    std::optional<QString> webhookSecret;
    bool changeWebhookUrl = false;
    std::optional<QString> webhookUrl; // with changeWebhookUrl: nullopt clears it
};

// Where and how to deliver a conversation's messages to one bot.
struct WebhookTarget
{
    QString botId;
    QUrl url;
    QByteArray secret;
};

// The bots table and the bot's own account in users (role "bot", owner_id = its creator).
// Tokens and secrets are stored as issued, since the owner reads them back; a token is found
// by its SHA-256 digest and then compared in constant time.
class BotRepository
{
public:
    enum class Result
    {
        Ok,
        NotFound,
        TokenTaken,
        Failed
    };

    explicit BotRepository(QSqlDatabase db);

    Result create(const NewBot &bot, BotRecord *created = nullptr);
    std::optional<BotRecord> find(const QString &botId) const;
    QList<BotRecord> listOwnedBy(const QString &ownerId) const;
    bool nameTaken(const QString &ownerId, const QString &displayName) const;

    Result update(const QString &botId, const BotChange &change);
    // Deletes the bot's account; its memberships and credentials go with it.
    bool remove(const QString &botId);

    std::optional<Session> authenticate(const QString &token) const;
    QList<WebhookTarget> webhookTargets(const QString &conversationId) const;

private:
    bool tokenInUse(const QString &token, const QString &exceptBotId) const;
    QList<BotRecord> select(const QString &where, const QString &bindName,
                            const QString &bindValue) const;

    QSqlDatabase m_db;
};
