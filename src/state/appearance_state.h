#pragma once

#include "preference_store.h"
#include "system_color_scheme.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace mivo {

// Light or dark: the user's choice in the profile, or, with "system", what the desktop
// prefers. The choice is kept in the preferences.
class AppearanceState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)

public:
    static inline const QString key = QStringLiteral("mivo_theme");
    static inline const QString systemMode = QStringLiteral("system");
    static inline const QString lightMode = QStringLiteral("light");
    static inline const QString darkMode = QStringLiteral("dark");

    AppearanceState(PreferenceStore &preferences, SystemColorScheme &system,
                    QObject *parent = nullptr);

    static QStringList modes() { return {systemMode, lightMode, darkMode}; }
    const QString &mode() const { return m_mode; }
    // Anything but the three modes is taken as "system".
    void setMode(const QString &mode);
    bool dark() const { return m_dark; }

Q_SIGNALS:
    void changed();

private:
    void update();
    // True when light and dark swapped.
    bool recompute();

    PreferenceStore &m_preferences;
    QPointer<SystemColorScheme> m_system;
    QString m_mode;
    bool m_dark = false;
};

} // namespace mivo
