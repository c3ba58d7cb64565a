#pragma once

#include "tray_icon.h"

#include <memory>

namespace mivo {

// The desktop's system tray through QSystemTrayIcon; none unless the process runs a
// QApplication (the tray's menu is a widget).
std::unique_ptr<TrayIcon> createSystemTrayIcon();

} // namespace mivo
