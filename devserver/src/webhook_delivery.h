#pragma once

#include <QNetworkAccessManager>
#include <QObject>

class BotRepository;
struct MessageRecord;

// Hands new messages to the bots of their conversation: one POST per bot with a webhook, body
// {"type":"message","message":{...},"bot_id":"..."}, signed in the header
// "X-Mivo-Signature: sha256=<hex HMAC-SHA256 of the body with the bot's webhook secret>".
// Fire and forget: nothing waits for the answer, failures and timeouts are only logged.
class WebhookDelivery : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeoutMs = 10000;
    static constexpr const char *SignatureHeader = "X-Mivo-Signature";

    explicit WebhookDelivery(BotRepository &bots, QObject *parent = nullptr);

    // Every bot member with a webhook gets the message, except the bot that sent it.
    void messagePosted(const MessageRecord &message);

    // "sha256=" followed by the lowercase hex HMAC-SHA256 of the body.
    static QByteArray signature(const QByteArray &body, const QByteArray &secret);

private:
    void post(const QUrl &url, const QByteArray &secret, const QByteArray &body);

    BotRepository &m_bots;
    QNetworkAccessManager m_network;
};
