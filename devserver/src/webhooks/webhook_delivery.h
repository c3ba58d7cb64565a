#pragma once

#include "webhooks/bot_reply_chain.h"
#include "webhooks/webhook_sender.h"

#include <QObject>

class BotRepository;
struct MessageRecord;

// Hands new messages to the bots of their conversation: one POST per bot with a webhook, body
// {"type":"message","message":{...},"bot_id":"..."}, signed in the header
// "X-Mivo-Signature: sha256=<hex HMAC-SHA256 of the body with the bot's webhook secret>".
// Fire and forget: nothing waits for the answer, failures are only logged (WebhookSender and
// WebhookCall set the limits).
class WebhookDelivery : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *SignatureHeader = "X-Mivo-Signature";

    explicit WebhookDelivery(BotRepository &bots, QObject *parent = nullptr);

    // Every bot member with a webhook gets the message, except the bot that sent it, and
    // except when bots have been answering each other for too long (BotReplyChain).
    void messagePosted(const MessageRecord &message, bool fromBot);

    // "sha256=" followed by the lowercase hex HMAC-SHA256 of the body.
    static QByteArray signature(const QByteArray &body, const QByteArray &secret);

private:
    BotRepository &m_bots;
    BotReplyChain m_chain;
    WebhookSender m_sender;
};
