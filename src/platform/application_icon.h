#pragma once

#include <QIcon>

namespace mivo {

// The application's icon at every size it is drawn at (16 to 512 px), as the launcher shows it:
// the window's icon and the tray icon's base.
QIcon applicationIcon();

} // namespace mivo
