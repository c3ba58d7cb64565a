/*
 * Builds the table that connects the Platform interface to its desktop implementations. Each entry
 * pairs a readable name with a function that creates one service and hands it to the Platform it
 * is given, so building the table creates none of these services. The recorder, player and camera
 * entries have one MediaLibrary in common.
 */
#include "plugin_registrant.h"

#include "desktop_color_scheme.h"
#include "failure_text.h"
#include "freedesktop_notifier.h"
#include "keychain_secure_store.h"
#include "lazy_media.h"
#include "quick_file_picker.h"
#include "settings_preference_store.h"
#include "system_services.h"
#include "system_tray_icon.h"

namespace mivo::runner {

std::vector<PluginRegistration> nativePlugins()
{
    // Sound and the camera share one media library, loaded when either is first used.
    const auto media = std::make_shared<MediaLibrary>(MediaLibrary::besideApplicationLibrary());
    return {
        {QStringLiteral("preference store"),
         [](Platform &platform) {
             // The unique_ptr hands ownership over, so nothing in this table keeps the service.
             platform.setPreferences(std::make_unique<SettingsPreferenceStore>());
         }},
        {QStringLiteral("secure credential store"),
         [](Platform &platform) {
             platform.setSecureStore(std::make_unique<KeychainSecureStore>());
         }},
        {QStringLiteral("URL opener"),
         [](Platform &platform) { platform.setUrlOpener(std::make_unique<DesktopUrlOpener>()); }},
        {QStringLiteral("clipboard"),
         [](Platform &platform) { platform.setClipboard(std::make_unique<SystemClipboard>()); }},
        {QStringLiteral("audio recorder"),
         [media](Platform &platform) {
             // The lambda holds its own shared_ptr copy, which keeps the library object alive
             // after nativePlugins() returns. The player and camera entries capture the same one;
             // a separate MediaLibrary in each would end the sharing.
             platform.setAudioRecorder(createLazyAudioRecorder(media));
         }},
        {QStringLiteral("audio player"),
         [media](Platform &platform) {
             platform.setAudioPlayers(createLazyAudioPlayerFactory(media));
         }},
        {QStringLiteral("file picker"),
         [](Platform &platform) { platform.setFilePicker(std::make_unique<QuickFilePicker>()); }},
        {QStringLiteral("colour scheme"),
         [](Platform &platform) { platform.setColorScheme(createDesktopColorScheme()); }},
        {QStringLiteral("desktop notifications"),
         [](Platform &platform) {
             // The label is passed as a function rather than a finished string, so the translation
             // is looked up when the notifier asks for it, not fixed at registration.
             platform.setNotifier(createFreedesktopNotifier(
                 [] { return translatedText(QStringLiteral("openWindow")); }));
         }},
        {QStringLiteral("system tray"),
         [](Platform &platform) {
             // This is the same shared session connection that main() gives to SingleInstance.
             platform.setTrayIcon(createSystemTrayIcon(QDBusConnection::sessionBus()));
         }},
        {QStringLiteral("camera"),
         [media](Platform &platform) { platform.setPhotoCamera(createLazyPhotoCamera(media)); }},
    };
}

} // namespace mivo::runner
