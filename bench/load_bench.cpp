// Many realtime clients in many conversations while messages are posted over REST as fast as the
// server takes them, with typing and presence traffic going on: clients send typing frames
// throughout, and one more member per conversation keeps coming and going. Every message must
// reach every member that stays connected exactly once and in the order of the stored history;
// a member that comes and goes must never see one twice or out of order. Prints the delivery
// latency, the rate and the server's peak memory; exits 1 otherwise. Run by bench/load.sh.
#include "load_support.h"
#include "server_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace Load;

namespace {

struct Options
{
    int clients = 200;
    int conversations = 20;
    int messages = 20000;
    // The best of 1, 2, 4 and 8 on a shared 2-core machine (bench/load.sh sweep); when the
    // machine is busy with other work they all level at the server's share of the processor.
    int inFlight = 8;
    int typingPerSecond = 100;
    // The server writes every message in a transaction of its own: the baseline that commit
    // groups are measured against.
    bool commitEachMessage = false;
};

// What one client saw, by conversation index: message numbers in arrival order.
struct Received
{
    QHash<QString, QList<int>> numbers;
};

Options parse(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption messages(u"messages"_s, u"Messages in all (20000)."_s, u"n"_s);
    const QCommandLineOption inFlight(u"in-flight"_s, u"Requests at a time per conversation (8)."_s,
                                      u"n"_s);
    const QCommandLineOption clients(u"clients"_s, u"Members who stay connected (200)."_s, u"n"_s);
    const QCommandLineOption conversations(u"conversations"_s, u"Group conversations (20)."_s,
                                           u"n"_s);
    const QCommandLineOption commitEach(u"commit-each-message"_s,
                                        u"Run the server with one transaction per message."_s);
    parser.addOptions({messages, inFlight, clients, conversations, commitEach});
    parser.process(app);
    Options options;
    options.commitEachMessage = parser.isSet(commitEach);
    const auto read = [&](const QCommandLineOption &option, int *value) {
        if (parser.isSet(option))
            *value = std::max(1, parser.value(option).toInt());
    };
    read(messages, &options.messages);
    read(inFlight, &options.inFlight);
    read(clients, &options.clients);
    read(conversations, &options.conversations);
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app);
    const int perConversation = options.messages / options.conversations;
    const int messages = perConversation * options.conversations;

