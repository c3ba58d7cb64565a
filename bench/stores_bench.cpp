// The stores at scale: 10 000 conversations and 100 000 loaded messages.
// Network-bound cases talk to a fixture server on loopback, so they include HTTP and decoding.
#include "api_client.h"
#include "chat_state.h"
#include "conversation_state.h"
#include "fixture_server.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

using namespace mivo;

namespace {

constexpr int conversationCount = 10'000;
constexpr int messageCount = 100'000;

// The same i numbers the id and created_at, so a higher number is a newer message and a page runs
// oldest first. Negative numbers work too: first = -50 with count = 50 gives m-50 to m-1.
QByteArray messagesJson(const QString &conversationId, int first, int count)
{
    QByteArray json = R"({"messages":[)";
    for (int i = first; i < first + count; ++i) {
        if (i > first)
            json += ',';
        json +=
            QStringLiteral(
                R"({"id":"m%1","conversation_id":"%2","sender_id":"u%3","sender_name":"User %3","content":"message number %1 with some text","content_type":"text","created_at":%1})")
                .arg(i)
                .arg(conversationId)
                .arg(i % 7)
                .toUtf8();
    }
    return json + "]}";
}

// c0 carries the oldest last_message_at and c9999 the newest, 1,700,009,999,000, with one second
// between neighbours.
QByteArray conversationsJson()
{
    QByteArray json = R"({"conversations":[)";
    for (int i = 0; i < conversationCount; ++i) {
        if (i)
            json += ',';
        json +=
            QStringLiteral(
                R"({"id":"c%1","type":"group","name":"Group %1","last_message":"hi","last_message_at":%2})")
                .arg(i)
                .arg(1'700'000'000'000LL + i * 1000LL)
                .toUtf8();
    }
    return json + "]}";
}

// Runs the event loop in slices of up to 5 ms until the task is done, because network replies
// arrive as events. There is no time limit, and the task's result is dropped.
template<typename T> void await(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One signed-in session's stores, filled to the sizes above.
struct LoadedStores
{
    // The order of these members matters: api takes its address from server, and both stores are
    // built with api.
    test::FixtureServer server;
    ApiClient api{server.baseUrl()};
    ConversationState conversations{api, QStringLiteral("me")};
    ChatState chat{api};
    qint64 nextId = messageCount;

    LoadedStores()
    {
        server.enqueueJson(200, conversationsJson());
        await(conversations.loadConversations());
        server.enqueueJson(200, messagesJson(QStringLiteral("c0"), 0, 50));
        await(chat.openConversation(QStringLiteral("c0")));
        // Only m0 to m49 come over HTTP. The rest, up to m99999, are added directly, with
        // createdAt carrying on the page's numbering.
        for (int i = 50; i < messageCount; ++i) {
            Message m;
            m.id = u"m" + QString::number(i);
            m.conversationId = QStringLiteral("c0");
            m.content = QStringLiteral("filler");
            m.createdAt = i;
            chat.addMessage(m);
        }
        // Receipts for u0 to u4 land on m99960, m99963, m99966, m99969 and m99972, close to the
        // newest end of the fill.
        for (int user = 0; user < 5; ++user)
            chat.setReadReceipt(QStringLiteral("c0"), u"u" + QString::number(user),
                                u"m" + QString::number(messageCount - 40 + user * 3));
    }

    Message freshMessage(const QString &conversationId)
    {
        Message m;
        m.id = u"new" + QString::number(++nextId);
        m.conversationId = conversationId;
        m.content = QStringLiteral("a new message");
        // Later than any time in the filled conversation list, and rising with nextId, so each
        // fresh message is newer than the one before.
        m.createdAt = 1'800'000'000'000LL + nextId;
        return m;
    }
};

// Filled on the first call and then shared, so what one benchmark adds is still there for the
// next.
LoadedStores &stores()
{
    static LoadedStores loaded;
    return loaded;
}

void BM_NewMessageIntoBothStores(benchmark::State &state)
{
    LoadedStores &s = stores();
    // turn is raised before its second use, so the targets run c1, c0, c3, c0, c5 and so on.
    int turn = 0;
    for (auto _ : state) {
        // Alternate between the open chat and a conversation from the bottom of the list,
        // which has to travel the whole list up.
        const QString conversationId =
            (turn++ % 2) ? QStringLiteral("c0") : u"c" + QString::number(turn % conversationCount);
        const Message message = s.freshMessage(conversationId);
        s.chat.addMessage(message);
        s.conversations.updateFromMessage(message);
    }
}
BENCHMARK(BM_NewMessageIntoBothStores);

void BM_IsMessageReadScreenful(benchmark::State &state)
{
    LoadedStores &s = stores();
    // The ids of the last 30 rows are collected up front, so only the read checks are timed.
    QStringList screenful;
    const qsizetype size = s.chat.messages().size();
    for (qsizetype row = size - 30; row < size; ++row)
        screenful << s.chat.messages().at(row).id;
    for (auto _ : state) {
        int read = 0;
        for (const QString &id : screenful)
            read += s.chat.isMessageRead(id);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_IsMessageReadScreenful);

void BM_SyncNewMessages200(benchmark::State &state)
{
    LoadedStores &s = stores();
    for (auto _ : state) {
        state.PauseTiming();
        // A full catch-up page of 200 messages the store has not seen.
        s.nextId += 1000;
        // Steps of 1000 keep pages of 200 from overlapping: from nextId 100000, the first page is
        // m101000 to m101199 and the next starts at m102000.
        s.server.enqueueJson(200, messagesJson(QStringLiteral("c0"), int(s.nextId), 200));
        state.ResumeTiming();
        await(s.chat.syncNewMessages());
    }
}
BENCHMARK(BM_SyncNewMessages200)->Unit(benchmark::kMicrosecond);

void BM_LoadOlderPage50(benchmark::State &state)
{
    LoadedStores &s = stores();
    int oldest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each page ends just before the previous one starts: m-50 to m-1, then m-100 to m-51.
        oldest -= 50;
        s.server.enqueueJson(200, messagesJson(QStringLiteral("c0"), oldest, 50));
        state.ResumeTiming();
        await(s.chat.loadOlderMessages());
    }
}
BENCHMARK(BM_LoadOlderPage50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come after app is created, since filling sends requests and runs the event loop.
    stores(); // fill before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
