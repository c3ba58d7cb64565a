#include "webhook_delivery.h"

#include "bot_repository.h"
#include "logging.h"
#include "message_record.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

WebhookDelivery::WebhookDelivery(BotRepository &bots, QObject *parent)
    : QObject(parent), m_bots(bots)
{
    // Bot endpoints are usually on this machine or the local network: go there directly.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

QByteArray WebhookDelivery::signature(const QByteArray &body, const QByteArray &secret)
{
    return "sha256=" +
           QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256).toHex();
}

void WebhookDelivery::messagePosted(const MessageRecord &message)
{
    const QJsonObject messageJson = toJson(message);
    const auto targets = m_bots.webhookTargets(message.conversationId);
    for (const WebhookTarget &target : targets) {
        if (message.senderId && *message.senderId == target.botId)
            continue; // a bot does not hear its own messages back
        const QJsonObject event{
            {u"type"_s, u"message"_s}, {u"message"_s, messageJson}, {u"bot_id"_s, target.botId}};
        post(target.url, target.secret, QJsonDocument(event).toJson(QJsonDocument::Compact));
    }
}

void WebhookDelivery::post(const QUrl &url, const QByteArray &secret, const QByteArray &body)
{
    // Only http and https addresses are ever stored; checked again here all the same.
    if (url.scheme() != u"http"_s && url.scheme() != u"https"_s)
        return;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(SignatureHeader, signature(body, secret));
    request.setTransferTimeout(TimeoutMs);
    // A redirect could carry the signed body somewhere the owner never configured.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.post(request, body);
    connect(reply, &QNetworkReply::finished, reply, [reply, url] {
        if (reply->error() != QNetworkReply::NoError)
            qCDebug(lcDevServer) << "webhook" << url.toDisplayString()
                                 << "failed:" << reply->errorString();
        reply->deleteLater();
    });
}
