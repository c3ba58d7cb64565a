#pragma once

#include "message.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <vector>

namespace mivo {

// What reached the open chat by other roads (the realtime channel, the answer to a send) while
// pages of its history were on their way. A page is the server's view at some moment of its
// request: it must neither take back a message that arrived meanwhile, nor bring back one
// deleted meanwhile, nor undo an edit.
class LiveChanges
{
public:
    // Starts watching for one request; the mark says where its watch began.
    qsizetype watch();
    // The request is done (or dropped); with none left the record is emptied.
    void unwatch();
    // Forgets everything, as a new opening does.
    void reset();

    void added(const QString &messageId);
    void removed(const QString &messageId);
    void edited(const QString &messageId, const QString &content, qint64 editedAt);

    // The page with what happened since `mark` laid over it.
    QList<Message> applyTo(const QList<Message> &page, qsizetype mark) const;
    // Messages that arrived since `mark`: a page may lack them without their being deleted.
    QSet<QString> addedSince(qsizetype mark) const;

private:
    struct Change
    {
        enum Kind
        {
            Added,
            Removed,
            Edited
        } kind;
        QString messageId;
        QString content;
        qint64 editedAt = 0;
    };
    void record(Change change);

    std::vector<Change> m_changes;
    int m_watchers = 0;
};

} // namespace mivo
