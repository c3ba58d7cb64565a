#pragma once

#include "device.h"
#include "session.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace mivo {

// The account's devices that are online now, with the means to sign the others out. Made when
// the dialog opens and gone when it closes; answers that come later are dropped.
class DevicesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    // Taken once when the dialog opens; the row with this id is this window's own connection.
    Q_PROPERTY(QString currentConnectionId MEMBER m_currentConnectionId NOTIFY sessionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY devicesChanged)
    // Per device, in the server's order: id, title, connectedText, isCurrent.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)

public:
    using QObject::QObject;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    bool loading() const { return m_loading; }
    QVariantList devices() const;

    // "Just now", "5m ago", "3h ago", then month/day and time without the year.
    static QString formatTime(qint64 connectedAtMs, const QDateTime &now);

    Q_INVOKABLE void load();
    // Signs that device out, without asking; the list is loaded again after it.
    Q_INVOKABLE void kick(const QString &deviceId);

Q_SIGNALS:
    void sessionChanged();
    void devicesChanged();
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> kickTask(QString deviceId);

    QPointer<Session> m_session;
    QString m_currentConnectionId;
    QList<Device> m_devices;
    QDateTime m_loadedAt;
    bool m_loading = true;
};

} // namespace mivo
