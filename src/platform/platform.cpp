#include "platform.h"

#include "memory_preference_store.h"

#include <QTextStream>

#include <exception>

namespace mivo {

// The accessors dereference their pointers without a check, so no slot may ever be empty.
Platform::Platform()
    : m_preferences(std::make_unique<MemoryPreferenceStore>()),
      m_secureStore(std::make_unique<UnavailableSecureStore>()),
      m_urlOpener(std::make_unique<UnavailableUrlOpener>()),
      m_clipboard(std::make_unique<MemoryClipboard>()),
      m_audioRecorder(std::make_unique<UnavailableAudioRecorder>()),
      m_audioPlayers(std::make_unique<SilentAudioPlayerFactory>()),
      m_filePicker(std::make_unique<UnavailableFilePicker>()),
      m_photoCamera(std::make_unique<UnavailablePhotoCamera>()),
      m_colorScheme(std::make_unique<SilentColorScheme>()),
      m_notifier(std::make_unique<SilentNotifier>()), m_trayIcon(std::make_unique<NoTrayIcon>())
{
}

// The facilities go in reverse order of declaration: the tray icon first, the preferences last.
Platform::~Platform() = default;

void Platform::setPreferences(std::unique_ptr<PreferenceStore> store)
{
    // Null is ignored and the current store stays, as in the other setters. A replacement destroys
    // the previous object, so a reference taken earlier from preferences() must not be used
    // afterwards.
    if (store)
        m_preferences = std::move(store);
}

void Platform::setColorScheme(std::unique_ptr<SystemColorScheme> scheme)
{
    if (scheme)
        m_colorScheme = std::move(scheme);
}

void Platform::setNotifier(std::unique_ptr<DesktopNotifier> notifier)
{
    if (notifier)
        m_notifier = std::move(notifier);
}

void Platform::setTrayIcon(std::unique_ptr<TrayIcon> tray)
{
    if (tray)
        m_trayIcon = std::move(tray);
}

void Platform::setSecureStore(std::unique_ptr<SecureStore> store)
{
    if (store)
        m_secureStore = std::move(store);
}

void Platform::setUrlOpener(std::unique_ptr<UrlOpener> opener)
{
    if (opener)
        m_urlOpener = std::move(opener);
}

void Platform::setClipboard(std::unique_ptr<Clipboard> clipboard)
{
    if (clipboard)
        m_clipboard = std::move(clipboard);
}

void Platform::setAudioRecorder(std::unique_ptr<AudioRecorder> recorder)
{
    if (recorder)
        m_audioRecorder = std::move(recorder);
}

void Platform::setAudioPlayers(std::unique_ptr<AudioPlayerFactory> players)
{
    if (players)
        m_audioPlayers = std::move(players);
}

void Platform::setFilePicker(std::unique_ptr<FilePicker> picker)
{
    if (picker)
        m_filePicker = std::move(picker);
}

void Platform::setPhotoCamera(std::unique_ptr<PhotoCamera> camera)
{
    if (camera)
        m_photoCamera = std::move(camera);
}

int registerPlugins(Platform &platform, std::span<const PluginRegistration> plugins,
                    QTextStream &log)
{
    int failures = 0;
    for (const PluginRegistration &plugin : plugins) {
        QString error;
        try {
            plugin.install(platform);
            // Reached only when the installer returned normally; it skips the failure count and
            // the log line.
            continue;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            // Catches what does not derive from std::exception, which would otherwise end the loop
            // before the remaining plug-ins.
            error = QStringLiteral("unknown error");
        }
        // What the plug-in had set before it threw stays registered.
        ++failures;
        log << "Error registering plugin " << plugin.name << ": " << error << Qt::endl;
    }
    return failures;
}

} // namespace mivo
