#include "devices_view_model.h"

#include "api_client.h"
#include "api_errors.h"
#include "failure_text.h"

#include <QVariantMap>

namespace mivo {

void DevicesViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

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

QVariantList DevicesViewModel::devices() const
{
    QVariantList rows;
    int position = 0;
    for (const Device &device : m_devices) {
        ++position;
        const QString &id = device.id;
        const bool current = !m_currentConnectionId.isEmpty() && id == m_currentConnectionId;
        const QString title = current ? translatedText(QStringLiteral("currentDevice"))
                                      : translatedText(QStringLiteral("device")) + u' '
                                            + QString::number(position);
        const QString connectedText = translatedText(QStringLiteral("connectedAt"))
                                      + QStringLiteral(": ")
                                      + formatTime(device.connectedAt, m_loadedAt);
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
    if (!m_session)
        co_return;
    m_loading = true;
    Q_EMIT devicesChanged();
    QPointer self(this);
    QList<Device> devices;
    bool signedOut = false;
    try {
        devices = co_await m_session->api().getDevices();
    } catch (const ApiException &failure) {
        signedOut = failure.status() == 401;
    } catch (const std::exception &) {
        // A list that could not be had looks like an empty one.
    }
    if (!self)
        co_return;
    if (signedOut && m_session) {
        // This device was among those signed out: the same as being kicked.
        m_session->logout();
        co_return;
    }
    m_devices = std::move(devices);
    m_loadedAt = QDateTime::currentDateTime();
    m_loading = false;
    Q_EMIT devicesChanged();
}

void DevicesViewModel::kick(const QString &deviceId)
{
    kickTask(deviceId);
}

QCoro::Task<> DevicesViewModel::kickTask(QString deviceId)
{
    if (!m_session)
        co_return;
    QPointer self(this);
    try {
        co_await m_session->api().kickDevice(deviceId);
    } catch (const std::exception &) {
        co_return; // the list stays as it is
    }
    if (!self || !m_session)
        co_return;
    if (m_session->connectionId() == deviceId) {
        m_session->logout();
        co_return;
    }
    Q_EMIT noticeRequested(translatedText(QStringLiteral("deviceKicked")));
    load();
}

} // namespace mivo
