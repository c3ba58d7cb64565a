#pragma once

#include "auth_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

namespace mivo {


// The login screen: the three fields, the two options and their rules, and the login itself.
class LoginViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Set by the screen that makes it; the saved options are read once it is set.
    Q_PROPERTY(mivo::AuthState *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool rememberPassword READ rememberPassword WRITE setRememberPassword NOTIFY
                   optionsChanged)
    Q_PROPERTY(bool autoLogin READ autoLogin WRITE setAutoLogin NOTIFY optionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY authChanged)
    Q_PROPERTY(QString error READ error NOTIFY authChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY authChanged)

public:
    static inline const QString defaultCountryCode = QStringLiteral("+86");

    explicit LoginViewModel(QObject *parent = nullptr);

    AuthState *auth() const { return m_auth; }
    void setAuth(AuthState *auth);

    const QString &countryCode() const { return m_countryCode; }
    const QString &phone() const { return m_phone; }
    const QString &password() const { return m_password; }
    void setCountryCode(const QString &value);
    void setPhone(const QString &value);
    void setPassword(const QString &value);

    bool rememberPassword() const { return m_rememberPassword; }
    bool autoLogin() const { return m_autoLogin; }
    // Auto-login is never on without remember: turning auto-login on turns remember on, and
    // turning remember off turns auto-login off.
    void setRememberPassword(bool value);
    void setAutoLogin(bool value);

    bool isLoading() const;
    QString error() const;
    bool hasError() const;

    // Signs in with the trimmed country code and phone and the password as typed; on success
    // saves the options and reports loggedIn().
    Q_INVOKABLE void doLogin();

Q_SIGNALS:
    void fieldsChanged();
    void optionsChanged();
    void authChanged();
    void loggedIn();

private:
    QCoro::Task<> loadSavedPrefs();
    QCoro::Task<> login();

    QPointer<AuthState> m_auth;
    QString m_countryCode = defaultCountryCode;
    QString m_phone;
    QString m_password;
    bool m_rememberPassword = false;
    bool m_autoLogin = false;
};

} // namespace mivo
