/*
 * Derives one dark flag from the stored mode and the desktop's preference; construction, setMode
 * and the desktop's change signal all go through recompute, which alone updates it.
 */
#include "appearance_state.h"

#include <utility>

namespace mivo {

namespace {
QString known(const QString &mode)
{
    return AppearanceState::modes().contains(mode) ? mode : AppearanceState::systemMode;
}
} // namespace

AppearanceState::AppearanceState(PreferenceStore &preferences, SystemColorScheme &system,
                                 QObject *parent)
    : QObject(parent), m_preferences(preferences), m_system(&system),
      m_mode(known(preferences.text(key).value_or(systemMode)))
{
    connect(&system, &SystemColorScheme::changed, this, &AppearanceState::update);
    recompute();
}

void AppearanceState::setMode(const QString &mode)
{
    const QString chosen = known(mode);
    if (chosen == m_mode)
        return;
    m_mode = chosen;
    m_preferences.setText(key, chosen);
    recompute();
    // Emitted even when dark stays the same, since mode itself changed: "system" to "dark" on a
    // dark desktop.
    Q_EMIT changed();
}

void AppearanceState::update()
{
    if (recompute())
        Q_EMIT changed();
}

bool AppearanceState::recompute()
{
    // A desktop object already destroyed, or one without a preference, counts as light.
    const bool systemDark = m_system && m_system->prefersDark().value_or(false);
    const bool dark = m_mode == darkMode || (m_mode == systemMode && systemDark);
    return std::exchange(m_dark, dark) != dark;
}

} // namespace mivo
