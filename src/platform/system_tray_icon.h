#pragma once

#include "tray_icon.h"

#include <QDBusConnection>

#include <memory>

namespace mivo {

// The desktop's system tray, as panels offer it on the session bus: the icon and its menu are
// objects there, announced to the panel's tray watcher. Desktops whose tray predates that have
// none here.
std::unique_ptr<TrayIcon> createSystemTrayIcon(QDBusConnection bus);

} // namespace mivo
