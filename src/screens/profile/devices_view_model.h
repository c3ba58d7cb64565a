#pragma once

#include "device.h"
#include "devices_state.h"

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
    Q_PROPERTY(mivo::DevicesState *devices READ devicesState WRITE setDevicesState NOTIFY
                   devicesStateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY devicesChanged)
    // Per device, in the server's order: id, title, connectedText, isCurrent.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY devicesChanged)

public:
    using QObject::QObject;

    DevicesState *devicesState() const { return m_state; }
    // Also takes the id of this window's own connection, once: its row is marked as this one.
    void setDevicesState(DevicesState *state);
    bool loading() const { return m_loading; }
    QVariantList rows() const;

    // "Just now", "5m ago", "3h ago", then month/day and time without the year.
    static QString formatTime(qint64 connectedAtMs, const QDateTime &now);

    Q_INVOKABLE void load();
    // Signs that device out, without asking; the list is loaded again after it.
    Q_INVOKABLE void kick(const QString &deviceId);

Q_SIGNALS:
    void devicesStateChanged();
    void devicesChanged();
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> kickTask(QString deviceId);

    QPointer<DevicesState> m_state;
    QString m_currentConnectionId;
    QList<Device> m_devices;
    QDateTime m_loadedAt;
    bool m_loading = true;
};

} // namespace mivo
