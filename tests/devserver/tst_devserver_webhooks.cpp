// Webhook calls against endpoints that misbehave: names that resolve where they must not, answers
// that never end or never stop, a bot whose endpoint is stuck. In-process, with limits lowered.
#include "webhooks/webhook_sender.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using Outcome = WebhookCall::Outcome;

namespace {

// An HTTP endpoint that answers exactly as a case needs.
class HookEndpoint
{
public:
    enum class Mode
    {
        Ok,      // 200 with a body of `bodySize` bytes
        Hold,    // no answer until release()
        Trickle, // a long body, one byte every 50 ms
    };

    explicit HookEndpoint(Mode mode, qint64 bodySize = 2) : m_mode(mode), m_bodySize(bodySize)
    {
        // No port is given, so the system picks a free one; port() has the real number only after
        // this call.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
        });
        QObject::connect(&m_trickle, &QTimer::timeout, [this] {
            for (QTcpSocket *socket : std::as_const(m_answering))
                socket->write("x");
        });
        // The timer ticks in every mode, but m_answering is filled only in Trickle mode, so
        // elsewhere a tick writes nothing.
        m_trickle.start(50);
    }

    quint16 port() const { return m_server.serverPort(); }
    const QList<QByteArray> &requests() const { return m_requests; }

    // Answers the requests held so far and empties the list, so a second call answers only those
    // that came in since. Requests arriving later are held again, as the mode does not change.
    void release()
    {
        for (QTcpSocket *socket : std::as_const(m_held))
            answer(socket);
        m_held.clear();
    }

private:
    void read(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, so the bytes are gathered per socket until the
        // blank line that ends the head shows up.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        // Body bytes can trigger another read after the head is complete; m_seen keeps that from
        // recording or answering the same request twice.
        if (headEnd < 0 || m_seen.contains(socket))
            return;
        m_seen.insert(socket);
        m_requests.append(buffer.left(headEnd));
        if (m_mode == Mode::Hold)
            m_held.append(socket);
        else
            answer(socket);
    }

    void answer(QTcpSocket *socket)
    {
        if (m_mode == Mode::Trickle) {
            // The head promises 100000 bytes, but at one byte per 50 ms only about 12 arrive
            // within the 600 ms deadline. That stays far below the 1000 byte limit, so the
            // deadline is what ends the call.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            m_answering.append(socket);
            return;
        }
        // One request per connection keeps the bookkeeping here simple.
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(m_bodySize) + "\r\n\r\n" + QByteArray(m_bodySize, 'x'));
        // Closes only after the pending bytes are written, so a body of several megabytes is not
        // cut short here.
        socket->disconnectFromHost();
    }

    Mode m_mode;
    qint64 m_bodySize;
    QTcpServer m_server;
    QTimer m_trickle;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_seen;
    QList<QByteArray> m_requests;
    QList<QTcpSocket *> m_held;
    QList<QTcpSocket *> m_answering;
};

// The cases below depend on these numbers: body sizes of 1000 and 1001 sit on either side of
// maxAnswerBytes, and six calls from one bot overrun 4 in flight plus 1 queued by one.
WebhookSender::Limits fastLimits()
{
    WebhookSender::Limits limits;
    limits.call.deadline = std::chrono::milliseconds(600);
    limits.call.maxAnswerBytes = 1000;
    limits.maxInFlightPerBot = 4;
    limits.maxQueuedPerBot = 1;
    return limits;
}

// Names this test knows; anything else never resolves (and so meets the deadline).
void fakeResolver(const QString &host, QObject *context, WebhookCall::Done done)
{
    // rebound.test lists a permitted address first and a link-local one second, so a check of the
    // first address alone would let it through. mapped.test hides the same link-local address in
    // IPv6 form.
    const QHash<QString, QList<QHostAddress>> names{
        {u"hooks.test"_s, {QHostAddress(u"127.0.0.1"_s)}},
        {u"rebound.test"_s, {QHostAddress(u"127.0.0.1"_s), QHostAddress(u"169.254.169.254"_s)}},
        {u"mapped.test"_s, {QHostAddress(u"::ffff:169.254.169.254"_s)}},
    };
    // The answer comes from the event loop, not from inside the call, and is dropped if the
    // context object is gone by then. For an unknown name done is not called at all.
    if (names.contains(host))
        QTimer::singleShot(0, context, [done, addresses = names.value(host)] { done(addresses); });
}

WebhookCall::Request requestTo(const QString &host, quint16 port)
{
    return {QUrl(u"http://%1:%2/hook"_s.arg(host).arg(port)), "sha256=00", "{}"};
}

} // namespace

class DevServerWebhooksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data();
    void outcomes();
    void namesAreCheckedAndThenPinned();
    void eachBotHasFewCallsInFlight();
};

