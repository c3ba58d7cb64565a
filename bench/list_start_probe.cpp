// Starts the application with a saved login, as the runner does after a sign-in with
// auto-login, and reports when the first frame showing the conversation list with at least one
// row was drawn. Driven by bench/list_start.sh.
//
//   mivo-list-start-probe prepare API_URL WS_URL DIR
//       signs Alice in, writes DIR/token and DIR/user.json (the preference values a saved
//       login leaves), then runs the window online once so DIR/history holds her list
//   mivo-list-start-probe kept API_URL WS_URL DIR HISTORY_DIR
//       the saved login with the list kept in HISTORY_DIR
//   mivo-list-start-probe server API_URL WS_URL DIR
//       the saved login without local history: the list comes from the server
//
// Preferences stay in memory (filled from DIR), so no run sees another's.
#include "api_client.h"
#include "application.h"
#include "conversation_state.h"
#include "demo_accounts.h"
#include "history_store.h"
#include "memory_preference_store.h"
#include "mivo_app.h"
#include "platform.h"
#include "session.h"
#include "storage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>

using namespace mivo;

namespace {

constexpr int TimeoutMs = 30000;

QElapsedTimer sinceMain;

int fail(const char *what)
{
    std::fprintf(stderr, "list-start-probe: %s\n", what);
    return 1;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs = TimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the loop, so a condition that changes without an event is seen too
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs a task to its end on this thread's event loop; none when it failed.
template<typename T> std::optional<T> finish(QCoro::Task<T> task)
{
    std::optional<T> value;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (const std::exception &failure) {
            std::fprintf(stderr, "list-start-probe: %s\n", failure.what());
        }
        done = true;
    };
    auto running = wrapper();
    if (!waitUntil([&] { return done; }))
        return std::nullopt;
    return value;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The preferences a sign-in with auto-login leaves behind, as saved by `prepare`.
bool restoreLogin(PreferenceStore &preferences, const QString &dir)
{
    const QByteArray token = readFile(dir + QStringLiteral("/token"));
    const QByteArray user = readFile(dir + QStringLiteral("/user.json"));
    if (token.isEmpty() || user.isEmpty())
        return false;
    preferences.setBoolean(Storage::autoLoginKey, true);
    preferences.setText(Storage::tokenKey, QString::fromUtf8(token));
    preferences.setText(Storage::userKey, QString::fromUtf8(user));
    return true;
}

QQuickItem *findVisible(QQuickItem *item, const std::function<bool(const QString &)> &named)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (named(item->objectName()))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findVisible(child, named))
            return found;
    }
    return nullptr;
}

QQuickItem *homeScreen(QQuickWindow *window)
{
    return findVisible(window->contentItem(),
                       [](const QString &name) { return name == u"homeScreen"; });
}

bool showsListRow(QQuickWindow *window)
{
    return findVisible(homeScreen(window),
                       [](const QString &name) { return name.startsWith(u"conversationRow_"); });
}

int prepare(const QString &apiUrl, const QString &wsUrl, const QString &dir)
{
    if (!QDir().mkpath(dir))
        return fail("cannot create the folder");
    Platform platform; // in-memory stores
    ApiClient api(apiUrl);
    const std::optional<LoginResult> login =
        finish(api.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password));
    if (!login)
        return fail("sign-in failed");
    // Written through Storage, so the files hold exactly what a real sign-in keeps.
    MemoryPreferenceStore saved;
    Storage storage(saved, platform.secureStore());
    storage.saveToken(login->token);
    storage.saveUser(login->user);
    if (!writeFile(dir + QStringLiteral("/token"), saved.text(Storage::tokenKey)->toUtf8()) ||
        !writeFile(dir + QStringLiteral("/user.json"), saved.text(Storage::userKey)->toUtf8()))
        return fail("cannot write the saved login");

    // One online run fills the history the way the window does.
    restoreLogin(platform.preferences(), dir);
    const QString historyDir = dir + QStringLiteral("/history");
    Application application(platform, AppSettings{apiUrl, wsUrl, historyDir});
    QQuickWindow *window = application.load();
    if (!window)
        return fail("the window did not load");
    window->resize(960, 720);
    window->show();
    MivoApp &root = application.root();
    // The list counts as kept once the first load from the server is over (it is saved then).
    const bool kept = waitUntil([&] {
        const Session *session = root.session();
        return session && session->history() && !root.session()->conversations().isLoading() &&
               !session->history()->conversations().isEmpty();
    });
    if (!kept)
        return fail("the list was not kept");
    std::printf("kept-conversations %lld\n",
                static_cast<long long>(root.session()->history()->conversations().size()));
    return 0;
}

int measure(QGuiApplication &app, const QString &apiUrl, const QString &wsUrl, const QString &dir,
            const QString &historyDir)
{
    Platform platform; // in-memory stores
    if (!restoreLogin(platform.preferences(), dir))
        return fail("no saved login: run prepare first");
    Application application(platform, AppSettings{apiUrl, wsUrl, historyDir});
    QQuickWindow *window = application.load();
    if (!window)
        return fail("the window did not load");
    window->resize(960, 720);

    // The item tree is read while the frame is synchronised (the GUI thread waits then, with the
    // threaded render loop too), so the frame reported is the one that carries the row, not a
    // later one. The time is taken when that frame has been swapped.
    std::atomic<qint64> homeMs{-1};
    std::atomic<qint64> listMs{-1};
    std::atomic<bool> homeInFrame{false};
    std::atomic<bool> listInFrame{false};
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            if (!homeInFrame && homeScreen(window))
                homeInFrame = true;
            if (!listInFrame && showsListRow(window))
                listInFrame = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (homeInFrame && homeMs < 0)
                homeMs = sinceMain.elapsed();
            if (!listInFrame || listMs >= 0)
                return;
            listMs = sinceMain.elapsed();
            // Printed at once, so the script can also time the frame from the process spawn.
            QMetaObject::invokeMethod(
                &app,
                [&] {
                    std::printf("home-frame-ms-since-main %lld\nlist-frame-ms-since-main %lld\n",
                                static_cast<long long>(homeMs.load()),
                                static_cast<long long>(listMs.load()));
                    std::fflush(stdout);
                    app.quit();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer::singleShot(TimeoutMs, &app, [&] { app.exit(1); });
    window->show();
    if (app.exec() != 0)
        return fail("no frame showed the list in time");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    sinceMain.start();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QString apiUrl = args.value(2);
    const QString wsUrl = args.value(3);
    const QString dir = args.value(4);
    if (mode == u"prepare" && args.size() == 5)
        return prepare(apiUrl, wsUrl, dir);
    if (mode == u"kept" && args.size() == 6)
        return measure(app, apiUrl, wsUrl, dir, args.value(5));
    if (mode == u"server" && args.size() == 5)
        return measure(app, apiUrl, wsUrl, dir, QString());
    std::fprintf(stderr,
                 "usage: %s prepare|server API_URL WS_URL DIR\n"
                 "       %s kept API_URL WS_URL DIR HISTORY_DIR\n",
                 argv[0], argv[0]);
    return 2;
}
