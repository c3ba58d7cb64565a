#pragma once

#include "storage/message_repository.h"

#include <QSqlDatabase>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// Stores new messages and reports each one only once it is on disk. A commit waits for the
// disk (fdatasync), which costs far more than the insert, so messages that arrive together
// share one transaction: a group opens with its first message, takes whatever else arrives
// before the event loop is next idle (or until the window has passed), and is then committed.
// Each message of a group is reported after the commit, in the order of the inserts, which is
// the stored order; when the commit fails, every message of the group is reported as not
// stored.
class MessageCommits
{
public:
    enum class Grouping
    {
        Together,
        // One transaction per message, reported at once: how the server worked before groups,
        // kept to measure them against.
        EachAlone
    };
    // The stored message, or nullopt when it was not stored.
    using Stored = std::function<void(const std::optional<MessageRecord> &)>;

    MessageCommits(QSqlDatabase db, MessageRepository &messages);
    MessageCommits(const MessageCommits &) = delete;
    MessageCommits &operator=(const MessageCommits &) = delete;

    void setGrouping(Grouping grouping) { m_grouping = grouping; }
    // How long a group stays open after its first message; zero: until the event loop has
    // handled what had already arrived.
    void setWindow(std::chrono::milliseconds window) { m_window.setInterval(window); }

    // `stored` is called exactly once, later (or at once when messages are committed alone);
    // a group still open when this object goes is dropped unanswered and unstored.
    void add(NewMessage message, Stored stored);

private:
    struct Pending
    {
        NewMessage message;
        Stored stored;
    };

    void commitGroup();
    // Inserts the group inside the open transaction; false when the transaction is lost.
    bool insertAll(const std::vector<Pending> &group,
                   std::vector<std::optional<MessageRecord>> *records);

    QSqlDatabase m_db;
    MessageRepository &m_messages;
    Grouping m_grouping = Grouping::Together;
    QTimer m_window;
    std::vector<Pending> m_group;
};
