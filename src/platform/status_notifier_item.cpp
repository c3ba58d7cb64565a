/*
 * Holds what the tray icon shows and signals changes, so that the panel knows to read the
 * properties again.
 */
#include "status_notifier_item.h"

namespace mivo {

StatusNotifierItem::StatusNotifierItem(QString id, QString title, QObject *parent)
    : QObject(parent), m_id(std::move(id)), m_title(std::move(title))
{
    registerTrayDBusTypes();
}

void StatusNotifierItem::setIcon(const TrayPixmaps &icon)
{
    // Not compared with the old picture, so each call signals.
    m_icon = icon;
    Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    Q_EMIT NewToolTip();
}

} // namespace mivo
