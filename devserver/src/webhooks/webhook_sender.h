#pragma once

#include "webhooks/webhook_call.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QQueue>

// Sends webhook calls, at most a few at a time per bot: a bot whose endpoint is slow gets its
// deliveries queued, and once its queue is full the newest ones are dropped. Other bots are
// never held up by it.
class WebhookSender : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        WebhookCall::Limits call;
        int maxInFlightPerBot = 4;
        qsizetype maxQueuedPerBot = 32;
    };

    explicit WebhookSender(QObject *parent = nullptr);
    explicit WebhookSender(Limits limits, QObject *parent = nullptr);
    ~WebhookSender() override;

    // Tests answer name look-ups themselves.
    void setResolver(WebhookCall::Resolver resolver) { m_resolver = std::move(resolver); }

    void send(const QString &botId, WebhookCall::Request request);

Q_SIGNALS:
    // Dropped deliveries (queue full) end as well, with Outcome::Failed.
    void deliveryEnded(const QString &botId, WebhookCall::Outcome outcome);

private:
    void start(const QString &botId, WebhookCall::Request request);
    void callEnded(const QString &botId, WebhookCall::Outcome outcome);

    Limits m_limits;
    WebhookCall::Resolver m_resolver;
    QNetworkAccessManager m_network;
    QHash<QString, int> m_inFlight;
    QHash<QString, QQueue<WebhookCall::Request>> m_waiting;
};
