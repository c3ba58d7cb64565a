/*
 * Decides, for rows being inserted, whether the list should scroll to its newest end. The decision
 * is taken before the insertion and acted on after it, since the new rows can change the distance.
 */
#include "newest_end_follower.h"

namespace mivo {

void NewestEndFollower::setDistance(qreal distance)
{
    if (distance == m_distance)
        return;
    m_distance = distance;
    Q_EMIT distanceChanged();
}

void NewestEndFollower::watch(const QAbstractItemModel *model)
{
    disconnect(m_aboutToInsert);
    disconnect(m_inserted);
    m_model = model;
    // A decision pending from the previous model must not carry over.
    m_follows = false;
    if (!model)
        return;
    m_aboutToInsert =
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex &, int first, int) { aboutToInsert(first); });
    m_inserted = connect(model, &QAbstractItemModel::rowsInserted, this, [this] { inserted(); });
}

// At a distance of 47 an insert at row 0 of a filled list is followed; at 48 it is not.
void NewestEndFollower::aboutToInsert(int first)
{
    // The first page of an empty list is placed by the list itself.
    m_follows = first == 0 && m_model->rowCount() > 0 && m_distance < inSight;
}

void NewestEndFollower::inserted()
{
    if (!m_follows)
        return;
    m_follows = false;
    Q_EMIT showNewestRequested();
}

} // namespace mivo
