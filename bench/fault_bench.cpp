// Messages posted over REST while things go wrong: realtime clients drop and come back, some
// stop reading altogether, and the server is killed (SIGKILL) and started again on the same data
// folder and port several times. A message the server answered with 2xx must then be in its
// conversation's history exactly once; realtime clients must never see a message twice or out
// of the history's order, across reconnects included. Prints the counts; exits 1 otherwise.
// Run by bench/faults.sh.
#include "load_support.h"
#include "server_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace Load;

namespace {

// Defaults of a run. The number of conversations has no command-line option, so it stays at 20,
// and clients counts only the ones that read: the stalled ones come on top of it.
struct Options
{
    int clients = 200;
    int conversations = 20;
    int stalled = 10;
    int messages = 10000;
    int inFlight = 8;
    int kills = 2;
    bool commitEachMessage = false; // one transaction per message, as before commit groups
};

// An option that is not given keeps its default. One that is given is raised to its least value,
// and text that is not a number reads as 0 first: "--clients 5" gives 20 and "--kills x" gives 0.
Options parse(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption messages(u"messages"_s, u"Accepted messages in all (10000)."_s,
                                      u"n"_s);
    const QCommandLineOption inFlight(u"in-flight"_s, u"Requests at a time per conversation (8)."_s,
                                      u"n"_s);
    const QCommandLineOption kills(u"kills"_s, u"Times the server is killed (2)."_s, u"n"_s);
    const QCommandLineOption clients(u"clients"_s, u"Realtime clients (200)."_s, u"n"_s);
    const QCommandLineOption stalled(u"stalled"_s, u"Clients that never read (10)."_s, u"n"_s);
    const QCommandLineOption commitEach(u"commit-each-message"_s,
                                        u"Run the server with one transaction per message."_s);
    parser.addOptions({messages, inFlight, kills, clients, stalled, commitEach});
    parser.process(app);
    Options options;
    options.commitEachMessage = parser.isSet(commitEach);
    const auto read = [&](const QCommandLineOption &option, int *value, int least) {
        if (parser.isSet(option))
            *value = std::max(least, parser.value(option).toInt());
    };
    read(messages, &options.messages, 1);
    read(inFlight, &options.inFlight, 1);
    read(kills, &options.kills, 0);
    // At least one client per conversation, because main reads each conversation's history with
    // the token of its first member.
    read(clients, &options.clients, options.conversations);
    read(stalled, &options.stalled, 0);
    return options;
}

} // namespace

