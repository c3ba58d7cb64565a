#pragma once

#include "tray_dbus_types.h"

#include <QDBusContext>
#include <QObject>

namespace mivo {

// A flat menu the desktop's panel draws for the tray icon, exported on the session bus in the
// menu protocol that panels read ("com.canonical.dbusmenu"). Entry ids are 1, 2, ... in order;
// 0 is the menu itself.
class TrayMenu final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version CONSTANT)
    Q_PROPERTY(QString TextDirection READ textDirection CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath CONSTANT)

public:
    // An entry with no label is a separator.
    struct Entry
    {
        QString label;
    };

    explicit TrayMenu(QObject *parent = nullptr);

    void setEntries(const QList<Entry> &entries);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                mivo::MenuLayout &layout);
    Q_SCRIPTABLE mivo::MenuItemPropertiesList GetGroupProperties(const QList<int> &ids,
                                                                 const QStringList &propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString &name);
    Q_SCRIPTABLE void Event(int id, const QString &eventId, const QDBusVariant &data,
                            uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const mivo::MenuEvents &events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

Q_SIGNALS:
    Q_SCRIPTABLE void ItemsPropertiesUpdated(const mivo::MenuItemPropertiesList &updatedProps,
                                             const mivo::MenuItemRemovedPropertiesList &removed);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

    // Not on the bus: the entry at `index` of the list given to setEntries() was clicked.
    void entryClicked(int index);

private:
    bool exists(int id) const { return id >= 0 && id <= m_entries.size(); }
    QVariantMap propertiesOf(int id, const QStringList &names) const;
    MenuLayout layoutOf(int id, int depth, const QStringList &names) const;
    void reportUnknown(int id);
    void dispatch(int id, const QString &eventId);

    QList<Entry> m_entries;
    uint m_revision = 1;
};

} // namespace mivo
