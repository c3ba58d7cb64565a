#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace mivo {

class HistoryStore;

// The unsent text left in each conversation's composer: kept when another chat opens, shown in
// the list, and kept with the local history so a restart does not lose it.
class Drafts : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Where the drafts are kept between runs; they are read from it at once.
    void setHistory(HistoryStore *history);

    QString draft(const QString &conversationId) const { return m_drafts.value(conversationId); }
    // Text of nothing but spaces leaves no draft.
    void setDraft(const QString &conversationId, const QString &text);

Q_SIGNALS:
    void draftChanged(const QString &conversationId);

private:
    QHash<QString, QString> m_drafts;
    HistoryStore *m_history = nullptr;
};

} // namespace mivo
