#pragma once

#include "contacts_state.h"
#include "session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>

namespace mivo {

// The contacts tab: the session's contacts filtered by the search text, pull-to-refresh, and a
// direct chat with the one tapped.
class ContactsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(mivo::ContactListModel *model READ model NOTIFY sessionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    using QObject::QObject;

    Session *session() const { return m_session; }
    // Loads the contacts once a session is set.
    void setSession(Session *session);

    ContactListModel *model() const { return m_filtered.get(); }
    bool loading() const;
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void startChat(int row);

Q_SIGNALS:
    void sessionChanged();
    void loadingChanged();
    void searchTextChanged();
    // A failure the user should read, already translated.
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> startChatWith(Contact contact);
    void filterContacts();

    QPointer<Session> m_session;
    std::unique_ptr<ContactListModel> m_filtered;
    QString m_searchText;
};

} // namespace mivo
