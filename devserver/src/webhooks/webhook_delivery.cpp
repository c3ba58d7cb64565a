/*
 * Turns a posted message into one signed request per listening bot and leaves queueing and network
 * work to m_sender. messagePosted() first finds out whether anyone but the sender listens, then
 * asks m_chain, and builds JSON only after both agree.
 */
#include "webhooks/webhook_delivery.h"

#include "storage/bot_repository.h"
#include "storage/message_record.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <algorithm>

using namespace Qt::StringLiterals;

WebhookDelivery::WebhookDelivery(BotRepository &bots, QObject *parent)
    : QObject(parent), m_bots(bots)
{
}

QByteArray WebhookDelivery::signature(const QByteArray &body, const QByteArray &secret)
{
    return "sha256=" +
           QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256).toHex();
}

void WebhookDelivery::messagePosted(const MessageRecord &message, bool fromBot)
{
    const auto targets = m_bots.webhookTargets(message.conversationId);
    const auto isSender = [&](const WebhookTarget &target) {
        return message.senderId && *message.senderId == target.botId;
    };
    // With no targets all_of is true, so an empty list counts as unheard too.
    const bool heard = !std::all_of(targets.cbegin(), targets.cend(), isSender);
    if (fromBot && !heard)
        return; // only a bot message another bot hears is a turn
    // The chain is asked before heard is tested: a person's message must clear the count even
    // where no bot listens.
    if (!m_chain.mayReachBots(message.conversationId, fromBot) || !heard)
        return;
    const QJsonObject messageJson = toJson(message);
    for (const WebhookTarget &target : targets) {
        if (isSender(target))
            continue; // a bot does not hear its own messages back
        const QJsonObject event{
            {u"type"_s, u"message"_s}, {u"message"_s, messageJson}, {u"bot_id"_s, target.botId}};
        // Serialized once per bot, since bot_id differs, and the same bytes are signed and sent;
        // serializing again could break the match.
        const QByteArray body = QJsonDocument(event).toJson(QJsonDocument::Compact);
        m_sender.send(target.botId, {target.url, signature(body, target.secret), body});
    }
}
