#pragma once

#include "system_color_scheme.h"

#include <memory>

namespace mivo {

// The desktop's colour-scheme setting, from the freedesktop settings portal where there is
// one, else from the palette Qt took from the desktop.
std::unique_ptr<SystemColorScheme> createDesktopColorScheme();

} // namespace mivo
