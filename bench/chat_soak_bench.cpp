// The real window, offscreen, against the development server, signed in as Alice and left open
// on one chat while 20 000 messages arrive across 50 group conversations, half of them into the
// open chat, and the realtime connection is restarted from the client side 100 times (each
// restart followed by its catch-up). Reports resident memory after the first 1 000 messages and
// at the end, and how many messages the open chat holds.
// Run by bench/chat_soak.sh, once with the chat's window and once holding everything.
// Usage: mivo-chat-soak-bench [--window N] [--messages N] [--drops N]   (--window 0: unbounded)
#include "bench_support.h"
#include "chat_state.h"
#include "participant.h"
#include "session.h"
#include "ui_harness.h"
#include "ws_client.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>

using namespace mivo;
using namespace mivo::test;
using mivo::bench::rememberAlice;
using mivo::bench::residentKiB;

namespace {

constexpr int conversationCount = 50;
// The server lets one account start 30 conversations in ten minutes: each poster starts 25.
constexpr int perPoster = 25;
constexpr int inFlight = 8;

struct Poster
{
    std::unique_ptr<ScriptApi> api;
    QStringList conversations;
};

QString text(int number)
{
    // About the length of a chat line, different for each message.
    return u"soak message %1: the quick brown fox jumps over the lazy dog, then checks the "
           u"weather and writes back a few words"_qs.arg(number);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser options;
    const QCommandLineOption windowOption(u"window"_qs, u"Messages the open chat holds."_qs,
                                          u"n"_qs, QString::number(ChatState::windowSize));
    const QCommandLineOption messagesOption(u"messages"_qs, u"Messages in all."_qs, u"n"_qs,
                                            u"20000"_qs);
    const QCommandLineOption dropsOption(u"drops"_qs, u"Connection restarts."_qs, u"n"_qs,
                                         u"100"_qs);
    options.addOptions({windowOption, messagesOption, dropsOption});
    options.process(app);
    const int window = options.value(windowOption).toInt();
    const int total = options.value(messagesOption).toInt();
    const int drops = options.value(dropsOption).toInt();

    ServerProcess server;
    if (!server.start())
        return 1;
    std::vector<Poster> posters;
    for (int p = 0; p < conversationCount / perPoster; ++p) {
        const QString phone = u"1550000%1"_qs.arg(p, 4, 10, QChar(u'0'));
        const QString userId =
            server.addUser(u"+1"_qs, phone, u"soak-pass"_qs, u"Poster %1"_qs.arg(p));
        Poster poster{std::make_unique<ScriptApi>(server.apiUrl()), {}};
        poster.api->setToken(run(poster.api->login(u"+1"_qs, phone, u"soak-pass"_qs)).token);
        for (int c = 0; c < perPoster; ++c) {
            poster.conversations << poster.api
                                        ->createGroup(u"Soak %1-%2"_qs.arg(p).arg(c),
                                                      {Demo::Alice, userId})
                                        ->id;
        }
        posters.push_back(std::move(poster));
    }
    const QString openChat = posters.front().conversations.front();

    // With a local history, as the application keeps one.
    QTemporaryDir historyDir;
    UiHarness ui(server.apiUrl(), server.wsBaseUrl(), rememberAlice, historyDir.path());
    MivoApp &root = ui.root();
    waitFor(
        [&] {
            return ui.find(u"homeScreen"_qs) && root.session() && root.session()->connectionId();
        },
        30000);
    waitFor([&] { return root.session()->conversations().model().find(openChat) != nullptr; },
            30000);
    ChatState &chat = root.session()->chat();
    chat.setWindow(window);
    root.session()->openChat(openChat);
    waitFor([&] { return ui.find(u"messageList"_qs) && !chat.isLoading(); }, 20000);

    // Every other message goes into the open chat, the rest round the other 49.
    const auto target = [&](int number) -> std::pair<ScriptApi &, QString> {
        if (number % 2 == 0)
            return {*posters.front().api, openChat};
        const int other = 1 + (number / 2) % (conversationCount - 1);
        Poster &poster = posters[size_t(other / perPoster)];
        return {*poster.api, poster.conversations.at(other % perPoster)};
    };
    int lastOpen = -1;
    const auto arrived = [&] {
        return !chat.messages().isEmpty() && chat.messages().last().content == text(lastOpen);
    };
    std::deque<QCoro::Task<Message>> sending;
    int restarts = 0;
    const int restartEvery = drops > 0 ? std::max(1, (total - 1000) / drops) : total;
    long afterFirst = 0;
    for (int number = 0; number < total; ++number) {
        while (sending.size() >= inFlight) {
            waitFor([&] { return sending.front().isReady(); }, 30000);
            sending.pop_front();
        }
        auto [api, conversation] = target(number);
        if (conversation == openChat)
            lastOpen = number;
        sending.push_back(
            api.sendMessage(conversation, text(number), u"text"_qs, ApiClient::MediaAttachment()));
        if (number + 1 == 1000) {
            waitFor([&] { return sending.empty() || sending.back().isReady(); }, 30000);
            waitFor(arrived, 30000);
            QTest::qWait(500);
            afterFirst = residentKiB();
        } else if (number >= 1000 && (number + 1 - 1000) % restartEvery == 0 && restarts < drops) {
            // A new socket in place of the old one; its "connected" brings the catch-up.
            root.session()->realtime()->connect();
            ++restarts;
        }
    }
    while (!sending.empty()) {
        waitFor([&] { return sending.front().isReady(); }, 30000);
        sending.pop_front();
    }
    const bool complete = waitFor(arrived, 60000);
    QTest::qWait(1000);
    const long atEnd = residentKiB();

    std::printf("window %d, %d messages (%d into the open chat), %d connection restarts%s\n",
                window, total, total / 2, restarts, complete ? "" : " (last message missing!)");
    std::printf("open chat holds %lld messages\n", static_cast<long long>(chat.messages().size()));
    std::printf("resident memory after the first 1 000: %.1f MiB, at the end: %.1f MiB, "
                "growth %.1f MiB\n",
                afterFirst / 1024.0, atEnd / 1024.0, (atEnd - afterFirst) / 1024.0);
    std::printf("summary: window %d first %ld end %ld held %lld\n", window, afterFirst, atEnd,
                static_cast<long long>(chat.messages().size()));
    return complete ? 0 : 1;
}
