#include "application.h"

#include "client_log.h"
#include "mivo_app.h"
#include "platform.h"
#include "window_front.h"

#include <QFontDatabase>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QResource>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mivo {

namespace {

// Loading the screens and compiling their shaders leaves much of the heap free but still held
// by the allocator, in the pools of the threads that did the work; it goes back to the system.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The icon font as it lies in the library, uncompressed: read in place rather than copied to
// the heap, where it would take a third of a megabyte for the life of the program.
QByteArray iconFontData()
{
    const QResource font(QStringLiteral(":/Mivo/components/fonts/MaterialIcons-Regular.ttf"));
    if (font.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()),
                                       qsizetype(font.size()));
    return font.uncompressedData();
}

} // namespace

Application::Application(Platform &platform, AppSettings settings)
    : m_root(std::make_unique<MivoApp>(platform, std::move(settings))),
      m_placement(platform.preferences())
{
    // The style can be chosen once per process, before the first control is loaded.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // Icons are drawn from this font by name; without it they show as their names.
        if (QFontDatabase::addApplicationFontFromData(iconFontData()) < 0)
            qCWarning(lcClient) << "the icon font could not be loaded";
        return true;
    }();
    Q_UNUSED(styled);
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    // Every qsTr binding is looked up again, so open screens switch language at once.
    QObject::connect(m_root.get(), &MivoApp::languageChanged, &m_engine, &QQmlEngine::retranslate);
}

Application::~Application()
{
    m_placement.flush();
    // Views go before the stores they show.
    const auto roots = m_engine.rootObjects();
    for (QObject *object : roots)
        delete object;
}

QQuickWindow *Application::load(std::optional<QRect> firstFrame)
{
    m_engine.load(QUrl(QStringLiteral("qrc:/Mivo/app/Main.qml")));
    const auto roots = m_engine.rootObjects();
    QQuickWindow *window =
        roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
    if (window) {
        m_placement.attach(*window, firstFrame);
        QObject::connect(m_root.get(), &MivoApp::windowRequested, window,
                         [window] { bringToFront(*window); });
        // The first screen is drawn before the rest of the desktop integration starts. The
        // signal comes from the render thread; the services start on this one.
        QObject::connect(window, &QQuickWindow::frameSwapped, m_root.get(),
                         &MivoApp::startDesktopServices,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        QObject::connect(window, &QQuickWindow::frameSwapped, m_root.get(), &releaseFreedMemory,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return window;
}

} // namespace mivo
