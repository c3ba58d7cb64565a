#include "freedesktop_notifier.h"

#include "application_id.h"
#include "client_log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace mivo {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
const QString appName = QStringLiteral("Mivo");
constexpr int callTimeoutMs = 5000;
} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, Label openLabel, QObject *parent)
    : DesktopNotifier(parent), m_bus(std::move(bus)), m_openLabel(std::move(openLabel))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    askCapabilities();
}

void FreedesktopNotifier::askCapabilities()
{
    m_capabilities = Capabilities::Asked;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<QStringList> reply = *call;
                call->deleteLater();
                if (reply.isError()) {
                    // Asked again with the next notice: the service may start after the
                    // application.
                    reportFailure(reply.error().message());
                    m_capabilities = Capabilities::Unknown;
                    return;
                }
                m_markup = reply.value().contains(QStringLiteral("body-markup"));
                m_capabilities = Capabilities::Known;
            });
}

QString FreedesktopNotifier::bodyFor(const QString &text, bool serviceTakesMarkup)
{
    return serviceTakesMarkup ? text.toHtmlEscaped() : text;
}

void FreedesktopNotifier::show(const QString &key, const DesktopNotice &notice)
{
    Entry &entry = m_entries[key];
    if (entry.pending) {
        entry.next = notice;
        entry.withdrawn = false;
        return;
    }
    send(key, notice);
}

void FreedesktopNotifier::withdraw(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    if (found->pending) {
        found->withdrawn = true;
        found->next.reset();
        return;
    }
    close(found->id);
    m_entries.erase(found);
}

void FreedesktopNotifier::send(const QString &key, const DesktopNotice &notice)
{
    Entry &entry = m_entries[key];
    entry.pending = true;
    if (!m_bus.isConnected()) {
        answered(key, std::nullopt);
        return;
    }
    if (m_capabilities == Capabilities::Unknown)
        askCapabilities();
    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QStringList actions{defaultAction, m_openLabel ? m_openLabel() : QString()};
    // The desktop entry names the application in the notification centre and its settings.
    const QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                            {QStringLiteral("desktop-entry"), applicationId()}};
    // Replacing the notice already up for this key keeps one per conversation on the desktop.
    // Until the service has said it shows bodies as they are, a body is escaped: a name or
    // message that looks like markup must not be drawn as markup, nor fetch an <img>.
    const bool mayTakeMarkup = m_capabilities != Capabilities::Known || m_markup;
    notify << appName << entry.id << QString() << notice.title
           << bodyFor(notice.body, mayTakeMarkup) << actions << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<uint> reply = *call;
                call->deleteLater();
                if (reply.isError()) {
                    reportFailure(reply.error().message());
                    answered(key, std::nullopt);
                } else {
                    answered(key, reply.value());
                }
            });
}

void FreedesktopNotifier::answered(const QString &key, std::optional<uint> id)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    found->pending = false;
    if (id)
        found->id = *id;
    if (found->withdrawn) {
        if (found->id)
            close(found->id);
        m_entries.erase(found);
        return;
    }
    if (found->next) {
        const DesktopNotice next = *std::exchange(found->next, std::nullopt);
        send(key, next);
        return;
    }
    if (!found->id)
        m_entries.erase(found);
}

void FreedesktopNotifier::close(uint id)
{
    if (!id || !m_bus.isConnected())
        return;
    QDBusMessage closing = QDBusMessage::createMethodCall(service, path, interface,
                                                          QStringLiteral("CloseNotification"));
    closing << id;
    m_bus.asyncCall(closing, callTimeoutMs);
}

void FreedesktopNotifier::reportFailure(const QString &error)
{
    // A desktop without the service is an ordinary desktop: nothing is said, except to whoever
    // turns on the category's debug messages, and to them once.
    if (std::exchange(m_failureReported, true))
        return;
    qCDebug(lcClient) << "desktop notices do not reach a notification service:" << error;
}

std::optional<QString> FreedesktopNotifier::keyOf(uint id) const
{
    if (!id)
        return std::nullopt;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->id == id)
            return it.key();
    }
    return std::nullopt;
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // The service tells every listener about every notice: only ours are answered.
    const std::optional<QString> key = keyOf(id);
    if (key && action == defaultAction)
        Q_EMIT activated(*key);
}

void FreedesktopNotifier::onClosed(uint id, uint)
{
    const std::optional<QString> key = keyOf(id);
    if (!key)
        return;
    Entry &entry = m_entries[*key];
    // A replacement on its way keeps the key; it will be a new notice.
    entry.id = 0;
    if (!entry.pending)
        m_entries.remove(*key);
}

std::unique_ptr<DesktopNotifier> createFreedesktopNotifier(FreedesktopNotifier::Label openLabel)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    return std::make_unique<FreedesktopNotifier>(bus, std::move(openLabel));
}

} // namespace mivo
