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

#include <memory>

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

// The menu and the icon are widgets, made when the icon is first shown: until then only what
// they are to show is kept.
class SystemTrayIcon final : public TrayIcon
{
public:
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setVisible(bool visible) override
    {
        visible = visible && isAvailable();
        if (visible && !m_shown)
            m_shown = std::make_unique<Shown>(*this);
        if (m_shown)
            m_shown->icon.setVisible(visible);
    }
    void setStatus(const QString &tooltip, int unread) override
    {
        const bool recount = unread != m_unread;
        m_tooltip = tooltip;
        m_unread = unread;
        if (!m_shown)
            return;
        m_shown->icon.setToolTip(tooltip);
        if (recount)
            m_shown->icon.setIcon(drawIcon(unread));
    }
    void setMenuTexts(const QString &open, const QString &quit) override
    {
        m_openText = open;
        m_quitText = quit;
        if (m_shown) {
            m_shown->open->setText(open);
            m_shown->quit->setText(quit);
        }
    }

private:
    struct Shown
    {
        explicit Shown(SystemTrayIcon &owner)
        {
            open = menu.addAction(owner.m_openText);
            menu.addSeparator();
            quit = menu.addAction(owner.m_quitText);
            connect(open, &QAction::triggered, &owner, &TrayIcon::openRequested);
            connect(quit, &QAction::triggered, &owner, &TrayIcon::quitRequested);
            icon.setContextMenu(&menu);
            icon.setToolTip(owner.m_tooltip);
            icon.setIcon(drawIcon(owner.m_unread));
            connect(&icon, &QSystemTrayIcon::activated, &owner,
                    [&owner](QSystemTrayIcon::ActivationReason reason) {
                        if (reason == QSystemTrayIcon::Trigger ||
                            reason == QSystemTrayIcon::DoubleClick)
                            Q_EMIT owner.openRequested();
                    });
        }

        // The menu is made before the icon that shows it and goes after it.
        QMenu menu;
        QSystemTrayIcon icon;
        QAction *open = nullptr;
        QAction *quit = nullptr;
    };

    QString m_tooltip;
    QString m_openText;
    QString m_quitText;
    int m_unread = 0;
    std::unique_ptr<Shown> m_shown;
};

} // namespace

std::unique_ptr<TrayIcon> createSystemTrayIcon()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<SystemTrayIcon>();
}

} // namespace mivo
