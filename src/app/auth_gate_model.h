#pragma once

#include "auth_state.h"
#include "mivo_app.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>

namespace mivo {

// The first screen: while `checking`, the start-up login runs; then either signedIn() is
// reported (the window moves on to the home screen) or the gate shows the login screen in its
// place.
class AuthGateModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    // Set by the screen that makes it; the check starts once it is set.
    Q_PROPERTY(mivo::AuthState *auth READ auth WRITE setAuth NOTIFY authChanged)
    // The application it starts; start() decides between resuming and checking.
    Q_PROPERTY(mivo::MivoApp *app READ app WRITE setApp NOTIFY appChanged)

public:
    // The first retry of a saved login that could not be checked; each next one waits twice
    // as long, up to the longest.
    static constexpr std::chrono::milliseconds firstRetry{2000};
    static constexpr std::chrono::milliseconds longestRetry{60000};

    explicit AuthGateModel(QObject *parent = nullptr);

    bool checking() const { return m_checking; }
    AuthState *auth() const { return m_auth; }
    void setAuth(AuthState *auth);
    MivoApp *app() const { return m_app; }
    void setApp(MivoApp *app);

    // Once the gate is up: what this device kept of the saved login opens at once; otherwise
    // the saved login is checked first.
    Q_INVOKABLE void start();

Q_SIGNALS:
    void checkingChanged();
    void authChanged();
    void appChanged();
    void signedIn();

private:
    QCoro::Task<> checkAuth();
    QCoro::Task<> retrySavedLogin();

    QPointer<AuthState> m_auth;
    QPointer<MivoApp> m_app;
    bool m_checking = true;
    // While the login screen shows, a saved login the server could not be asked about is
    // tried again now and then: the user gets in as soon as the server answers.
    QTimer m_retry;
};

} // namespace mivo
