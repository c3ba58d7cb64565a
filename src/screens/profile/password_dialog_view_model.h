#pragma once

#include "session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <optional>

namespace mivo {

// The password change dialog: checks what was typed, then asks the server. Made when the
// dialog opens and gone when it closes, so an answer after closing changes nothing on screen.
class PasswordDialogViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)

public:
    static constexpr int minimumLength = 6;

    using QObject::QObject;

    Session *session() const { return m_session; }
    void setSession(Session *session)
    {
        m_session = session;
        Q_EMIT sessionChanged();
    }

    // The key of the text that stops the change, or none when it may go to the server. The
    // texts are taken as typed; the length counts UTF-16 units.
    static std::optional<QString> refusal(const QString &newPassword, const QString &confirmation);

    Q_INVOKABLE void save(const QString &currentPassword, const QString &newPassword,
                          const QString &confirmation);

Q_SIGNALS:
    void sessionChanged();
    void succeeded();
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> changeTask(QString currentPassword, QString newPassword);

    QPointer<Session> m_session;
};

} // namespace mivo
