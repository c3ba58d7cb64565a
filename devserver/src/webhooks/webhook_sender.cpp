/*
 * Shares one network manager among the calls of all bots and limits each bot separately. send()
 * starts a request or queues it; when a call finishes, callEnded() frees its slot and starts the
 * next waiting request. m_inFlight and m_waiting hold this state by bot id.
 */
#include "webhooks/webhook_sender.h"

#include "logging.h"

#include <QHostInfo>
#include <QNetworkProxy>

WebhookSender::WebhookSender(QObject *parent) : WebhookSender(Limits(), parent) {}

WebhookSender::WebhookSender(Limits limits, QObject *parent)
    : QObject(parent), m_limits(limits),
      m_resolver([](const QString &host, QObject *context, WebhookCall::Done done) {
          QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo &info) {
              done(info.addresses());
          });
      })
{
    // Bot endpoints are usually on this machine or the local network: go there directly.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

WebhookSender::~WebhookSender()
{
    // Calls first, while the network they use still exists; they report nothing on the way.
    const auto calls = findChildren<WebhookCall *>(Qt::FindDirectChildrenOnly);
    // As children they would otherwise be deleted by ~QObject, which runs after m_network is
    // already destroyed.
    for (WebhookCall *call : calls) {
        call->disconnect(this);
        delete call;
    }
}

void WebhookSender::send(const QString &botId, WebhookCall::Request request)
{
    if (m_inFlight.value(botId) < m_limits.maxInFlightPerBot) {
        start(botId, std::move(request));
        return;
    }
    auto &waiting = m_waiting[botId];
    // With the default limits, 4 calls run and 32 wait, so a 37th request is dropped while none
    // has finished.
    if (waiting.size() >= m_limits.maxQueuedPerBot) {
        qCDebug(lcDevServer) << "webhook of" << botId << "is behind: delivery dropped";
        Q_EMIT deliveryEnded(botId, WebhookCall::Outcome::Failed);
        return;
    }
    waiting.enqueue(std::move(request));
}

void WebhookSender::start(const QString &botId, WebhookCall::Request request)
{
    // Counted before the call starts, because a refused URL ends it inside start() and callEnded()
    // takes the count down again.
    ++m_inFlight[botId];
    auto *call = new WebhookCall(m_network, m_resolver, std::move(request), m_limits.call, this);
    // Connected before start() for the same reason: an immediate finished() would be missed and
    // the slot kept.
    connect(call, &WebhookCall::finished, this,
            [this, botId](WebhookCall::Outcome outcome) { callEnded(botId, outcome); });
    call->start();
}

void WebhookSender::callEnded(const QString &botId, WebhookCall::Outcome outcome)
{
    // Idle bots keep no entry; value() in send() reads a missing one as 0.
    if (--m_inFlight[botId] <= 0)
        m_inFlight.remove(botId);
    const auto waiting = m_waiting.find(botId);
    if (waiting != m_waiting.end()) {
        const WebhookCall::Request next = waiting->dequeue();
        // An emptied queue goes before the next start(), which may come straight back here if that
        // call ends at once; an entry found above is expected to hold a request.
        if (waiting->isEmpty())
            m_waiting.erase(waiting);
        start(botId, next);
    }
    Q_EMIT deliveryEnded(botId, outcome);
}
