// The real window against the development server, signed in as Alice, with a local history:
//  1. opening a chat of 5 000 messages to its first drawn frame,
//  2. a burst of 1 000 incoming messages into the open chat, posted from this process (the
//     event loop that draws the window also sends them): time per message and frame gaps,
//  3. the same 1 000 posted at 500 a second by another process (mivo-burst-sender), into the
//     open chat and with only the conversation list showing, and 1 000 brought by the catch-up
//     after the connection comes back: the window's own processor time per message (its UI
//     thread) and the gaps between the frames it starts,
//  4. resident memory with the conversations loaded.
// Frames are taken where the window starts them, while the window is asked for a new frame as
// soon as one is done, as a running animation would: a gap is time it could not draw.
// Run by bench/chat_window.sh (under Xvfb); medians over the repetitions given.
#include "api_client.h"
#include "api_errors.h"
#include "bench_support.h"
#include "participant.h"
#include "tcp_relay.h"
#include "ui_harness.h"
#include "ws_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

using namespace mivo;
using namespace mivo::test;
using mivo::bench::rememberAlice;
using mivo::bench::residentKiB;

namespace {

constexpr int burstSize = 1000;
constexpr int burstRate = 500;

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Processor time of the calling thread so far, in microseconds.
double threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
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

// Start times of the frames a window draws, taken on the thread that renders them (the window
// synchronises with the UI thread there, so a busy UI thread delays the start).
class FrameRecorder
{
public:
    explicit FrameRecorder(QQuickWindow *window) : m_window(window) { m_clock.start(); }

    void start()
    {
        {
            std::lock_guard lock(m_mutex);
            m_starts.clear();
        }
        m_sync = QObject::connect(
            m_window, &QQuickWindow::beforeSynchronizing, m_window,
            [this] {
                std::lock_guard lock(m_mutex);
                m_starts.push_back(m_clock.nsecsElapsed());
            },
            Qt::DirectConnection);
        // The next frame is asked for as soon as one is on screen.
        m_swap = QObject::connect(
            m_window, &QQuickWindow::frameSwapped, m_window, [this] { m_window->update(); },
            Qt::QueuedConnection);
        m_window->update();
    }

    // The gaps between frame starts since start(), in milliseconds.
    std::vector<double> stop()
    {
        QObject::disconnect(m_sync);
        QObject::disconnect(m_swap);
        std::lock_guard lock(m_mutex);
        std::vector<double> gaps;
        for (size_t i = 1; i < m_starts.size(); ++i)
            gaps.push_back(double(m_starts[i] - m_starts[i - 1]) / 1e6);
        return gaps;
    }

private:
    QQuickWindow *m_window;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    std::vector<qint64> m_starts;
    QMetaObject::Connection m_sync;
    QMetaObject::Connection m_swap;
};

// Per repetition: UI-thread processor time per message, and the frame gaps of the burst.
struct Figures
{
    std::vector<double> perMessageUs;
    std::vector<double> gaps;
    std::vector<double> longest;

    void add(double cpuUs, const std::vector<double> &frameGaps)
    {
        perMessageUs.push_back(cpuUs / burstSize);
        gaps.insert(gaps.end(), frameGaps.begin(), frameGaps.end());
        longest.push_back(
            frameGaps.empty() ? -1 : *std::max_element(frameGaps.begin(), frameGaps.end()));
    }

    void print(const char *name) const
    {
        const auto over = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 33; });
        std::printf("%-34s %8.0f us/msg  gaps median %5.1f  p99 %6.1f  longest %6.1f ms  "
                    "(%zu frames, %ld over 33 ms)\n",
                    name, median(perMessageUs), median(gaps), percentile(gaps, 0.99),
                    median(longest), gaps.size(), long(over));
        std::printf("summary: %s %.0f %.1f %.1f %.1f\n", name, median(perMessageUs), median(gaps),
                    percentile(gaps, 0.99), median(longest));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int repetitions = app.arguments().value(1, QStringLiteral("5")).toInt();
    const QString senderPath = app.applicationDirPath() + QStringLiteral("/mivo-burst-sender");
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

    // The window reaches the server through a relay that can take the network away; the
    // sender and Bob reach it directly.
    TcpRelay network(server.port());
    QTemporaryDir historyDir;
    UiHarness ui(network.httpUrl(), network.wsUrl(), rememberAlice, historyDir.path());
    MivoApp &root = ui.root();
    waitFor(
        [&] {
            return ui.find(QStringLiteral("homeScreen")) && root.session() &&
                   root.session()->connectionId();
        },
        30000);
    waitFor(
        [&] {
            return std::ssize(root.session()->conversations().conversations()) >= conversations &&
                   !root.session()->conversations().isLoading();
        },
        60000);
    QTest::qWait(500);
    const long rssWithList = residentKiB();

