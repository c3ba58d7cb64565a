/*
 * Tells whether the desktop prefers dark colours, from a cached portal answer or, while that is
 * empty, from the palette. The constructor subscribes to portal changes and then asks once for the
 * current value; both answers pass through take(), which stores them and signals a change. Palette
 * changes raise the same signal through an event filter on the application.
 */
#include "desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace mivo {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

// Read answers a variant holding the value; some portals wrap it once more.
uint unwrap(QVariant value)
{
    // Peels off one wrapper per turn, however many there are. A value that does not convert to a
    // number ends as 0, which counts as no preference.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}
} // namespace

// The desktop's colour-scheme setting, from the freedesktop settings portal (GNOME, KDE and
// others publish it there), else from a dark window colour in the palette Qt's platform theme
// took from the desktop. Asks the portal without waiting, so a missing portal costs nothing.
class DesktopColorScheme final : public SystemColorScheme
{
    Q_OBJECT

public:
    explicit DesktopColorScheme(QObject *parent = nullptr);

    std::optional<bool> prefersDark() const override;

    // The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, anything else none.
    static std::optional<bool> fromPortalValue(uint value);

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void take(std::optional<bool> portal);
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::optional<bool> m_portal;
};

DesktopColorScheme::DesktopColorScheme(QObject *parent) : SystemColorScheme(parent)
{
    // Installed before the bus check, so palette changes are still reported without a session bus.
    if (qApp)
        qApp->installEventFilter(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the read keeps a change made while the read is under way from being
    // missed.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceGroup << schemeKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<QVariant> reply = *call;
                // After an error or the 3000 ms timeout m_portal is left as it was, so the palette
                // goes on deciding unless a change signal has set it.
                if (!reply.isError())
                    take(fromPortalValue(unwrap(reply.value())));
                call->deleteLater();
            });
}

std::optional<bool> DesktopColorScheme::fromPortalValue(uint value)
{
    if (value == 1)
        return true;
    if (value == 2)
        return false;
    return std::nullopt;
}

std::optional<bool> DesktopColorScheme::prefersDark() const
{
    if (m_portal)
        return m_portal;
    // Lightness runs from 0 to 255: 127 counts as dark, 128 does not. A light palette gives no
    // preference rather than false.
    if (qApp && QGuiApplication::palette().color(QPalette::Window).lightness() < 128)
        return true;
    return std::nullopt;
}

void DesktopColorScheme::onSettingChanged(const QString &group, const QString &key,
                                          const QDBusVariant &value)
{
    if (group == appearanceGroup && key == schemeKey)
        take(fromPortalValue(unwrap(value.variant())));
}

void DesktopColorScheme::take(std::optional<bool> portal)
{
    // Repeated answers raise no signal. A portal value going from 1 to 0 does: it empties the
    // cache and hands the decision back to the palette.
    if (portal == m_portal)
        return;
    m_portal = portal;
    Q_EMIT changed();
}

bool DesktopColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application also sees events meant for other objects, hence the comparison
    // with qApp.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT changed();
    // False lets the event travel on to its receiver.
    return false;
}

std::unique_ptr<SystemColorScheme> createDesktopColorScheme()
{
    return std::make_unique<DesktopColorScheme>();
}

} // namespace mivo

#include "desktop_color_scheme.moc"
