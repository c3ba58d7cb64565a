#pragma once

#include "audio_player.h"
#include "audio_recorder.h"
#include "desktop_notifier.h"
#include "file_picker.h"
#include "photo_camera.h"
#include "preference_store.h"
#include "secure_store.h"
#include "system_color_scheme.h"
#include "system_services.h"
#include "tray_icon.h"

#include <QString>

#include <functional>
#include <memory>
#include <span>

class QTextStream;

namespace mivo {

// The platform facilities the application calls. The host registers the real ones at start;
// a facility whose registration failed is served by a stand-in that does nothing lasting.
class Platform
{
public:
    Platform();
    ~Platform();
    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;

    void setPreferences(std::unique_ptr<PreferenceStore> store);
    void setSecureStore(std::unique_ptr<SecureStore> store);
    void setUrlOpener(std::unique_ptr<UrlOpener> opener);
    void setClipboard(std::unique_ptr<Clipboard> clipboard);
    void setAudioRecorder(std::unique_ptr<AudioRecorder> recorder);
    void setAudioPlayers(std::unique_ptr<AudioPlayerFactory> players);
    void setFilePicker(std::unique_ptr<FilePicker> picker);
    void setPhotoCamera(std::unique_ptr<PhotoCamera> camera);
    void setColorScheme(std::unique_ptr<SystemColorScheme> scheme);
    void setNotifier(std::unique_ptr<DesktopNotifier> notifier);
    void setTrayIcon(std::unique_ptr<TrayIcon> tray);

    PreferenceStore &preferences() const { return *m_preferences; }
    SecureStore &secureStore() const { return *m_secureStore; }
    UrlOpener &urlOpener() const { return *m_urlOpener; }
    Clipboard &clipboard() const { return *m_clipboard; }
    AudioRecorder &audioRecorder() const { return *m_audioRecorder; }
    AudioPlayerFactory &audioPlayers() const { return *m_audioPlayers; }
    FilePicker &filePicker() const { return *m_filePicker; }
    PhotoCamera &photoCamera() const { return *m_photoCamera; }
    SystemColorScheme &colorScheme() const { return *m_colorScheme; }
    DesktopNotifier &notifier() const { return *m_notifier; }
    TrayIcon &trayIcon() const { return *m_trayIcon; }

private:
    std::unique_ptr<PreferenceStore> m_preferences;
    std::unique_ptr<SecureStore> m_secureStore;
    std::unique_ptr<UrlOpener> m_urlOpener;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<AudioRecorder> m_audioRecorder;
    std::unique_ptr<AudioPlayerFactory> m_audioPlayers;
    std::unique_ptr<FilePicker> m_filePicker;
    std::unique_ptr<PhotoCamera> m_photoCamera;
    std::unique_ptr<SystemColorScheme> m_colorScheme;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<TrayIcon> m_trayIcon;
};

// One platform plug-in: its name as reported on failure, and how it installs itself.
struct PluginRegistration
{
    QString name;
    std::function<void(Platform &)> install;
};

// Installs the plug-ins in the order given, each in its own guard: a plug-in that throws is
// reported with exactly one line naming it and the error, and the rest are still installed.
// Returns the number of plug-ins that failed.
int registerPlugins(Platform &platform, std::span<const PluginRegistration> plugins,
                    QTextStream &log);

} // namespace mivo
