#pragma once

#include <QIcon>

namespace mivo {

// The application's icon as the launcher shows it, at every size it is drawn at from 16 px up to
// `largest` (at most 512): the window's icon and the tray icon's base.
QIcon applicationIcon(int largest = 512);

} // namespace mivo
