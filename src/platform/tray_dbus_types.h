#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QImage;

namespace mivo {

// A picture as the tray protocol carries it: 32-bit ARGB pixels, most significant byte first.
struct TrayPixmap
{
    int width = 0;
    int height = 0;
    QByteArray argb;

    static TrayPixmap fromImage(const QImage &image);
};
using TrayPixmaps = QList<TrayPixmap>;

struct TrayToolTip
{
    QString iconName;
    TrayPixmaps icon;
    QString title;
    QString description;
};

// One entry of an exported menu with the entries under it, as the menu protocol lays it out.
struct MenuLayout
{
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

struct MenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

// The names of properties an entry no longer has.
struct MenuItemRemovedProperties
{
    int id = 0;
    QStringList names;
};
using MenuItemRemovedPropertiesList = QList<MenuItemRemovedProperties>;

// A click or hover the desktop reports on an entry.
struct MenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

// Once per process, before any object using these types is put on the bus.
void registerTrayDBusTypes();

QDBusArgument &operator<<(QDBusArgument &argument, const TrayPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, TrayPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const TrayToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, TrayToolTip &toolTip);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuLayout &layout);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuLayout &layout);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemRemovedProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemRemovedProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event);

} // namespace mivo

Q_DECLARE_METATYPE(mivo::TrayPixmap)
Q_DECLARE_METATYPE(mivo::TrayToolTip)
Q_DECLARE_METATYPE(mivo::MenuLayout)
Q_DECLARE_METATYPE(mivo::MenuItemProperties)
Q_DECLARE_METATYPE(mivo::MenuItemRemovedProperties)
Q_DECLARE_METATYPE(mivo::MenuEvent)
