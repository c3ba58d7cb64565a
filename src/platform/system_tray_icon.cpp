#include "system_tray_icon.h"

#include "application_icon.h"
#include "palette.h"
#include "status_notifier_item.h"
#include "tray_menu.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace mivo {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
// Asked once, after the window is drawn; a panel that does not answer by then has no tray.
constexpr int availabilityTimeoutMs = 1000;
constexpr int iconSide = 64;

// The application's own icon, with the unread count drawn over it on the failure red when there
// is one. The desktop's panel is not the window, so the badge keeps the light palette whatever
// the window's theme.
QImage drawIcon(int unread, const Palette &palette = Palette::light())
{
    QImage image = applicationIcon()
                       .pixmap(iconSide, iconSide)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (unread <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    const QRectF badge(iconSide - 34, 0, 34, 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.failure);
    painter.drawEllipse(badge);
    const bool crowded = unread > 99;
    const qreal size = crowded ? Palette::sizes.trayCountLong : Palette::sizes.trayCount;
    font.setPixelSize(int(size));
    painter.setFont(font);
    painter.setPen(palette.onAccent);
    painter.drawText(badge, Qt::AlignCenter,
                     crowded ? QStringLiteral("99+") : QString::number(unread));
    return image;
}

TrayPixmaps iconFor(int unread)
{
    const QImage large = drawIcon(unread);
    return {TrayPixmap::fromImage(large.scaled(iconSide / 2, iconSide / 2, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation)),
            TrayPixmap::fromImage(large)};
}

// One name per icon, as panels expect: the process and a count.
QString nextServiceName()
{
    static int count = 0;
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++count);
}

// The icon and its menu are put on the session bus, where the panel's tray reads them, while the
// icon is shown. They are made on the first showing: until then only what they are to show is
// kept.
class SystemTrayIcon final : public TrayIcon
{
public:
    explicit SystemTrayIcon(QDBusConnection bus)
        : m_bus(std::move(bus)), m_serviceName(nextServiceName())
    {
    }
    ~SystemTrayIcon() override { withdraw(); }

    bool isAvailable() const override
    {
        if (!m_bus.isConnected() || !m_bus.interface() ||
            !m_bus.interface()->isServiceRegistered(watcherService))
            return false;
        QDBusMessage ask = QDBusMessage::createMethodCall(
            watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        ask << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        const QDBusMessage reply = m_bus.call(ask, QDBus::Block, availabilityTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage &&
               reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    void setVisible(bool visible) override
    {
        if (visible == m_visible)
            return;
        m_visible = visible;
        if (visible)
            publish();
        else
            withdraw();
    }

    void setStatus(const QString &tooltip, int unread) override
    {
        const bool recount = unread != m_unread;
        m_tooltip = tooltip;
        m_unread = unread;
        if (!m_item)
            return;
        m_item->setToolTip(tooltip);
        if (recount)
            m_item->setIcon(iconFor(unread));
    }

    void setMenuTexts(const QString &open, const QString &quit) override
    {
        m_openText = open;
        m_quitText = quit;
        if (m_menu)
            m_menu->setEntries(entries());
    }

private:
    QList<TrayMenu::Entry> entries() const { return {{m_openText}, {}, {m_quitText}}; }

    void publish()
    {
        if (!m_item) {
            m_item = std::make_unique<StatusNotifierItem>(
                QCoreApplication::applicationName(), QGuiApplication::applicationDisplayName());
            m_item->setToolTip(m_tooltip);
            m_item->setIcon(iconFor(m_unread));
            connect(m_item.get(), &StatusNotifierItem::activated, this, &TrayIcon::openRequested);
            m_menu = std::make_unique<TrayMenu>();
            m_menu->setEntries(entries());
            connect(m_menu.get(), &TrayMenu::entryClicked, this, [this](int index) {
                if (index == 0)
                    Q_EMIT openRequested();
                else
                    Q_EMIT quitRequested();
            });
            // A panel that restarts has forgotten the icon.
            m_panelWatch = std::make_unique<QDBusServiceWatcher>(
                watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration);
            connect(m_panelWatch.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
                if (m_visible)
                    announce();
            });
        }
        const auto exported = QDBusConnection::ExportScriptableContents;
        m_bus.registerObject(itemPath, m_item.get(), exported);
        m_bus.registerObject(StatusNotifierItem::menuPath, m_menu.get(), exported);
        m_bus.registerService(m_serviceName);
        announce();
    }

    void announce()
    {
        QDBusMessage registration =
            QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                           QStringLiteral("RegisterStatusNotifierItem"));
        registration << m_serviceName;
        m_bus.send(registration);
    }

    // Panels drop an icon whose name leaves the bus.
    void withdraw()
    {
        if (!m_item)
            return;
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(itemPath);
        m_bus.unregisterObject(StatusNotifierItem::menuPath);
    }

    QDBusConnection m_bus;
    const QString m_serviceName;
    bool m_visible = false;
    QString m_tooltip;
    QString m_openText;
    QString m_quitText;
    int m_unread = 0;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<TrayMenu> m_menu;
    std::unique_ptr<QDBusServiceWatcher> m_panelWatch;
};

} // namespace

std::unique_ptr<TrayIcon> createSystemTrayIcon(QDBusConnection bus)
{
    return std::make_unique<SystemTrayIcon>(std::move(bus));
}

} // namespace mivo
