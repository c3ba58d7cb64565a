// Starts the application as the runner does (preferences and keychain of a first start), and
// reports when the first frame showing the login screen was drawn and how much memory the
// process holds then and after a few idle seconds. Driven by bench/startup.sh.
#include "application.h"
#include "fixture_server.h"
#include "platform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

bool showsLogin(QQuickItem *item)
{
    if (item->objectName() == u"loginScreen" && item->isVisible())
        return true;
    for (QQuickItem *child : item->childItems()) {
        if (showsLogin(child))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication app(argc, argv);
    const int idleSeconds = app.arguments().value(1, QStringLiteral("3")).toInt();

    mivo::Platform platform; // in-memory stores: a first start with nothing saved
    mivo::Application application(platform, {mivo::test::FixtureServer::closedUrl(),
                                             QStringLiteral("ws://127.0.0.1:1"), QString()});
    QQuickWindow *window = application.load();
    if (!window)
        return 1;
    window->resize(960, 720);

    bool reported = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (reported || !showsLogin(window->contentItem()))
            return;
        reported = true;
        std::printf("first-frame-ms-since-main %lld\nrss-first-frame-kib %ld\n",
                    static_cast<long long>(sinceMain.elapsed()), residentKiB());
        std::fflush(stdout);
        QTimer::singleShot(idleSeconds * 1000, &app, [&] {
            std::printf("rss-idle-kib %ld\n", residentKiB());
            std::fflush(stdout);
            app.quit();
        });
    });
    window->show();
    return app.exec();
}
