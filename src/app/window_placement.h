#pragma once

#include "preference_store.h"

#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QTimer>

#include <optional>

namespace mivo {

// Where the window was and how big, kept in the preferences between runs: people arrange a
// messenger beside their other windows and expect to find it there again.
class WindowPlacement
{
public:
    static inline const QString key = QStringLiteral("mivo_window_geometry");
    static constexpr QSize minimumSize{360, 480};

    explicit WindowPlacement(PreferenceStore &preferences);
    WindowPlacement(const WindowPlacement &) = delete;
    WindowPlacement &operator=(const WindowPlacement &) = delete;

    // Puts the window where it was last time, if that is still on a screen, and keeps track of
    // where it goes from now on. With nothing kept (a first start) it takes `firstFrame`; kept
    // somewhere no screen shows any more, it keeps its size at `firstFrame`'s place.
    void attach(QQuickWindow &window, std::optional<QRect> firstFrame = std::nullopt);

    // "x,y,width,height", or none when the text is not one or the size is below the minimum.
    static std::optional<QRect> parse(const QString &text);
    static QString format(const QRect &geometry);

    // Writes a change still waiting to settle; called as the window goes.
    void flush();

private:
    void save();

    PreferenceStore &m_preferences;
    QPointer<QQuickWindow> m_window;
    // Moving and resizing come as streams of changes; the place is written once they settle.
    QTimer m_settle;
};

} // namespace mivo
