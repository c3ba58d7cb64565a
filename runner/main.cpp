// The host program: opens the window, registers the native plug-ins and starts the application.
#include "application.h"
#include "application_icon.h"
#include "application_id.h"
#include "command_line.h"
#include "mivo_app.h"
#include "platform.h"
#include "plugin_registrant.h"
#include "single_instance.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRect>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {
// The window opens here on a first start, whatever size the content would prefer; later starts
// find it where it was left.
constexpr QRect initialFrame(160, 90, 960, 720);

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
} // namespace

int main(int argc, char *argv[])
{
    // Before any window system is opened, so that --help and --version work without a display.
    const mivo::CommandLine commandLine = mivo::CommandLine::check(argumentsOf(argc, argv));
    if (commandLine.action != mivo::CommandLine::Action::Run) {
        QTextStream(commandLine.action == mivo::CommandLine::Action::Fail ? stderr : stdout)
            << commandLine.text;
        return commandLine.exitCode();
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("mivo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Mivo IM"));
    QGuiApplication::setApplicationVersion(mivo::applicationVersion());
    QGuiApplication::setOrganizationName(QStringLiteral("mivo"));
    // Names the desktop entry: the Wayland app id, and how docks match the window to it.
    QGuiApplication::setDesktopFileName(mivo::applicationId());
    QGuiApplication::setQuitOnLastWindowClosed(true);

    // A second start shows the running window instead of opening another on the same account.
    mivo::SingleInstance instance(
        mivo::applicationId(), QDBusConnection::sessionBus(),
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    switch (instance.claim()) {
    case mivo::SingleInstance::Claim::First:
        break;
    case mivo::SingleInstance::Claim::HandedOver:
        return 0;
    case mivo::SingleInstance::Claim::Unanswered:
        QTextStream(stderr) << "mivo: another copy is running but does not answer\n";
        return 1;
    }

    mivo::Platform platform;
    QTextStream log(stderr);
    const auto plugins = mivo::runner::nativePlugins();
    mivo::registerPlugins(platform, plugins, log);

    mivo::Application application(
        platform,
        mivo::AppSettings::resolve(app.arguments(), QProcessEnvironment::systemEnvironment()));
    QObject::connect(&instance, &mivo::SingleInstance::activationRequested, &application.root(),
                     &mivo::MivoApp::windowRequested);
    QQuickWindow *window = application.load(initialFrame);
    if (!window)
        return 1;
    window->show();
    // Decoding the icon at all its sizes and handing them to the window system takes longer
    // than a tenth of the first screen; the desktop gets it just after that screen is drawn.
    // Window icons are drawn at 16 to 64 px, 128 in a window switcher; every size given stays
    // decoded for the life of the window, and the 256 and 512 px ones alone take 1.25 MiB.
    // Launchers take the large ones from the installed icon theme.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] { QGuiApplication::setWindowIcon(mivo::applicationIcon(128)); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    return app.exec();
}