    ChatState &chat = root.session()->chat();
    FrameRecorder frames(ui.window());
    // Bob's 1 000 from another process, at 500 a second unless told otherwise.
    int burstNumber = 0;
    const auto sendElsewhere = [&](int perSecond) {
        auto sender = std::make_unique<QProcess>();
        sender->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sender->start(senderPath, {QString::number(server.port()), bobLogin.token, longChat,
                                   QString::number(burstSize), QString::number(perSecond),
                                   u"burst "_qs + QString::number(++burstNumber)});
        return sender;
    };
    // Messages of the running burst that reached the open chat's rows, or the channel.
    QString tag;
    int inRows = 0;
    int onChannel = 0;
    QObject counting;
    QObject::connect(&chat.model(), &QAbstractItemModel::rowsInserted, &counting,
                     [&](const QModelIndex &, int first, int last) {
                         for (int row = first; row <= last; ++row)
                             inRows += chat.messages().at(row).content.startsWith(tag);
                     });
    QObject::connect(root.session()->realtime(), &WsClient::messageReceived, &counting,
                     [&](const Message &message) { onChannel += message.content.startsWith(tag); });
    const auto countFrom = [&](const QString &newTag) {
        tag = newTag;
        inRows = 0;
        onChannel = 0;
    };
    const auto nextBurstTag = [&] { return u"burst %1 #"_qs.arg(burstNumber + 1); };
    const auto openLongChat = [&] {
        root.session()->openChat(longChat);
        waitFor([&] { return chat.messages().size() >= 50 && ui.find(u"chatScreen"_qs); }, 20000);
        nextFrameMs(ui.window());
    };
    const auto backToList = [&] {
        ui.click(ui.find(QStringLiteral("backButton")));
        waitFor([&] { return !ui.find(QStringLiteral("chatScreen")); }, 10000);
        QTest::qWait(300);
    };

    std::vector<double> openMs;
    std::vector<double> oldLongestMs;
    Figures inProcess;
    Figures openChat;
    Figures listOnly;
    Figures catchUp;
    for (int r = 0; r < repetitions; ++r) {
        // 1. Open the long chat and wait for the first frame that shows its messages.
        QElapsedTimer opening;
        opening.start();
        openLongChat();
        openMs.push_back(opening.nsecsElapsed() / 1e6);

        // 2. A burst of 1 000 messages from Bob, sent from this event loop, all at once.
        {
            double longest = 0;
            QElapsedTimer sinceFrame;
            sinceFrame.start();
            auto swapped = QObject::connect(ui.window(), &QQuickWindow::frameSwapped, [&] {
                longest = std::max(longest, sinceFrame.nsecsElapsed() / 1e6);
                sinceFrame.restart();
            });
            frames.start();
            const double cpu = threadCpuUs();
            countFrom(u"in-process %1 #"_qs.arg(r));
            for (int i = 0; i < burstSize; ++i) {
                bob.sendMessage(longChat, tag + QString::number(i), QStringLiteral("text"),
                                ApiClient::MediaAttachment());
            }
            waitFor([&] { return inRows >= burstSize; }, 120000);
            inProcess.add(threadCpuUs() - cpu, frames.stop());
            QObject::disconnect(swapped);
            oldLongestMs.push_back(longest);
        }

        // 3a. 1 000 at 500 a second from another process into the open chat.
        {
            QTest::qWait(300);
            countFrom(nextBurstTag());
            frames.start();
            const double cpu = threadCpuUs();
            auto sender = sendElsewhere(burstRate);
            waitFor([&] { return inRows >= burstSize; }, 120000);
            sender->waitForFinished(60000);
            openChat.add(threadCpuUs() - cpu, frames.stop());
        }

        // 3b. The same with only the conversation list showing.
        backToList();
        {
            countFrom(nextBurstTag());
            frames.start();
            const double cpu = threadCpuUs();
            auto sender = sendElsewhere(burstRate);
            waitFor([&] { return onChannel >= burstSize; }, 120000);
            sender->waitForFinished(60000);
            listOnly.add(threadCpuUs() - cpu, frames.stop());
        }

        // 3c. 1 000 sent while the window is offline, brought by the catch-up once it is back.
        openLongChat();
        {
            // Its newest page read whole first: a page cut off on its way would leave the
            // reconnect to read only the newest ones.
            waitFor([&] { return !chat.isLoading(); }, 20000);
            network.setUp(false);
            waitFor([&] { return !root.session()->connectionId(); }, 10000);
            countFrom(nextBurstTag());
            auto sender = sendElsewhere(100000);
            sender->waitForFinished(60000);
            frames.start();
            const double cpu = threadCpuUs();
            network.setUp(true);
            root.session()->realtime()->connect();
            waitFor([&] { return inRows >= burstSize; }, 120000);
            catchUp.add(threadCpuUs() - cpu, frames.stop());
        }
        backToList();
    }

    std::printf("open a 5 000-message chat to its first frame: median %.1f ms\n", median(openMs));
    std::printf("in-process burst, longest gap between swapped frames (the old figure): median "
                "%.1f ms\n",
                median(oldLongestMs));
    inProcess.print("in-process, all at once");
    openChat.print("other process, 500/s, chat open");
    listOnly.print("other process, 500/s, list only");
    catchUp.print("catch-up of 1 000 after reconnect");
    std::printf("resident memory with %d conversations loaded: %.1f MiB\n", conversations,
                rssWithList / 1024.0);
    return 0;
}
