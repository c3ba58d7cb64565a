#pragma once

#include <QAbstractItemModel>
#include <QMetaObject>
#include <QObject>
#include <QQmlEngine>

namespace mivo {

// Whether the chat list stays at its newest end as messages arrive. New messages come in at
// row 0, drawn at the bottom, and the view keeps its distance from that end: a view a few
// pixels short of it (scrolled back down by hand) would leave the newest message cut at the
// edge. When the end was in sight before they came, the list is asked to go all the way there;
// someone reading older messages is left where they are, and older pages arriving at the other
// end move nothing.
class NewestEndFollower : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat screen")
    // How far the view stands from the newest end, in pixels; the list keeps it up to date.
    Q_PROPERTY(qreal distance READ distance WRITE setDistance NOTIFY distanceChanged)

public:
    // Closer than this, the newest end counts as in sight.
    static constexpr qreal inSight = 48;

    using QObject::QObject;

    qreal distance() const { return m_distance; }
    void setDistance(qreal distance);
    // Follows the rows inserted into `model` (none when null), instead of any model before.
    void watch(const QAbstractItemModel *model);

Q_SIGNALS:
    void distanceChanged();
    // Rows came in at the newest end while it was in sight: the list scrolls all the way there.
    void showNewestRequested();

private:
    void aboutToInsert(int first);
    void inserted();

    const QAbstractItemModel *m_model = nullptr;
    QMetaObject::Connection m_aboutToInsert;
    QMetaObject::Connection m_inserted;
    qreal m_distance = 0;
    // Decided as the rows are announced, while the view still stands where it stood.
    bool m_follows = false;
};

} // namespace mivo
