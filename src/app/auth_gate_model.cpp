#include "auth_gate_model.h"

#include "auth_state.h"
#include "mivo_app.h"

#include <QPointer>

namespace mivo {

AuthGateModel::AuthGateModel(QObject *parent) : QObject(parent)
{
    checkAuth();
}

QCoro::Task<> AuthGateModel::checkAuth()
{
    QPointer self(this);
    MivoApp *app = MivoApp::instance();
    const bool signedIn = co_await app->auth().tryAutoLogin();
    if (!self)
        co_return;
    if (signedIn) {
        app->showHome();
        co_return;
    }
    m_checking = false;
    Q_EMIT checkingChanged();
}

} // namespace mivo
