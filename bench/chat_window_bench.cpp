// The real window, offscreen, against the development server, signed in as Alice:
//  1. opening a chat of 5 000 messages to its first drawn frame,
//  2. a burst of 1 000 incoming messages into the open chat: time per message and the longest
//     gap between two drawn frames,
//  3. resident memory with 1 000 conversations loaded.
// Run by bench/chat_window.sh; medians over the repetitions given on the command line.
#include "api_client.h"
#include "api_errors.h"
#include "bench_support.h"
#include "participant.h"
#include "ui_harness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace mivo;
using namespace mivo::test;
using mivo::bench::rememberAlice;
using mivo::bench::residentKiB;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Waits for the next frame the window draws and tells how long that took.
double nextFrameMs(QQuickWindow *window)
{
    QElapsedTimer timer;
    timer.start();
    bool drawn = false;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    window->requestUpdate();
    waitFor([&] { return drawn; }, 10000);
    QObject::disconnect(connection);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int repetitions = app.arguments().value(1, QStringLiteral("5")).toInt();
    ServerProcess server;
    if (!server.start())
        return 1;

    ScriptApi alice(server.apiUrl());
    const LoginResult aliceLogin =
        run(alice.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password));
    alice.setToken(aliceLogin.token);
    ScriptApi bob(server.apiUrl());
    const LoginResult bobLogin = run(bob.login(Demo::CountryCode, Demo::BobPhone, Demo::Password));
    bob.setToken(bobLogin.token);

    std::fprintf(stderr, "preparing 5 000 messages and 1 000 conversations...\n");
    const QString longChat =
        alice.createGroup(QStringLiteral("Long history"), {aliceLogin.user.id, bobLogin.user.id})
            ->id;
    for (int i = 0; i < 5000; ++i)
        run(bob.sendMessage(longChat, u"history message " + QString::number(i),
                            QStringLiteral("text"), ApiClient::MediaAttachment()));
    // The server lets one account start only so many conversations at a time; the list is as
    // long as it allowed.
    int conversations = 5;
    try {
        for (; conversations < 1000; ++conversations)
            alice.createGroup(u"Group " + QString::number(conversations), {aliceLogin.user.id});
    } catch (const ApiException &refusal) {
        std::fprintf(stderr, "%d conversations: %s\n", conversations, qPrintable(refusal.error()));
    }

    UiHarness ui(server.apiUrl(), server.wsBaseUrl(), rememberAlice);
    MivoApp &root = ui.root();
    waitFor(
        [&] {
            return ui.find(QStringLiteral("homeScreen")) && root.session() &&
                   root.session()->connectionId();
        },
        30000);
    waitFor(
        [&] {
            return root.session()->conversations().conversations().size() >= conversations &&
                   !root.session()->conversations().isLoading();
        },
        60000);
    QTest::qWait(500);
    const long rssWithList = residentKiB();

    std::vector<double> openMs;
    std::vector<double> perMessageUs;
    std::vector<double> longestFrameMs;
    const ConversationPtr conversation = root.session()->conversations().model().find(longChat);
    for (int r = 0; r < repetitions; ++r) {
        // 1. Open the long chat and wait for the first frame that shows its messages.
        QElapsedTimer opening;
        opening.start();
        root.session()->openChat(conversation->id);
        waitFor(
            [&] {
                return root.session()->chat().messages().size() >= 50 &&
                       ui.find(QStringLiteral("chatScreen"));
            },
            20000);
        nextFrameMs(ui.window());
        openMs.push_back(opening.nsecsElapsed() / 1e6);

        // 2. A burst of 1 000 messages from Bob while the chat is open.
        const qsizetype before = root.session()->chat().messages().size();
        double longest = 0;
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        auto frames = QObject::connect(ui.window(), &QQuickWindow::frameSwapped, [&] {
            longest = std::max(longest, sinceFrame.nsecsElapsed() / 1e6);
            sinceFrame.restart();
        });
        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < 1000; ++i) {
            bob.sendMessage(longChat, u"burst " + QString::number(i), QStringLiteral("text"),
                            ApiClient::MediaAttachment());
        }
        waitFor([&] { return root.session()->chat().messages().size() >= before + 1000; }, 120000);
        perMessageUs.push_back(burst.nsecsElapsed() / 1e3 / 1000);
        QObject::disconnect(frames);
        longestFrameMs.push_back(longest);

        // Back to the list for the next round.
        ui.click(ui.find(QStringLiteral("backButton")));
        waitFor([&] { return !ui.find(QStringLiteral("chatScreen")); }, 10000);
        QTest::qWait(300);
    }

    std::printf("open a 5 000-message chat to its first frame: median %.1f ms\n", median(openMs));
    std::printf("burst of 1 000 incoming messages: median %.0f us per message (server, socket and "
                "window included), longest frame gap median %.1f ms\n",
                median(perMessageUs), median(longestFrameMs));
    std::printf("resident memory with %d conversations loaded: %.1f MiB\n", conversations,
                rssWithList / 1024.0);
    return 0;
}
