/*
 * Brings a window forward, testing for minimised first because a minimised window can still count
 * as visible.
 */
#include "window_front.h"

#include <QWindow>

namespace mivo {

void bringToFront(QWindow &window)
{
    if (window.visibility() == QWindow::Minimized)
        window.showNormal();
    else if (!window.isVisible())
        window.show();
    window.raise();
    window.requestActivate();
}

} // namespace mivo
