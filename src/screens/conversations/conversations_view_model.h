#pragma once

#include "conversation_list_model.h"
#include "message_search_model.h"
#include "session.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace mivo {

// The conversations tab: the list store's rows, pull-to-refresh, leaving, opening a chat.
class ConversationsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(mivo::ConversationListModel *model READ model NOTIFY sessionChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // A search over the messages kept on this device; while it is not blank the tab shows its
    // results instead of the list.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    Q_PROPERTY(mivo::MessageSearchModel *searchResults READ searchResults CONSTANT)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)

public:
    explicit ConversationsViewModel(QObject *parent = nullptr);

    Session *session() const { return m_session; }
    void setSession(Session *session);

    ConversationListModel *model() const;
    bool isLoading() const;
    bool isEmpty() const;
    bool refreshing() const { return m_refreshing; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    MessageSearchModel *searchResults() { return &m_searchResults; }
    bool searching() const { return !m_searchText.trimmed().isEmpty(); }
    // Opens the chat of a search result at that message.
    Q_INVOKABLE void openResult(int row);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void open(const QString &conversationId);
    // After the user confirmed: leaves on the server; a failure is dropped silently.
    Q_INVOKABLE void leave(const QString &conversationId);

    // An unread count as its badge shows it: empty for none, "99+" past 99.
    Q_INVOKABLE static QString badgeText(int unreadCount);
    // The short time of a row: HH:mm within 24 hours, the "yesterday" text within 48, the
    // English weekday within a week (or when the clock says the future), else MM/dd.
    Q_INVOKABLE QString formatTime(const QVariant &millisecondsSinceEpoch,
                                   const QString &language) const;
    static QString formatTime(qint64 millisecondsSinceEpoch, const QDateTime &now,
                              const QString &yesterday);

Q_SIGNALS:
    void changed();
    void refreshingChanged();
    void sessionChanged();
    void searchChanged();

private:
    QCoro::Task<> leaveQuietly(QPointer<Session> session, QString conversationId);
    void onStoreChanged();

    void runSearch();
    QString titleOf(const QString &conversationId) const;

    QPointer<Session> m_session;
    bool m_refreshing = false;
    QString m_searchText;
    MessageSearchModel m_searchResults;
};

} // namespace mivo