    ServerProcess server;
    if (options.commitEachMessage)
        server.setExtraArguments({u"--commit-each-message"_s});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "cannot start the server: %s\n", qPrintable(error));
        return 1;
    }
    QNetworkAccessManager network;
    // The first `clients` accounts stay connected; one more per conversation comes and goes.
    const auto world = makeWorld(server, network, options.clients + options.conversations,
                                 options.conversations, &error);
    if (!world) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QHash<QString, int> conversationIndex;
    for (int c = 0; c < options.conversations; ++c)
        conversationIndex.insert(world->conversationIds[c], c);

    QElapsedTimer clock;
    clock.start();
    Poster poster(server.port(), *world, clock, u"load"_s, options.inFlight, perConversation);
    std::vector<qint64> latencies;
    latencies.reserve(size_t(messages) * size_t(options.clients / options.conversations + 1));
    qint64 steadyDeliveries = 0;
    qint64 lastDeliveryMs = 0;
    const int accounts = int(world->accounts.size());
    std::vector<Received> received(static_cast<size_t>(accounts));
    std::vector<std::unique_ptr<RealtimeClient>> clients;
    for (int i = 0; i < accounts; ++i) {
        const bool steady = i < options.clients;
        clients.push_back(std::make_unique<RealtimeClient>(
            server.wsUrl(world->accounts[size_t(i)].token),
            [&, i, steady](const QString &conversationId, int number) {
                received[size_t(i)].numbers[conversationId].append(number);
                if (!steady)
                    return;
                const int c = conversationIndex.value(conversationId, 0);
                const auto &attempts = poster.attempts(c);
                const qint64 now = clock.elapsed();
                latencies.push_back(number < attempts.size() ? now - attempts[number].sentMs : -1);
                ++steadyDeliveries;
                lastDeliveryMs = now;
            }));
        if (steady)
            clients.back()->open();
    }
    if (!waitUntil(
            [&] {
                return std::all_of(clients.cbegin(), clients.cbegin() + options.clients,
                                   [](const auto &client) { return client->connected(); });
            },
            60000)) {
        std::fprintf(stderr, "not every client connected\n");
        return 1;
    }

    // Typing: random steady members, spread evenly over each second.
    QTimer typing;
    typing.setInterval(50);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        for (int n = 0; n < options.typingPerSecond / 20; ++n) {
            const int i = int(QRandomGenerator::global()->bounded(options.clients));
            clients[size_t(i)]->sendTyping(world->conversationIds[world->conversationOf(i)]);
        }
    });
    // Presence: the extra members connect and drop, each on its own rhythm, until the end.
    QTimer churn;
    churn.setInterval(100);
    QObject::connect(&churn, &QTimer::timeout, [&] {
        for (int i = options.clients; i < accounts; ++i) {
            if (QRandomGenerator::global()->bounded(5) != 0)
                continue;
            RealtimeClient &client = *clients[size_t(i)];
            if (client.connected())
                QRandomGenerator::global()->bounded(2) ? client.abort() : client.close();
            else if (client.idle())
                client.open();
        }
    });

    const qint64 startMs = clock.elapsed();
    const double serverCpuAtStart = cpuSeconds(server.processId());
    const QString loadAtStart = loadAverage();
    typing.start();
    churn.start();
    poster.start();
    const qint64 expectedDeliveries = qint64(messages) * (options.clients / options.conversations);
    const bool complete = waitUntil(
        [&] { return poster.finished() && steadyDeliveries >= expectedDeliveries; }, 900000);
    const qint64 endMs = lastDeliveryMs;
    typing.stop();
    churn.stop();
    waitUntil([] { return false; }, 500); // room for a doubled delivery to show up
    const long peakRss = peakRssKiB(server.processId());
    const double serverCpu = cpuSeconds(server.processId()) - serverCpuAtStart;
    const QString loadAtEnd = loadAverage();

    // Every steady member saw its conversation's history exactly; the others some of it in
    // order, nothing twice.
    int faults = 0;
    int historyFaults = 0;
    for (int c = 0; c < options.conversations; ++c) {
        const QString &id = world->conversationIds[c];
        const auto history = fetchHistory(network, server, id,
                                          world->accounts[size_t(world->members[c].first())].token);
        if (!history || history->size() != perConversation) {
            ++historyFaults;
            continue;
        }
        QHash<int, int> position;
        for (int p = 0; p < history->size(); ++p)
            position.insert(history->at(p), p);
        for (int i : world->members[c]) {
            const QList<int> seen = received[size_t(i)].numbers.value(id);
            if (i < options.clients) {
                faults += seen == *history ? 0 : 1;
                continue;
            }
            int last = -1;
            for (int number : seen) {
                const int p = position.value(number, -1);
                if (p <= last)
                    ++faults;
                last = std::max(last, p);
            }
        }
    }
    int typingEvents = 0;
    int presenceEvents = 0;
    int churnSessions = 0;
    for (int i = 0; i < accounts; ++i) {
        typingEvents += clients[size_t(i)]->typingEvents();
        presenceEvents += clients[size_t(i)]->presenceEvents();
        churnSessions += i >= options.clients ? clients[size_t(i)]->sessions() : 0;
    }

    std::sort(latencies.begin(), latencies.end());
    const double seconds = double(endMs - startMs) / 1000.0;
    std::printf("server commits: %s\n",
                options.commitEachMessage ? "each message alone" : "in groups");
    std::printf("clients: %d steady + %d coming and going, conversations: %d, in flight per "
                "conversation: %d\n",
                options.clients, options.conversations, options.conversations, options.inFlight);
    std::printf("messages: %d accepted of %d, failed requests: %d\n", poster.accepted(), messages,
                poster.failed());
    std::printf("deliveries: %lld of %lld\n", steadyDeliveries, expectedDeliveries);
    std::printf("delivery latency ms: p50 %lld, p99 %lld, max %lld\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), latencies.empty() ? -1LL : latencies.back());
    std::printf("messages/s: %.0f\n", seconds > 0 ? poster.accepted() / seconds : 0.0);
    std::printf("alongside: %d typing events, %d presence events, %d short sessions\n",
                typingEvents, presenceEvents, churnSessions);
    std::printf("server peak RSS: %ld KiB, server processor time: %.1f s in %.1f s, machine load "
                "average: %s at the start, %s at the end\n",
                peakRss, serverCpu, seconds, qPrintable(loadAtStart), qPrintable(loadAtEnd));
    // One line for bench/load.sh to set runs side by side.
    std::printf("summary: rate %.0f p50 %lld p99 %lld rss %ld cpu %.1f\n",
                seconds > 0 ? poster.accepted() / seconds : 0.0, percentile(latencies, 0.5),
                percentile(latencies, 0.99), peakRss, serverCpu);
    if (!complete || faults > 0 || historyFaults > 0 || poster.failed() > 0 ||
        steadyDeliveries != expectedDeliveries) {
        std::printf("FAIL: %d members saw a lost, doubled or reordered message, %d histories "
                    "incomplete\n",
                    faults, historyFaults);
        return 1;
    }
    std::printf("OK: every message reached every member once, in order\n");
    for (auto &client : clients)
        client->close();
    server.stop();
    return 0;
}
