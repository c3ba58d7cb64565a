#pragma once

#include "preference_store.h"
#include "tray_icon.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

namespace mivo {

// The icon in the system tray and the choice to keep running there when the window closes.
// The choice is kept in the preferences and is off at first: closing the window quits, as it
// always did. It only takes effect where the desktop has a tray, since a hidden window with
// no icon to bring it back would leave the user no way in.
class TrayState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application root")
    Q_PROPERTY(bool keepInTray READ keepInTray WRITE setKeepInTray NOTIFY changed)
    // Whether the desktop has a tray; without one the choice is not offered. Known once the
    // icon has been shown.
    Q_PROPERTY(bool available READ available NOTIFY changed)
    // Closing the window hides it instead, and the application goes on in the tray.
    Q_PROPERTY(bool keepsRunningOnClose READ keepsRunningOnClose NOTIFY changed)

public:
    static inline const QString key = QStringLiteral("mivo_keep_in_tray");

    TrayState(PreferenceStore &preferences, TrayIcon &tray, QObject *parent = nullptr);

    // Puts the icon in the tray, where the desktop has one. Asking the desktop and building
    // the icon takes a while, so the window is drawn first.
    void showIcon();

    bool keepInTray() const { return m_keep; }
    void setKeepInTray(bool keep);
    bool available() const { return m_available; }
    bool keepsRunningOnClose() const { return m_keep && m_available && !m_quitting; }
    // Ends the application. Quitting closes the window first and stops if it refuses, so from
    // here on closing is let through.
    void quit();

    // What the icon shows: the tooltip, and the unread total on the icon.
    void showStatus(const QString &tooltip, int unread);
    // The menu's labels, again after the interface language changed.
    void retranslate();

Q_SIGNALS:
    void changed();
    // "Open" in the tray's menu, or a click on the icon.
    void windowRequested();

private:
    PreferenceStore &m_preferences;
    QPointer<TrayIcon> m_tray;
    bool m_available = false;
    bool m_keep = false;
    bool m_quitting = false;
};

} // namespace mivo