// A message is known by its number within its conversation. That number ties three records
// together: the attempts the poster made, the history the server returns, and what each client
// received. Faults are made while the poster runs, and the records are compared only after
// everything has gone quiet.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app);
    // Rounded down to an equal share, and the total is worked out again from it: 10 010 messages
    // over 20 conversations become 500 each, 10 000 in all. The kill thresholds below use this
    // total.
    const int perConversation = options.messages / options.conversations;
    const int messages = perConversation * options.conversations;

    // Declared before the server, so the folder is removed only after the server object is gone.
    // Each restart finds the earlier messages in it.
    QTemporaryDir data;
    ServerProcess server(data.path());
    // A reader that stops is given up on after 64 KiB instead of the usual 4 MiB, so the
    // stalled clients are cut off (and come back) many times during the run.
    server.setEnvironmentValue(u"MIVO_DEVSERVER_UNSENT_LIMIT"_s, u"65536"_s);
    if (options.commitEachMessage)
        server.setExtraArguments({u"--commit-each-message"_s});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "cannot start the server: %s\n", qPrintable(error));
        return 1;
    }
    QNetworkAccessManager network;
    // One account for each client of either kind. The first options.clients accounts belong to the
    // reading clients and the rest to the stalled ones; the checks below rely on this split.
    const auto world = makeWorld(server, network, options.clients + options.stalled,
                                 options.conversations, &error);
    if (!world) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    // For each client, the numbers it received by conversation, in order of arrival and across all
    // its sessions. It is sized once and declared before the clients, because their callbacks
    // write into it by index.
    std::vector<QHash<QString, QList<int>>> received(size_t(options.clients));
    qint64 deliveries = 0;
    std::vector<std::unique_ptr<RealtimeClient>> clients;
    for (int i = 0; i < options.clients; ++i) {
        clients.push_back(
            std::make_unique<RealtimeClient>(server.wsUrl(world->accounts[size_t(i)].token),
                                             [&, i](const QString &conversationId, int number) {
                                                 received[size_t(i)][conversationId].append(number);
                                                 ++deliveries;
                                             }));
        clients.back()->setReconnect(100, 600);
        clients.back()->open();
    }
    // Posting starts only once all the reading clients have been seen connected, so each is there
    // for the first messages. After a minute without that the run is given up.
    if (!waitUntil(
            [&] {
                return std::all_of(clients.cbegin(), clients.cend(),
                                   [](const auto &client) { return client->connected(); });
            },
            60000)) {
        std::fprintf(stderr, "not every client connected\n");
        return 1;
    }
    std::vector<std::unique_ptr<StalledClient>> stalled;
    for (int s = 0; s < options.stalled; ++s) {
        stalled.push_back(std::make_unique<StalledClient>(
            server.port(), world->accounts[size_t(options.clients + s)].token));
        stalled.back()->open();
    }

    // Two clients a tenth of a second drop, one of them without a goodbye; each comes back on
    // its own after a short while.
    QTimer drops;
    drops.setInterval(100);
    int dropped = 0;
    QObject::connect(&drops, &QTimer::timeout, [&] {
        for (int n = 0; n < 2; ++n) {
            RealtimeClient &client =
                *clients[size_t(QRandomGenerator::global()->bounded(options.clients))];
            // A client that is already down is passed over and not counted, so the drops made can
            // be fewer than 20 a second.
            if (!client.connected())
                continue;
            n == 0 ? client.abort() : client.close();
            ++dropped;
        }
    });
    // Other traffic on the same connections: five random picks every 50 ms, about 100 typing
    // signals a second.
    QTimer typing;
    typing.setInterval(50);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        for (int n = 0; n < 5; ++n) {
            const int i = int(QRandomGenerator::global()->bounded(options.clients));
            clients[size_t(i)]->sendTyping(world->conversationIds[world->conversationOf(i)]);
        }
    });

    Poster poster(server.port(), *world, clock, u"fault"_s, options.inFlight, perConversation);
    poster.setRetryDelay(100);

    // The server is killed each time another share of the messages has been accepted.
    int kills = 0;
    // Set by the killer's timer and read by the main wait below, so a server that does not come
    // back ends the run at once instead of after the full time limit.
    bool restartFailed = false;
    std::vector<qint64> downtimes;
    QTimer killer;
    killer.setInterval(20);
    bool restarting = false; // the wait below runs the event loop, this timer included
    QObject::connect(&killer, &QTimer::timeout, [&] {
        // Kills are spread evenly and the last share runs undisturbed: with 10 000 messages and 2
        // kills they come at 3 333 and 6 666 accepted.
        if (restarting || kills >= options.kills || restartFailed ||
            poster.accepted() < (kills + 1) * messages / (options.kills + 1))
            return;
        const qint64 killedAt = clock.elapsed();
        // Put back to false on each way out, the failed restart included.
        const QScopedValueRollback guard(restarting, true);
        server.kill();
        ++kills;
        // Down long enough for requests to be refused and reconnects to fail.
        waitUntil([] { return false; }, 300);
        QString why;
        if (!server.restart(&why)) {
            std::fprintf(stderr, "restart %d failed: %s\n", kills, qPrintable(why));
            restartFailed = true;
            return;
        }
        // Measured from just before the kill until restart returned, so it includes the 300 ms
        // pause.
        downtimes.push_back(clock.elapsed() - killedAt);
    });

    drops.start();
    typing.start();
    killer.start();
    poster.start();
    // Ends when the poster is finished, when a restart failed, or after 15 minutes. Only the first
    // counts as complete.
    const bool complete =
        waitUntil([&] { return restartFailed || poster.finished(); }, 900000) && !restartFailed;
    const double seconds = double(clock.elapsed()) / 1000.0;
    // The faults stop before the checks: a kill or a drop from here on would disturb the late
    // deliveries and the reading of the history.
    killer.stop();
    drops.stop();
    typing.stop();
    for (auto &client : stalled)
        client->stop();
    waitUntil([] { return false; }, 1000); // late pushes, and room for a doubled one

    // Every accepted message in the history once; whatever is there came from an attempt.
    int foundOnce = 0;
    int duplicates = 0;
    int missing = 0;
    int storedWithoutAnswer = 0;
    int unknown = 0;
    int realtimeFaults = 0;
    int historyFailures = 0;
    for (int c = 0; c < options.conversations; ++c) {
        const QString &id = world->conversationIds[c];
        const auto history = fetchHistory(network, server, id,
                                          world->accounts[size_t(world->members[c].first())].token);
        // A conversation whose history cannot be read is left out of the counts below, but the
        // failure alone makes the run fail.
        if (!history) {
            ++historyFailures;
            continue;
        }
        // The index in this list is the message's number, so copies, with one entry per attempt,
        // counts how often each was found in the history.
        const QList<Poster::Attempt> &attempts = poster.attempts(c);
        QList<int> copies(attempts.size(), 0);
        // Where each number stands in the history. Of a number stored twice, the later place is
        // kept.
        QHash<int, int> position;
        for (int p = 0; p < history->size(); ++p) {
            const int number = history->at(p);
            // A number that no attempt carried. It must not reach copies, which has no entry for
            // it.
            if (number < 0 || number >= attempts.size()) {
                ++unknown;
                continue;
            }
            ++copies[number];
            position.insert(number, p);
        }
        for (int number = 0; number < attempts.size(); ++number) {
            const int status = attempts[number].status;
            const bool accepted = status >= 200 && status < 300;
            // Only the extra copies count: a message found three times adds 2. Such a message is
            // not counted as found once either.
            if (copies[number] > 1)
                duplicates += copies[number] - 1;
            if (accepted && copies[number] == 0)
                ++missing;
            else if (accepted && copies[number] == 1)
                ++foundOnce;
            else if (!accepted && copies[number] > 0)
                ++storedWithoutAnswer;
        }
        // Members numbered from options.clients on are the stalled clients, which have no list in
        // received.
        for (int i : world->members[c]) {
            if (i >= options.clients)
                continue;
            // The order is judged by place in the history, not by number, since requests in flight
            // together may be stored in another order. If the history reads 0, 2, 1, a client that
            // received 0, 2, 1 is right, and one that received 0, 1, 2 has one fault.
            int last = -1;
            QSet<int> seen;
            for (int number : received[size_t(i)].value(id)) {
                const int p = position.value(number, -1);
                // A number that is not in the history has place -1, which is never above last, so
                // it counts as a fault too. Gaps do not: places 0 and then 3 pass, so a delivery
                // that never came is not noticed here.
                if (p <= last || seen.contains(number))
                    ++realtimeFaults;
                seen.insert(number);
                // Keeps the furthest place reached, so one late message is one fault: places 0, 5,
                // 3, 6 give a fault for the 3 only.
                last = std::max(last, p);
            }
        }
    }
    int sessions = 0;
    for (const auto &client : clients)
        sessions += client->sessions();
    int stalledSessions = 0;
    for (const auto &client : stalled)
        stalledSessions += client->sessions();
    // Read while the server still runs, because its entry under its process id goes away with it.
    const long peakRss = peakRssKiB(server.processId());
    // Reconnecting is turned off first, or a closed client would come back while the server is
    // being stopped.
    for (auto &client : clients) {
        client->stopReconnecting();
        client->close();
    }
    const bool cleanStop = server.stop();

    std::printf("server commits: %s\n",
                options.commitEachMessage ? "each message alone" : "in groups");
    std::printf("clients: %d (+%d that never read), conversations: %d, in flight per "
                "conversation: %d, %.1f s\n",
                options.clients, options.stalled, options.conversations, options.inFlight, seconds);
    std::printf("server killed and restarted: %d times, down ms:", kills);
    for (qint64 ms : downtimes)
        std::printf(" %lld", ms);
    std::printf("\nrequests: %d answered 2xx, %d without a 2xx answer\n", poster.accepted(),
                poster.failed());
    std::printf("history: %d found once, %d duplicates, %d missing, %d stored without an "
                "answer, %d unknown\n",
                foundOnce, duplicates, missing, storedWithoutAnswer, unknown);
    std::printf("realtime: %lld deliveries, %d doubled or out of order, %d sessions (%d drops "
                "made), %d stalled sessions\n",
                deliveries, realtimeFaults, sessions, dropped, stalledSessions);
    std::printf("server peak RSS after the last restart: %ld KiB, clean stop: %s\n", peakRss,
                cleanStop ? "yes" : "no");
    // Messages stored without a 2xx answer do not fail the run: a kill can fall between the
    // storing and the answer, and the sender was promised nothing. A run with fewer kills than
    // asked for does fail, since it did not test what it was meant to.
    const bool ok = complete && kills == options.kills && historyFailures == 0 &&
                    foundOnce == poster.accepted() && duplicates == 0 && missing == 0 &&
                    unknown == 0 && realtimeFaults == 0 && cleanStop;
    std::printf(ok ? "OK: every accepted message stored once\n" : "FAIL\n");
    return ok ? 0 : 1;
}
