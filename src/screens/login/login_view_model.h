#pragma once

#include "auth_state.h"
#include "server_choice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

namespace mivo {

// The login screen: the three fields, the two options and their rules, the server to sign in
// to, and the login itself.
class LoginViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Set by the screen that makes it; the saved options are read once it is set.
    Q_PROPERTY(mivo::AuthState *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(
        bool rememberPassword READ rememberPassword WRITE setRememberPassword NOTIFY optionsChanged)
    Q_PROPERTY(bool autoLogin READ autoLogin WRITE setAutoLogin NOTIFY optionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY authChanged)
    Q_PROPERTY(QString error READ error NOTIFY authChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY authChanged)
    // Set by the screen that makes it; the server field starts with the address in use.
    Q_PROPERTY(mivo::ServerChoice *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(QString serverAddress READ serverAddress WRITE setServerAddress NOTIFY serverChanged)
    // What is wrong with the typed server address; empty when nothing is.
    Q_PROPERTY(QString serverError READ serverError NOTIFY serverChanged)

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

    ServerChoice *server() const { return m_server; }
    void setServer(ServerChoice *server);
    const QString &serverAddress() const { return m_serverAddress; }
    void setServerAddress(const QString &value);
    const QString &serverError() const { return m_serverError; }

    // Switches to the typed server. False when the address is not usable, or when the fields
    // held the previous server's saved login or nothing: they are emptied (a saved password is
    // never sent to another server) and filled from the new server's saved login, if any.
    Q_INVOKABLE bool applyServer();

    // Signs in with the trimmed country code and phone and the password as typed, on the typed
    // server; on success saves the options and reports loggedIn().
    Q_INVOKABLE void doLogin();

Q_SIGNALS:
    void fieldsChanged();
    void optionsChanged();
    void authChanged();
    void serverChanged();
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
    // The fields were filled from the saved login of the server in use.
    bool m_filledFromSaved = false;
    QPointer<ServerChoice> m_server;
    QString m_serverAddress;
    QString m_serverError;
};

} // namespace mivo
