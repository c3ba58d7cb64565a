/*
 * Carries one delivery from address check to answer. start() checks the URL and obtains the
 * addresses, resolved() checks those, post() sends to the first, and answerArrived() counts what
 * comes back. Whichever step or timer settles the outcome first calls end(); m_ended turns later
 * calls into no-ops.
 */
#include "webhooks/webhook_call.h"

#include "logging.h"
#include "webhooks/webhook_address_rules.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

using namespace Qt::StringLiterals;

WebhookCall::WebhookCall(QNetworkAccessManager &network, const Resolver &resolver, Request request,
                         Limits limits, QObject *parent)
    : QObject(parent), m_network(network), m_resolver(resolver), m_request(std::move(request)),
      m_limits(limits)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(m_limits.deadline);
    connect(&m_deadline, &QTimer::timeout, this, [this] { end(Outcome::TimedOut); });
}

void WebhookCall::start()
{
    // Armed before the lookup, so a resolver that does not answer in time still ends in TimedOut.
    m_deadline.start();
    if (WebhookAddressRules::problemWith(m_request.url)) {
        end(Outcome::Refused);
        return;
    }
    const QString host = m_request.url.host();
    const QHostAddress literal(host);
    // A literal address needs no lookup but takes the same way through resolved().
    if (!literal.isNull()) {
        resolved({literal});
        return;
    }
    m_resolver(host, this, [this](const QList<QHostAddress> &addresses) { resolved(addresses); });
}

void WebhookCall::resolved(const QList<QHostAddress> &addresses)
{
    // The deadline can pass during the lookup; the object lives on until its deferred deletion, so
    // a late answer may still arrive here.
    if (m_ended)
        return;
    if (addresses.isEmpty()) {
        end(Outcome::Failed);
        return;
    }
    // One bad address is enough: which one a connection would use is not ours to choose.
    if (std::any_of(addresses.cbegin(), addresses.cend(), WebhookAddressRules::isForbidden)) {
        end(Outcome::Refused);
        return;
    }
    // The other addresses are not tried if this one cannot be reached.
    post(addresses.first());
}

void WebhookCall::post(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    QUrl target = m_request.url;
    target.setHost((isV4 ? QHostAddress(v4) : address).toString());

    QNetworkRequest request(target);
    // The endpoint still sees, and TLS still checks, the name its owner configured.
    const QUrl &configured = m_request.url;
    const int defaultPort = configured.scheme() == u"https"_s ? 443 : 80;
    QByteArray hostHeader = QUrl::toAce(configured.host());
    // An https URL on port 8443 gives "name:8443"; with port 443, or none, it gives the bare name.
    if (configured.port(defaultPort) != defaultPort)
        hostHeader += ':' + QByteArray::number(configured.port());
    request.setRawHeader("Host", hostHeader);
    request.setPeerVerifyName(configured.host());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Mivo-Signature", m_request.signature);
    // A redirect could carry the signed body somewhere the owner never configured.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network.post(request, m_request.body);
    connect(m_reply, &QNetworkReply::readyRead, this, &WebhookCall::answerArrived);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        // Counts the last bytes first: if they pass the limit, AnswerTooLarge stands and the end()
        // below does nothing.
        answerArrived();
        end(m_reply && m_reply->error() == QNetworkReply::NoError ? Outcome::Delivered
                                                                  : Outcome::Failed);
    });
}

void WebhookCall::answerArrived()
{
    // Nobody reads the answer: it is counted and dropped as it comes.
    if (m_ended || !m_reply)
        return;
    m_answerBytes += m_reply->skip(m_reply->bytesAvailable());
    // An answer of exactly the limit still passes; one byte more ends the call.
    if (m_answerBytes > m_limits.maxAnswerBytes)
        end(Outcome::AnswerTooLarge);
}

void WebhookCall::end(Outcome outcome)
{
    if (m_ended)
        return;
    m_ended = true;
    m_deadline.stop();
    if (m_reply) {
        // abort() makes a running reply emit finished(), so it is disconnected first and cannot
        // call back into this object.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (outcome != Outcome::Delivered)
        qCDebug(lcDevServer) << "webhook" << m_request.url.toDisplayString() << outcome;
    Q_EMIT finished(outcome);
    // Deferred because end() can run inside a handler that still uses this object, such as the
    // finished lambda after answerArrived().
    deleteLater();
}
