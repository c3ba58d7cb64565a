#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A bot as its owner sees it: the bot's account plus its credentials and webhook.
struct BotRecord
{
    QString id; // the id of the bot's user account
    QString ownerId;
    QString displayName;
    std::optional<QString> avatarUrl;
    QString token;
    std::optional<QString> webhookUrl;
    QString webhookSecret;
    bool disabled = false;
    qint64 createdAt = 0; // ms since the epoch
};

// {"id","display_name","avatar_url","token","webhook_url","webhook_secret",
//  "webhook_configured" (1/0),"disabled" (1/0),"created_at"}.
QJsonObject toJson(const BotRecord &bot);
