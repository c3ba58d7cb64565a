/*
 * Turns the values of the tray and menu protocols into D-Bus form and back. For each struct a pair
 * of stream operators writes and reads the same fields in the same order, and that order is the
 * type's D-Bus signature, so both must change together. registerTrayDBusTypes() makes the
 * operators known to Qt, which then calls them whenever such a value passes over the bus. Pictures
 * take one step before that: TrayPixmap::fromImage() lays their pixels out in the protocol's byte
 * order.
 */
#include "tray_dbus_types.h"

#include <QDBusMetaType>
#include <QImage>
#include <QtEndian>

namespace mivo {

// Rows are written one after another without padding, so a 22 by 22 image gives 22 * 22 * 4 = 1936
// bytes. A null image gives 0 by 0 and no bytes.
TrayPixmap TrayPixmap::fromImage(const QImage &image)
{
    // This format keeps colours unmultiplied by alpha and each pixel as one 32-bit number,
    // 0xAARRGGBB, which the copy below relies on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    TrayPixmap pixmap{argb.width(), argb.height(), {}};
    // Widened before multiplying, so the byte count is not computed in int.
    pixmap.argb.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(pixmap.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        // Taken anew for each row, since an image may pad its rows in memory. The swap below turns
        // 0x80FF0000 into the bytes 80 FF 00 00 on any machine.
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

// Repeated calls cost nothing: the static's initializer runs on the first call, and C++ makes
// calls from other threads wait for it.
void registerTrayDBusTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<TrayPixmap>();
        // Lists are registered beside their elements, because writing an array needs the element
        // type's signature even when the list is empty.
        qDBusRegisterMetaType<TrayPixmaps>();
        qDBusRegisterMetaType<TrayToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuItemRemovedProperties>();
        qDBusRegisterMetaType<MenuItemRemovedPropertiesList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEvents>();
        // The bus finds a method by the names of its parameters' types, which may be these.
        qRegisterMetaType<TrayPixmaps>("mivo::TrayPixmaps");
        qRegisterMetaType<MenuItemPropertiesList>("mivo::MenuItemPropertiesList");
        qRegisterMetaType<MenuItemRemovedPropertiesList>("mivo::MenuItemRemovedPropertiesList");
        // The string must match the type as the slot declares it, here in TrayMenu::EventGroup();
        // the alias alone would be known as a QList of MenuEvent.
        qRegisterMetaType<MenuEvents>("mivo::MenuEvents");
        return true;
    }();
    Q_UNUSED(registered);
}

// Signature (iiay): width, height, then the pixels as one byte array.
QDBusArgument &operator<<(QDBusArgument &argument, const TrayPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TrayPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

// Signature (sa(iiay)ss); the icon list goes through the TrayPixmap operator for each picture.
QDBusArgument &operator<<(QDBusArgument &argument, const TrayToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icon << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TrayToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icon >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

// The entries under an entry are variants, each holding an entry of the same shape.
QDBusArgument &operator<<(QDBusArgument &argument, const MenuLayout &layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // Variants keep the signature at (ia{sv}av) however deep the menu goes; a struct that held
    // itself directly would have no finite signature. The element type is named here so that an
    // entry without children still writes a valid empty array.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const MenuLayout &child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuLayout &layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // Children are appended below, so a layout that is read into twice must not keep the old ones.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuLayout entry;
        // Qt hands over a struct inside a variant as a still unread QDBusArgument. Reading it
        // calls this same operator again, one level down for each level of the menu.
        child.variant().value<QDBusArgument>() >> entry;
        layout.children.append(entry);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Signature (ia{sv}).
QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

// Signature (ias): names without values, since the properties are gone.
QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemRemovedProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemRemovedProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

// Signature (isvu); the data stays a variant, as its type may differ between events.
QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

} // namespace mivo
