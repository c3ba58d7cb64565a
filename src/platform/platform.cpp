#include "platform.h"

#include "memory_preference_store.h"

#include <QTextStream>

#include <exception>

namespace mivo {

Platform::Platform()
    : m_preferences(std::make_unique<MemoryPreferenceStore>()),
      m_secureStore(std::make_unique<UnavailableSecureStore>()),
      m_urlOpener(std::make_unique<UnavailableUrlOpener>()),
      m_clipboard(std::make_unique<MemoryClipboard>())
{
}

Platform::~Platform() = default;

void Platform::setPreferences(std::unique_ptr<PreferenceStore> store)
{
    if (store)
        m_preferences = std::move(store);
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

int registerPlugins(Platform &platform, std::span<const PluginRegistration> plugins,
                    QTextStream &log)
{
    int failures = 0;
    for (const PluginRegistration &plugin : plugins) {
        QString error;
        try {
            plugin.install(platform);
            continue;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        ++failures;
        log << "Error registering plugin " << plugin.name << ": " << error << Qt::endl;
    }
    return failures;
}

} // namespace mivo
