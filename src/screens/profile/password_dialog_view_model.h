#pragma once

#include "auth_state.h"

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
    Q_PROPERTY(mivo::AuthState *auth READ auth WRITE setAuth NOTIFY authChanged)

public:
    static constexpr int minimumLength = 6;

    using QObject::QObject;

    AuthState *auth() const { return m_auth; }
    void setAuth(AuthState *auth)
    {
        m_auth = auth;
        Q_EMIT authChanged();
    }

    // The key of the text that stops the change, or none when it may go to the server. The
    // texts are taken as typed; the length counts UTF-16 units.
    static std::optional<QString> refusal(const QString &newPassword, const QString &confirmation);

    Q_INVOKABLE void save(const QString &currentPassword, const QString &newPassword,
                          const QString &confirmation);

Q_SIGNALS:
    void authChanged();
    void succeeded();
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> changeTask(QString currentPassword, QString newPassword);

    QPointer<AuthState> m_auth;
};

} // namespace mivo
