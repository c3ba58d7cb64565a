/*
 * Presents one tray icon as a D-Bus object. Its owner changes the picture and tooltip through the
 * setters, which signal the panel to read the matching property again. Clicks travel the other
 * way, as slot calls that end in activated(). SystemTrayIcon exports the scriptable contents, so a
 * slot or signal needs Q_SCRIPTABLE to be seen on the bus.
 */
#pragma once

#include "tray_dbus_types.h"

#include <QDBusObjectPath>
#include <QObject>

namespace mivo {

// The tray icon as desktop panels read it from the session bus ("org.kde.StatusNotifierItem"):
// a picture, a tooltip and a menu, and a click that comes back as activated().
class StatusNotifierItem final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconThemePath READ none CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menu CONSTANT)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QString IconName READ none CONSTANT)
    Q_PROPERTY(mivo::TrayPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none CONSTANT)
    Q_PROPERTY(mivo::TrayPixmaps OverlayIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionIconName READ none CONSTANT)
    Q_PROPERTY(mivo::TrayPixmaps AttentionIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionMovieName READ none CONSTANT)
    Q_PROPERTY(mivo::TrayToolTip ToolTip READ toolTip)

public:
    // SystemTrayIcon registers the menu object under this same path; if the two differed, the
    // panel would find no menu.
    static inline const QString menuPath = QStringLiteral("/MenuBar");

    StatusNotifierItem(QString id, QString title, QObject *parent = nullptr);

    void setIcon(const TrayPixmaps &icon);
    void setToolTip(const QString &text);

    QString category() const { return QStringLiteral("Communications"); }
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QDBusObjectPath menu() const { return QDBusObjectPath(menuPath); }
    // False tells the panel that a plain click should call Activate, not open the menu.
    bool itemIsMenu() const { return false; }
    // Serves the icon name properties: the picture travels as pixels in IconPixmap, so there is no
    // theme name to give.
    QString none() const { return {}; }
    TrayPixmaps iconPixmap() const { return m_icon; }
    TrayPixmaps noPixmaps() const { return {}; }
    // Only the third field carries text; the others go out empty.
    TrayToolTip toolTip() const { return {{}, {}, m_toolTip, {}}; }

public Q_SLOTS:
    // The menu is the panel's to show, from the menu object.
    Q_SCRIPTABLE void ContextMenu(int, int) {}
    Q_SCRIPTABLE void Activate(int, int) { Q_EMIT activated(); }
    Q_SCRIPTABLE void SecondaryActivate(int, int) { Q_EMIT activated(); }
    Q_SCRIPTABLE void Scroll(int, const QString &) {}

Q_SIGNALS:
    // This class emits only NewIcon and NewToolTip, as the properties behind the other signals are
    // constant.
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString &status);

    // Not on the bus: the icon was clicked.
    void activated();

private:
    QString m_id;
    QString m_title;
    QString m_toolTip;
    TrayPixmaps m_icon;
};

} // namespace mivo
