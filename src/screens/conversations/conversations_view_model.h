#pragma once

#include "conversation_list_model.h"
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

public:
    using QObject::QObject;

    Session *session() const { return m_session; }
    void setSession(Session *session);

    ConversationListModel *model() const;
    bool isLoading() const;
    bool isEmpty() const;
    bool refreshing() const { return m_refreshing; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void open(const QString &conversationId);
    // After the user confirmed: leaves on the server; a failure is dropped silently.
    Q_INVOKABLE void leave(const QString &conversationId);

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

private:
    QCoro::Task<> leaveQuietly(QPointer<Session> session, QString conversationId);
    void onStoreChanged();

    QPointer<Session> m_session;
    bool m_refreshing = false;
};

} // namespace mivo
