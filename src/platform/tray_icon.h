#pragma once

#include <QObject>
#include <QString>

namespace mivo {

// The application's icon in the desktop's system tray, with a menu to open the window or quit.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the desktop has a tray to put the icon in.
    virtual bool isAvailable() const = 0;
    virtual void setVisible(bool visible) = 0;
    // The tooltip, and the number of unread messages drawn on the icon (0: none).
    virtual void setStatus(const QString &tooltip, int unread) = 0;
    // The menu's labels, in the interface language.
    virtual void setMenuTexts(const QString &open, const QString &quit) = 0;

Q_SIGNALS:
    // "Open" in the menu, or a click on the icon.
    void openRequested();
    void quitRequested();
};

// The stand-in where the desktop has no tray.
class NoTrayIcon final : public TrayIcon
{
public:
    bool isAvailable() const override { return false; }
    void setVisible(bool) override {}
    void setStatus(const QString &, int) override {}
    void setMenuTexts(const QString &, const QString &) override {}
};

} // namespace mivo
