#include "locale_state.h"

#include "app_localizations.h"

namespace mivo {

LocaleState::LocaleState(PreferenceStore &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    load();
}

void LocaleState::load()
{
    if (std::optional<QString> saved = m_preferences.text(localeKey)) {
        m_locale = std::move(saved);
        Q_EMIT changed();
    }
}

void LocaleState::setLocale(std::optional<QString> code)
{
    if (code)
        code = AppLocalizations::canonicalLanguage(*code);
    m_locale = code;
    if (code)
        m_preferences.setText(localeKey, *code);
    else
        m_preferences.remove(localeKey);
    Q_EMIT changed();
}

void LocaleState::setLocaleCode(const QString &code)
{
    setLocale(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

} // namespace mivo
