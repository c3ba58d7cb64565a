#include "system_tray_icon.h"

#include "application_icon.h"
#include "palette.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace mivo {

namespace {

// The application's own icon, with the unread count drawn over it on the failure red when there
// is one. The desktop's panel is not the window, so the badge keeps the light palette whatever
// the window's theme.
QIcon drawIcon(int unread, const Palette &palette = Palette::light())
{
    constexpr int side = 64;
    QPixmap pixmap = applicationIcon().pixmap(side, side);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    if (unread > 0) {
        const QRectF badge(side - 34, 0, 34, 34);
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
    }
    painter.end();
    return QIcon(pixmap);
}

class SystemTrayIcon final : public TrayIcon
{
public:
    SystemTrayIcon()
    {
        m_open = m_menu.addAction(QString());
        m_menu.addSeparator();
        m_quit = m_menu.addAction(QString());
        connect(m_open, &QAction::triggered, this, &TrayIcon::openRequested);
        connect(m_quit, &QAction::triggered, this, &TrayIcon::quitRequested);
        m_icon.setContextMenu(&m_menu);
        m_icon.setIcon(drawIcon(0));
        connect(&m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick)
                        Q_EMIT openRequested();
                });
    }

    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setVisible(bool visible) override { m_icon.setVisible(visible && isAvailable()); }
    void setStatus(const QString &tooltip, int unread) override
    {
        m_icon.setToolTip(tooltip);
        if (unread != m_unread) {
            m_unread = unread;
            m_icon.setIcon(drawIcon(unread));
        }
    }
    void setMenuTexts(const QString &open, const QString &quit) override
    {
        m_open->setText(open);
        m_quit->setText(quit);
    }

private:
    // The menu is made before the icon that shows it and goes after it.
    QMenu m_menu;
    QSystemTrayIcon m_icon;
    QAction *m_open = nullptr;
    QAction *m_quit = nullptr;
    int m_unread = 0;
};

} // namespace

std::unique_ptr<TrayIcon> createSystemTrayIcon()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<SystemTrayIcon>();
}

} // namespace mivo
