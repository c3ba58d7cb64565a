#pragma once

#include "contact.h"
#include "conversation.h"
#include "session.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <variant>

namespace mivo {

// One place the switcher can go: a conversation of the list, or a contact to start a chat with.
struct SwitcherTarget
{
    std::variant<ConversationPtr, Contact> target;

    bool isContact() const { return std::holds_alternative<Contact>(target); }
    QString title() const;
    QString avatarUrl() const;
    // A chat's last message as its row in the list draws it; nothing for a contact.
    QString preview() const;
};

// Ctrl+K: type a few letters of a chat or a person, move with the arrows, Return to go there.
// Conversations come first, most recent first; then contacts without a direct chat yet.
class QuickSwitcherViewModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY queryChanged)

public:
    enum Role
    {
        TitleRole = Qt::UserRole + 1,
        AvatarUrlRole,
        IsContactRole,
        PreviewRole,
    };
    static constexpr int shownAtMost = 12;

    using QAbstractListModel::QAbstractListModel;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);

    // What matches `query` (all conversations, most recent first, when it is blank).
    static QList<SwitcherTarget> matching(const std::vector<ConversationPtr> &conversations,
                                          const QList<Contact> &contacts, const QString &query);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Arrow keys: the selection moves and stops at either end.
    Q_INVOKABLE void moveSelection(int step);
    // Opens the row (the selected one by default) and asks the switcher to close; false, and
    // the switcher stays, when there is nothing to open.
    Q_INVOKABLE bool activate(int row = -1);
    // The switcher opens afresh: blank query, first row selected.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void sessionChanged();
    void queryChanged();
    void currentIndexChanged();
    void noticeRequested(const QString &text);
    // A row was opened: the switcher has done its job.
    void closeRequested();

private:
    void rebuild();
    QCoro::Task<> startChatWith(Contact contact);

    QPointer<Session> m_session;
    QString m_query;
    QList<SwitcherTarget> m_rows;
    int m_currentIndex = 0;
};

} // namespace mivo
