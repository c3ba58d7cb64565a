// A bot's webhook endpoint inside a test: records every POST to /hook with its signature and
// answers 200.
#pragma once

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QTest>

namespace mivo::test {

// Deliveries are stored in order of arrival as the event loop runs the route handler, so a test
// has to wait through waitForDeliveries() or another spinning loop before it looks at them.
class WebhookReceiver
{
public:
    struct Delivery
    {
        QByteArray body;
        QByteArray signature;
        QByteArray contentType;
        // A body that is not a JSON object gives an empty object.
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    WebhookReceiver()
    {
        m_server.route(QStringLiteral("/hook"), [this](const QHttpServerRequest &request) {
            // The body is kept byte for byte, since a signature recomputed with signatureFor()
            // matches only the exact bytes that were sent.
            Delivery delivery{request.body(), {}, {}};
            for (const auto &[name, value] : request.headers()) {
                if (name.compare("x-mivo-signature", Qt::CaseInsensitive) == 0)
                    delivery.signature = value;
                else if (name.compare("content-type", Qt::CaseInsensitive) == 0)
                    delivery.contentType = value;
            }
            m_deliveries.append(delivery);
            return QHttpServerResponse("ok");
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    // What the server must send along with `body` for a webhook with this secret.
    static QByteArray signatureFor(const QByteArray &body, const QString &secret)
    {
        // HMAC-SHA256 with the secret's UTF-8 bytes as key, in lower-case hex: 7 characters of
        // prefix and 64 digits.
        return "sha256=" +
               QMessageAuthenticationCode::hash(body, secret.toUtf8(), QCryptographicHash::Sha256)
                   .toHex();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/hook").arg(m_port); }
    const QList<Delivery> &deliveries() const { return m_deliveries; }
    // Counts from construction, not from the call: with two deliveries already recorded, waiting
    // for 2 returns at once and the next one needs 3.
    bool waitForDeliveries(qsizetype count, int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([&] { return m_deliveries.size() >= count; }, timeoutMs);
    }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QList<Delivery> m_deliveries;
};

} // namespace mivo::test
