/*
 * Builds the JSON form of a bot, writing flags as 1 or 0 and passing the optional URLs through
 * orNull().
 */
#include "storage/bot_record.h"

#include "storage/json_fields.h"

using namespace Qt::StringLiterals;
using JsonFields::orNull;

QJsonObject toJson(const BotRecord &bot)
{
    // A missing URL and an empty one both count as not configured.
    const bool configured = bot.webhookUrl && !bot.webhookUrl->isEmpty();
    return {
        {u"id"_s, bot.id},
        {u"display_name"_s, bot.displayName},
        {u"avatar_url"_s, orNull(bot.avatarUrl)},
        {u"token"_s, bot.token},
        {u"webhook_url"_s, orNull(bot.webhookUrl)},
        {u"webhook_secret"_s, bot.webhookSecret},
        {u"webhook_configured"_s, configured ? 1 : 0},
        {u"disabled"_s, bot.disabled ? 1 : 0},
        {u"created_at"_s, double(bot.createdAt)},
    };
}