void DevServerWebhooksTest::outcomes_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("reached"); // the endpoint saw the request

    const int ok = int(HookEndpoint::Mode::Ok);
    // Exactly 1000 bytes still passes, so the limit is inclusive; the next row is one byte over.
    QTest::newRow("delivered") << u"127.0.0.1"_s << ok << qint64(1000) << Outcome::Delivered
                               << true;
    QTest::newRow("answer too large")
        << u"127.0.0.1"_s << ok << qint64(1001) << Outcome::AnswerTooLarge << true;
    QTest::newRow("answer too large, megabytes")
        << u"127.0.0.1"_s << ok << qint64(4 << 20) << Outcome::AnswerTooLarge << true;
    // A body that keeps coming never lets an inactivity timer fire; the deadline does.
    QTest::newRow("answer never ends") << u"127.0.0.1"_s << int(HookEndpoint::Mode::Trickle)
                                       << qint64(0) << Outcome::TimedOut << true;
    QTest::newRow("lookup never ends")
        << u"slow.test"_s << ok << qint64(2) << Outcome::TimedOut << false;
    QTest::newRow("resolves to metadata")
        << u"rebound.test"_s << ok << qint64(2) << Outcome::Refused << false;
    QTest::newRow("resolves to mapped metadata")
        << u"mapped.test"_s << ok << qint64(2) << Outcome::Refused << false;
    // The resolver does not know this literal, so asking it would end in TimedOut; Refused shows
    // that the address itself is checked.
    QTest::newRow("metadata literal")
        << u"169.254.169.254"_s << ok << qint64(2) << Outcome::Refused << false;
}

void DevServerWebhooksTest::outcomes()
{
    QFETCH(QString, host);
    QFETCH(int, mode);
    QFETCH(qint64, bodySize);
    QFETCH(Outcome, outcome);
    QFETCH(bool, reached);

    HookEndpoint endpoint(HookEndpoint::Mode(mode), bodySize);
    WebhookSender sender(fastLimits());
    sender.setResolver(fakeResolver);
    // The spy is attached before send(), so that a call ending at once would be counted too.
    QSignalSpy ended(&sender, &WebhookSender::deliveryEnded);
    sender.send(u"b-1"_s, requestTo(host, endpoint.port()));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(ended.first().at(1).value<Outcome>(), outcome);
    QCOMPARE(!endpoint.requests().isEmpty(), reached);
}

void DevServerWebhooksTest::namesAreCheckedAndThenPinned()
{
    HookEndpoint endpoint(HookEndpoint::Mode::Ok);
    WebhookSender sender(fastLimits());
    sender.setResolver(fakeResolver);
    QSignalSpy ended(&sender, &WebhookSender::deliveryEnded);
    sender.send(u"b-1"_s, requestTo(u"hooks.test"_s, endpoint.port()));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(ended.first().at(1).value<Outcome>(), Outcome::Delivered);
    // Sent to the address that was checked, under the name the owner configured.
    QCOMPARE(endpoint.requests().size(), 1);
    // Header names may come in any case, hence the lowering. The leading line break ties the match
    // to the start of a header line, and the value must be the name with its port, not 127.0.0.1.
    QVERIFY2(endpoint.requests().first().toLower().contains(
                 QByteArray("\r\nhost: hooks.test:" + QByteArray::number(endpoint.port()))),
             endpoint.requests().first().constData());
}

void DevServerWebhooksTest::eachBotHasFewCallsInFlight()
{
    HookEndpoint endpoint(HookEndpoint::Mode::Hold);
    WebhookSender sender(fastLimits() /* 4 in flight, 1 waiting */);
    QSignalSpy ended(&sender, &WebhookSender::deliveryEnded);
    for (int i = 0; i < 6; ++i)
        sender.send(u"busy"_s, requestTo(u"127.0.0.1"_s, endpoint.port()));
    // Sent while the busy bot is already over its limits; it gets through because the limits count
    // per bot.
    sender.send(u"other"_s, requestTo(u"127.0.0.1"_s, endpoint.port()));

    // Four of the busy bot's calls and the other bot's reach the endpoint; one waits, and the
    // one past the queue is dropped at once.
    QTRY_COMPARE_WITH_TIMEOUT(endpoint.requests().size(), 5, 5000);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(0).toString(), u"busy"_s);
    QCOMPARE(ended.first().at(1).value<Outcome>(), Outcome::Failed);

    // The held calls must be answered within their 600 ms deadline, or they would end as TimedOut
    // and the final count would fall short.
    endpoint.release();
    QTRY_COMPARE_WITH_TIMEOUT(endpoint.requests().size(), 6, 5000); // the waiting one
    // The sixth request was held like the others, so it needs a release of its own. After it,
    // seven calls have ended: one dropped and six delivered.
    endpoint.release();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 7, 5000);
    int delivered = 0;
    for (const auto &each : std::as_const(ended))
        delivered += each.at(1).value<Outcome>() == Outcome::Delivered ? 1 : 0;
    QCOMPARE(delivered, 6);
}

QTEST_GUILESS_MAIN(DevServerWebhooksTest)
#include "tst_devserver_webhooks.moc"
