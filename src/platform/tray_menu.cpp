/*
 * Serves a flat list of entries to the panel as a D-Bus menu and turns the panel's clicks into a
 * signal. setEntries() replaces the list and announces a new revision, after which the panel can
 * fetch the entries with GetLayout(). Clicks arrive through Event() or EventGroup(), and
 * dispatch() passes them on as entryClicked(). Bus ids are one higher than list positions, and an
 * id from outside must pass exists() before propertiesOf(), layoutOf() or dispatch() use it as an
 * index.
 */
#include "tray_menu.h"

#include <QGuiApplication>

namespace mivo {

namespace {

// In the protocol's labels an underscore marks the access key; a real one is doubled.
QString escapedLabel(QString label)
{
    return label.replace(u'_', QStringLiteral("__"));
}

// Keeps the properties the caller named; an empty list of names means no filter. Names the entry
// lacks are ignored.
QVariantMap only(QVariantMap properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    // Erasing returns the following iterator, so both branches move on by one.
    for (auto it = properties.begin(); it != properties.end();)
        it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
    return properties;
}

} // namespace

TrayMenu::TrayMenu(QObject *parent) : QObject(parent)
{
    registerTrayDBusTypes();
}

void TrayMenu::setEntries(const QList<Entry> &entries)
{
    m_entries = entries;
    // The revision starts at 1, so the first call announces 2, the number GetLayout() then
    // returns. The 0 says that the whole menu changed.
    Q_EMIT LayoutUpdated(++m_revision, 0);
}

QString TrayMenu::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

QVariantMap TrayMenu::propertiesOf(int id, const QStringList &names) const
{
    // The menu itself has no Entry; this property tells the panel that it has children.
    if (id == 0)
        return only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
    // Id 1 is position 0. The id must exist, as at() does not accept a position outside the list.
    const Entry &entry = m_entries.at(id - 1);
    if (entry.label.isEmpty())
        return only({{QStringLiteral("type"), QStringLiteral("separator")}}, names);
    return only({{QStringLiteral("label"), escapedLabel(entry.label)},
                 {QStringLiteral("enabled"), true},
                 {QStringLiteral("visible"), true}},
                names);
}

// Depth 0 gives the entry alone, 1 its direct children, and a negative depth sets no limit. With
// three entries, id 0 and depth -1 give the children 1, 2 and 3.
MenuLayout TrayMenu::layoutOf(int id, int depth, const QStringList &names) const
{
    MenuLayout layout{id, propertiesOf(id, names), {}};
    // Entries have nothing under them; only the menu itself has, unless the depth stops there.
    if (id == 0 && depth != 0) {
        for (int child = 1; child <= m_entries.size(); ++child)
            layout.children.append(layoutOf(child, depth - 1, names));
    }
    return layout;
}

// A direct call from C++ has no bus message to answer. For a bus call the error takes the place of
// the slot's own return value.
void TrayMenu::reportUnknown(int id)
{
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu entry %1").arg(id));
}

void TrayMenu::dispatch(int id, const QString &eventId)
{
    // Hovers, openings and closings change nothing here.
    if (id > 0 && eventId == u"clicked" && !m_entries.at(id - 1).label.isEmpty())
        Q_EMIT entryClicked(id - 1);
}

uint TrayMenu::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                         MenuLayout &layout)
{
    if (!exists(parentId))
        reportUnknown(parentId);
    else
        layout = layoutOf(parentId, recursionDepth, propertyNames);
    return m_revision;
}

// Unknown ids are left out of the answer instead of failing the whole call.
MenuItemPropertiesList TrayMenu::GetGroupProperties(const QList<int> &ids,
                                                    const QStringList &propertyNames)
{
    MenuItemPropertiesList items;
    for (int id : ids) {
        if (exists(id))
            items.append({id, propertiesOf(id, propertyNames)});
    }
    return items;
}

QDBusVariant TrayMenu::GetProperty(int id, const QString &name)
{
    if (!exists(id)) {
        reportUnknown(id);
        return {};
    }
    return QDBusVariant(propertiesOf(id, {name}).value(name));
}

void TrayMenu::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    if (!exists(id)) {
        reportUnknown(id);
        return;
    }
    dispatch(id, eventId);
}

// One unknown id does not stop the others: known ones are dispatched in order, and the unknown ids
// are returned, repeated if they came repeatedly.
QList<int> TrayMenu::EventGroup(const MenuEvents &events)
{
    QList<int> unknown;
    for (const MenuEvent &event : events) {
        if (!exists(event.id))
            unknown.append(event.id);
        else
            dispatch(event.id, event.eventId);
    }
    return unknown;
}

bool TrayMenu::AboutToShow(int)
{
    // The layout is always current; the panel never has to ask again.
    return false;
}

// Unknown ids go to the second output; the returned list, of menus needing an update, is empty
// because the layout is current.
QList<int> TrayMenu::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    for (int id : ids) {
        if (!exists(id))
            idErrors.append(id);
    }
    return {};
}

} // namespace mivo
