#include "storage/message_commits.h"

#include "logging.h"
#include "storage/sql_support.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

MessageCommits::MessageCommits(QSqlDatabase db, MessageRepository &messages)
    : m_db(std::move(db)), m_messages(messages)
{
    m_window.setSingleShot(true);
    m_window.setInterval(0);
    QObject::connect(&m_window, &QTimer::timeout, &m_window, [this] { commitGroup(); });
}

void MessageCommits::add(NewMessage message, Stored stored)
{
    if (m_grouping == Grouping::EachAlone) {
        stored(m_messages.insert(message));
        return;
    }
    m_group.push_back({std::move(message), std::move(stored)});
    if (!m_window.isActive())
        m_window.start();
}

void MessageCommits::commitGroup()
{
    // Taken out first: a report may lead to new messages, which then start a group of their own.
    const std::vector<Pending> group = std::exchange(m_group, {});
    std::vector<std::optional<MessageRecord>> records;
    records.reserve(group.size());
    bool committed = false;
    {
        SqlSupport::Transaction transaction(m_db);
        committed = transaction.isOpen() && insertAll(group, &records) && transaction.commit();
    }
    qCDebug(lcDevServer) << "committed" << group.size() << "messages together:" << committed;
    for (size_t i = 0; i < group.size(); ++i)
        group[i].stored(committed ? records[i] : std::nullopt);
}

bool MessageCommits::insertAll(const std::vector<Pending> &group,
                               std::vector<std::optional<MessageRecord>> *records)
{
    // Each insert inside a savepoint of its own, so one message that cannot be stored (its
    // conversation deleted a moment ago) costs only itself. An error that ends the whole
    // transaction (disk full, I/O) takes the savepoint with it; rolling back to it then fails
    // and the group is given up.
    QSqlQuery savepoint(m_db);
    const auto run = [&savepoint](const QString &sql) { return savepoint.exec(sql); };
    for (const Pending &pending : group) {
        if (!run(u"SAVEPOINT message"_s))
            return false;
        records->push_back(m_messages.insert(pending.message));
        if (!records->back() && !run(u"ROLLBACK TO message"_s))
            return false;
        if (!run(u"RELEASE message"_s))
            return false;
    }
    return true;
}
