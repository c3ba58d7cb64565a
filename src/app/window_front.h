#pragma once

class QWindow;

namespace mivo {

// Something outside the window (a desktop notice, the tray) asks to see it: a minimised window
// is restored, a hidden one shown, and either way it is raised and asked for the focus.
void bringToFront(QWindow &window);

} // namespace mivo
