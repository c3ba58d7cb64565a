#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>

namespace mivo {

// The first screen: while `checking`, the start-up login runs; then either the home screen
// replaces the gate or the gate shows the login screen in its place.
class AuthGateModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    explicit AuthGateModel(QObject *parent = nullptr);

    bool checking() const { return m_checking; }

Q_SIGNALS:
    void checkingChanged();

private:
    QCoro::Task<> checkAuth();

    bool m_checking = true;
};

} // namespace mivo
