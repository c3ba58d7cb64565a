/*
 * Builds a Bot from a JSON object; only the id must be present, and other absent members fall back
 * to empty, none or false.
 */
#include "bot.h"

#include "json_read.h"

namespace mivo {

Bot Bot::fromJson(const QJsonObject &json)
{
    using namespace json;
    Bot bot;
    bot.id = requiredText(json, u"id");
    bot.displayName = textOr(json, u"display_name", {}, {});
    bot.avatarUrl = optionalText(json, u"avatar_url");
    bot.token = optionalText(json, u"token");
    bot.webhookUrl = optionalText(json, u"webhook_url");
    bot.webhookSecret = optionalText(json, u"webhook_secret");
    // Both true and the number 1 set it.
    bot.disabled = flag(json, u"disabled");
    bot.createdAt = optionalInteger(json, u"created_at");
    bot.webhookConfigured = flag(json, u"webhook_configured");
    return bot;
}

} // namespace mivo
