// Many realtime clients in many conversations while messages are posted as fast as the server
// answers: every message must reach every live member exactly once and in order. Prints the
// delivery latency, the rate and the server's peak memory; exits 1 on a lost, doubled or
// reordered message. Run by bench/load.sh.
#include "server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    int clients = 200;
    int conversations = 20;
    int messagesPerConversation = 100;
};

struct Member
{
    QString userId;
    QString token;
    std::unique_ptr<QWebSocket> socket;
    bool connected = false;
    QHash<QString, int> nextSeq; // conversation id -> the sequence number expected next
    int faults = 0;
};

QJsonObject blockingJson(QNetworkAccessManager &network, const QUrl &url, const QByteArray &verb,
                         const QJsonObject &body, const QString &token)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply =
        network.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

long peakRssKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    if (args.size() > 1)
        options.messagesPerConversation = args.at(1).toInt();

    ServerProcess server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "cannot start the server: %s\n", qPrintable(error));
        return 1;
    }
    QNetworkAccessManager network;
    std::vector<Member> members(size_t(options.clients));
    for (int i = 0; i < options.clients; ++i) {
        const QString phone = u"1500000%1"_s.arg(i, 4, 10, QChar(u'0'));
        members[size_t(i)].userId =
            server.addUser(u"+1"_s, phone, u"load-pass"_s, u"Load %1"_s.arg(i));
        members[size_t(i)].token =
            blockingJson(network, server.url(u"/api/auth/login"_s), "POST",
                         {{u"countryCode"_s, u"+1"_s},
                          {u"phone"_s, phone},
                          {u"password"_s, u"load-pass"_s}},
                         {})
                .value(u"token"_s)
                .toString();
        if (members[size_t(i)].userId.isEmpty() || members[size_t(i)].token.isEmpty()) {
            std::fprintf(stderr, "cannot add or sign in user %d\n", i);
            return 1;
        }
    }

    // Conversation c has the members i with i % conversations == c.
    QStringList conversationIds;
    QList<QList<int>> conversationMembers(options.conversations);
    for (int i = 0; i < options.clients; ++i)
        conversationMembers[i % options.conversations].append(i);
    for (int c = 0; c < options.conversations; ++c) {
        QJsonArray others;
        for (int i : conversationMembers[c].mid(1))
            others.append(members[size_t(i)].userId);
        const QString creator = members[size_t(conversationMembers[c].first())].token;
        conversationIds.append(
            blockingJson(network, server.url(u"/api/conversations"_s), "POST",
                         {{u"type"_s, u"group"_s}, {u"name"_s, u"Load %1"_s.arg(c)},
                          {u"memberIds"_s, others}},
                         creator)
                .value(u"conversation"_s)
                .toObject()
                .value(u"id"_s)
                .toString());
    }

    QElapsedTimer clock;
    clock.start();
    // Sent times by conversation and sequence number; latencies of every delivery.
    QHash<QString, QList<qint64>> sentAt;
    std::vector<qint64> latencies;
    qint64 lastDeliveryMs = 0;
    for (Member &member : members) {
        member.socket = std::make_unique<QWebSocket>();
        Member *self = &member;
        QObject::connect(member.socket.get(), &QWebSocket::textMessageReceived,
                         [&, self](const QString &text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString type = frame.value(u"type"_s).toString();
            if (type == u"connected"_s) {
                self->connected = true;
                return;
            }
            if (type != u"message"_s)
                return;
            const QJsonObject message = frame.value(u"message"_s).toObject();
            const QString conversation = message.value(u"conversation_id"_s).toString();
            const int seq = message.value(u"content"_s).toString().section(u'#', 1).toInt();
            int &expected = self->nextSeq[conversation];
            if (seq != expected)
                ++self->faults; // lost, doubled or out of order
            expected = seq + 1;
            const qint64 now = clock.elapsed();
            latencies.push_back(now - sentAt.value(conversation).value(seq, now));
            lastDeliveryMs = now;
        });
        member.socket->open(server.wsUrl(member.token));
    }
    if (!waitUntil([&] {
            return std::all_of(members.cbegin(), members.cend(),
                               [](const Member &m) { return m.connected; });
        }, 60000)) {
        std::fprintf(stderr, "not every client connected\n");
        return 1;
    }

    // One message in flight per conversation, so the server's order is the sequence order;
    // all conversations at once.
    int finishedConversations = 0;
    std::function<void(int, int)> post = [&](int c, int seq) {
        if (seq == options.messagesPerConversation) {
            ++finishedConversations;
            return;
        }
        const int sender = conversationMembers[c].at(seq % conversationMembers[c].size());
        QNetworkRequest request(
            server.url(u"/api/conversations/%1/messages"_s.arg(conversationIds[c])));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + members[size_t(sender)].token.toUtf8());
        sentAt[conversationIds[c]].append(clock.elapsed());
        QNetworkReply *reply = network.post(
            request, QJsonDocument(QJsonObject{{u"content"_s, u"load #%1"_s.arg(seq)}}).toJson());
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, c, seq] {
            reply->deleteLater();
            post(c, seq + 1);
        });
    };
    const qint64 startMs = clock.elapsed();
    for (int c = 0; c < options.conversations; ++c)
        post(c, 0);
    const qint64 expectedDeliveries = qint64(options.clients) * options.messagesPerConversation;
    const bool complete = waitUntil([&] {
        return finishedConversations == options.conversations &&
               qint64(latencies.size()) >= expectedDeliveries;
    }, 600000);
    waitUntil([] { return false; }, 500); // room for a doubled delivery to show up

    int faults = 0;
    for (const Member &member : members) {
        faults += member.faults;
        for (const QString &id : conversationIds) {
            const bool member_of = member.nextSeq.contains(id);
            if (member_of && member.nextSeq.value(id) != options.messagesPerConversation)
                ++faults;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies.empty() ? -1 : latencies[size_t(p * double(latencies.size() - 1))];
    };
    const double seconds = double(lastDeliveryMs - startMs) / 1000.0;
    const int messages = options.conversations * options.messagesPerConversation;
    std::printf("clients: %d, conversations: %d, messages: %d, deliveries: %zu of %lld\n",
                options.clients, options.conversations, messages, latencies.size(),
                expectedDeliveries);
    std::printf("delivery latency ms: p50 %lld, p99 %lld, max %lld\n", percentile(0.5),
                percentile(0.99), latencies.empty() ? -1LL : latencies.back());
    std::printf("messages/s: %.0f\n", seconds > 0 ? messages / seconds : 0.0);
    std::printf("server peak RSS: %ld KiB\n", peakRssKiB(server.processId()));
    if (!complete || faults > 0 || qint64(latencies.size()) != expectedDeliveries) {
        std::printf("FAIL: %d lost, doubled or reordered deliveries\n", faults);
        return 1;
    }
    std::printf("OK: every message reached every member once, in order\n");
    server.stop();
    return 0;
}
