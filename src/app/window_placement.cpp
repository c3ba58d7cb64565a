/*
 * Restores the window's geometry from the preferences and writes it back after changes. attach()
 * applies the stored text before it connects the change signals; each later change restarts a 500
 * ms timer, whose timeout calls save(). flush() saves at once if that timer is still running, and
 * has to be called while the window exists, since save() writes nothing without one.
 */
#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace mivo {

WindowPlacement::WindowPlacement(PreferenceStore &preferences) : m_preferences(preferences)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(500);
    // The timer is a member, so this connection ends together with the object its lambda captures.
    QObject::connect(&m_settle, &QTimer::timeout, [this] { save(); });
}

void WindowPlacement::flush()
{
    if (m_settle.isActive())
        save();
}

std::optional<QRect> WindowPlacement::parse(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect geometry(values[0], values[1], values[2], values[3]);
    // 360x480 passes and 359x480 does not; zero and negative sizes are refused here too.
    if (geometry.width() < minimumSize.width() || geometry.height() < minimumSize.height())
        return std::nullopt;
    return geometry;
}

QString WindowPlacement::format(const QRect &geometry)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height());
}

void WindowPlacement::attach(QQuickWindow &window, std::optional<QRect> firstFrame)
{
    m_window = &window;
    const std::optional<QString> text = m_preferences.text(key);
    const std::optional<QRect> saved = text ? parse(*text) : std::nullopt;
    // Only the centre decides: a window hanging partly over an edge comes back exactly as it was.
    if (saved && QGuiApplication::screenAt(saved->center())) {
        window.setGeometry(*saved);
    } else if (saved) {
        // A screen that was unplugged since must not leave the window out of sight.
        window.resize(saved->size());
        if (firstFrame)
            window.setPosition(firstFrame->topLeft());
    } else if (firstFrame) {
        window.setGeometry(*firstFrame);
    }
    // Connected only now, so that putting the window back is not taken for a move.
    const auto changed = [this] { m_settle.start(); };
    QObject::connect(&window, &QWindow::xChanged, &m_settle, changed);
    QObject::connect(&window, &QWindow::yChanged, &m_settle, changed);
    QObject::connect(&window, &QWindow::widthChanged, &m_settle, changed);
    QObject::connect(&window, &QWindow::heightChanged, &m_settle, changed);
}

void WindowPlacement::save()
{
    // Stopped first, so a save made by flush() leaves no timeout behind to write again.
    m_settle.stop();
    if (m_window)
        m_preferences.setText(key, format(m_window->geometry()));
}

} // namespace mivo
