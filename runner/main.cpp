// The host program: opens the window, registers the native plug-ins and starts the application.
#include "application.h"
#include "platform.h"
#include "plugin_registrant.h"

#include <QApplication>
#include <QNetworkInformation>
#include <QQuickWindow>
#include <QRect>
#include <QTextStream>

#include <cstdio>

namespace {
// The window opens here on a first start, whatever size the content would prefer; later starts
// find it where it was left.
constexpr QRect initialFrame(160, 90, 960, 720);
} // namespace

int main(int argc, char *argv[])
{
    // A QApplication rather than the plain GUI one: the tray icon's menu is a widget.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("mivo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Mivo IM"));
    QGuiApplication::setOrganizationName(QStringLiteral("mivo"));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    // Tells a signed-in session when the network comes back, so a connection that died with it
    // is replaced at once. Without a backend for this system, reconnection still follows its
    // own schedule.
    if (!QNetworkInformation::loadDefaultBackend())
        QTextStream(stderr) << "No network reachability backend; reconnecting on schedule\n";

    mivo::Platform platform;
    QTextStream log(stderr);
    const auto plugins = mivo::runner::nativePlugins();
    mivo::registerPlugins(platform, plugins, log);

    mivo::Application application(
        platform, mivo::AppSettings::resolve(app.arguments(), QProcessEnvironment::systemEnvironment()));
    QQuickWindow *window = application.load(initialFrame);
    if (!window)
        return 1;
    window->show();
    return app.exec();
}
