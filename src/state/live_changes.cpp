#include "live_changes.h"

namespace mivo {

qsizetype LiveChanges::watch()
{
    ++m_watchers;
    return qsizetype(m_changes.size());
}

void LiveChanges::unwatch()
{
    if (m_watchers > 0 && --m_watchers == 0)
        m_changes.clear();
}

void LiveChanges::reset()
{
    m_changes.clear();
    m_watchers = 0;
}

void LiveChanges::record(Change change)
{
    // Nothing on its way: nothing to protect, and nothing to hold on to.
    if (m_watchers > 0)
        m_changes.push_back(std::move(change));
}

void LiveChanges::added(const QString &messageId)
{
    record({Change::Added, messageId, {}, 0});
}

void LiveChanges::removed(const QString &messageId)
{
    record({Change::Removed, messageId, {}, 0});
}

void LiveChanges::edited(const QString &messageId, const QString &content, qint64 editedAt)
{
    record({Change::Edited, messageId, content, editedAt});
}

QList<Message> LiveChanges::applyTo(const QList<Message> &page, qsizetype mark) const
{
    if (mark >= qsizetype(m_changes.size()))
        return page;
    QSet<QString> removed;
    QHash<QString, const Change *> edits;
    for (auto it = m_changes.begin() + mark; it != m_changes.end(); ++it) {
        if (it->kind == Change::Removed)
            removed.insert(it->messageId);
        else if (it->kind == Change::Edited)
            edits.insert(it->messageId, &*it);
    }
    QList<Message> result;
    result.reserve(page.size());
    for (const Message &message : page) {
        if (removed.contains(message.id))
            continue;
        const Change *edit = edits.value(message.id);
        result.append(edit ? message.copyWith(edit->content, edit->editedAt) : message);
    }
    return result;
}

QSet<QString> LiveChanges::addedSince(qsizetype mark) const
{
    QSet<QString> added;
    for (auto it = m_changes.begin() + std::min(mark, qsizetype(m_changes.size()));
         it != m_changes.end(); ++it) {
        if (it->kind == Change::Added)
            added.insert(it->messageId);
    }
    return added;
}

} // namespace mivo
