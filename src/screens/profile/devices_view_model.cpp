/*
 * Turns the device list from the store into display rows, and reloads it after a device has been
 * signed out. load() and kick() start coroutines that report through signals, and rows() is built
 * anew from the last loaded list on each read. Ages are measured from the moment of loading, so
 * they stay fixed until the next load.
 */
#include "devices_view_model.h"

#include "failure_text.h"

#include <QVariantMap>

namespace mivo {

void DevicesViewModel::setDevicesState(DevicesState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_currentConnectionId = m_state ? m_state->ownConnectionId() : QString();
    Q_EMIT devicesStateChanged();
}

// Works in whole minutes, rounded down: 3599 s gives 59 and "59m ago", 3600 s gives 60 and "1h
// ago", 86399 s gives 1439 and "23h ago", and 86400 s shows the date. A time ahead of now gives a
// count below one and reads as just now.
QString DevicesViewModel::formatTime(qint64 connectedAtMs, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(connectedAtMs).toLocalTime();
    const qint64 seconds = at.secsTo(now);
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return translatedText(QStringLiteral("justNow"));
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    if (minutes < 24 * 60)
        return QStringLiteral("%1h ago").arg(minutes / 60);
    return at.toString(QStringLiteral("M/d HH:mm"));
}

QVariantList DevicesViewModel::rows() const
{
    QVariantList rows;
    int position = 0;
    for (const Device &device : m_devices) {
        ++position;
        const QString &id = device.id;
        // Without the emptiness test, an unknown own connection would match a device whose id is
        // empty.
        const bool current = !m_currentConnectionId.isEmpty() && id == m_currentConnectionId;
        // The number counts this device's row too: when it is second of three, the others are
        // numbered 1 and 3.
        const QString title =
            current ? translatedText(QStringLiteral("currentDevice"))
                    : translatedText(QStringLiteral("device")) + u' ' + QString::number(position);
        const QString connectedText = translatedText(QStringLiteral("connectedAt")) +
                                      QStringLiteral(": ") +
                                      formatTime(device.connectedAt, m_loadedAt);
        rows.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("connectedText"), connectedText},
            {QStringLiteral("isCurrent"), current},
        });
    }
    return rows;
}

void DevicesViewModel::load()
{
    loadTask();
}

QCoro::Task<> DevicesViewModel::loadTask()
{
    if (!m_state)
        co_return;
    m_loading = true;
    Q_EMIT devicesChanged();
    QPointer self(this);
    std::optional<QList<Device>> devices = co_await m_state->list();
    // None: this device was signed out, and the window is leaving the signed-in screens.
    if (!self || !devices)
        co_return;
    m_devices = std::move(*devices);
    m_loadedAt = QDateTime::currentDateTime();
    m_loading = false;
    Q_EMIT devicesChanged();
}

void DevicesViewModel::kick(const QString &deviceId)
{
    kickTask(deviceId);
}

// The id is taken by value because the caller's string may be gone once the coroutine has been
// suspended.
QCoro::Task<> DevicesViewModel::kickTask(QString deviceId)
{
    if (!m_state)
        co_return;
    QPointer self(this);
    // A failure leaves the list as it is; signing out this window's own connection ends the
    // session.
    const DevicesState::KickOutcome outcome = co_await m_state->kick(deviceId);
    if (!self || outcome != DevicesState::KickOutcome::Kicked)
        co_return;
    Q_EMIT noticeRequested(translatedText(QStringLiteral("deviceKicked")));
    load();
}

} // namespace mivo
