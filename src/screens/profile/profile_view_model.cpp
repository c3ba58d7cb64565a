/*
 * Joins four stores, for the account, language, theme and tray, into the values and option lists
 * the profile screen binds to. Each store's changed signal is passed on as this object's own,
 * which makes the bindings read the getters again; no copy of the values is kept here. Any store
 * can be unset, and the getters then give a fallback. Changes go straight to the stores, and the
 * two that take time, the name and the avatar, run as coroutines.
 */
#include "profile_view_model.h"

#include "failure_text.h"

#include <QVariantMap>

namespace mivo {

// Built on the first call and kept for the whole run, so the returned reference stays valid. An
// option without a code is the one that follows the system.
const QList<ProfileViewModel::LanguageOption> &ProfileViewModel::languageOptionList()
{
    // The labels read the same in every interface language, so each can be found by its speakers.
    static const QList<LanguageOption> options = {
        {QStringLiteral("🌐"), QStringLiteral("Follow System"), std::nullopt},
        {QStringLiteral("🇺🇸"), QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("🇨🇳"), QStringLiteral("中文"), QStringLiteral("zh")},
        {QStringLiteral("🇯🇵"), QStringLiteral("日本語"), QStringLiteral("ja")},
    };
    return options;
}

void ProfileViewModel::setProfile(ProfileState *profile)
{
    if (profile == m_profile)
        return;
    // Without this, a replaced store that is still alive would go on triggering updates here. A
    // store already destroyed reads as null, and Qt has dropped its connections by itself.
    if (m_profile)
        disconnect(m_profile, nullptr, this, nullptr);
    m_profile = profile;
    if (m_profile)
        connect(m_profile, &ProfileState::changed, this, &ProfileViewModel::accountChanged);
    Q_EMIT profileChanged();
    // The account values come from the new store, so they have to be read again although that
    // store has signalled nothing yet.
    Q_EMIT accountChanged();
}

void ProfileViewModel::setLocaleState(LocaleState *locale)
{
    if (locale == m_locale)
        return;
    if (m_locale)
        disconnect(m_locale, nullptr, this, nullptr);
    m_locale = locale;
    if (m_locale)
        connect(m_locale, &LocaleState::changed, this, &ProfileViewModel::languageChanged);
    Q_EMIT localeStateChanged();
    Q_EMIT languageChanged();
}

void ProfileViewModel::setAppearance(AppearanceState *appearance)
{
    if (appearance == m_appearance)
        return;
    if (m_appearance)
        disconnect(m_appearance, nullptr, this, nullptr);
    m_appearance = appearance;
    if (m_appearance)
        connect(m_appearance, &AppearanceState::changed, this, &ProfileViewModel::themeChanged);
    // One signal is enough here, because the appearance property and the values taken from it all
    // notify through themeChanged.
    Q_EMIT themeChanged();
}

void ProfileViewModel::setTray(TrayState *tray)
{
    if (tray == m_tray)
        return;
    if (m_tray)
        disconnect(m_tray, nullptr, this, nullptr);
    m_tray = tray;
    if (m_tray)
        connect(m_tray, &TrayState::changed, this, &ProfileViewModel::trayChanged);
    Q_EMIT trayChanged();
}

void ProfileViewModel::setKeepInTray(bool keep)
{
    if (m_tray)
        m_tray->setKeepInTray(keep);
}

QString ProfileViewModel::themeLabel(const QString &mode)
{
    if (mode == AppearanceState::lightMode)
        return translatedText(QStringLiteral("themeLight"));
    if (mode == AppearanceState::darkMode)
        return translatedText(QStringLiteral("themeDark"));
    // Takes in the system mode and any mode that is not known here.
    return translatedText(QStringLiteral("followSystem"));
}

QString ProfileViewModel::currentThemeLabel() const
{
    return themeLabel(m_appearance ? m_appearance->mode() : AppearanceState::systemMode);
}

QVariantList ProfileViewModel::themeOptions() const
{
    const QString current = m_appearance ? m_appearance->mode() : AppearanceState::systemMode;
    QVariantList options;
    for (const QString &mode : AppearanceState::modes()) {
        options.append(QVariantMap{{QStringLiteral("mode"), mode},
                                   {QStringLiteral("label"), themeLabel(mode)},
                                   {QStringLiteral("current"), mode == current}});
    }
    return options;
}

void ProfileViewModel::chooseTheme(const QString &mode)
{
    if (m_appearance)
        m_appearance->setMode(mode);
    // Sent even when no store is set, so whoever waits for the choice to end is not left waiting.
    Q_EMIT themeChosen();
}

const std::optional<User> &ProfileViewModel::user() const
{
    // The function returns a reference, so the empty value must outlive the call; a local one
    // would leave it dangling.
    static const std::optional<User> nobody;
    return m_profile ? m_profile->user() : nobody;
}

// The three names differ only in what they give when there is no user: a word to show here, a
// single character for the avatar, and an empty text for the edit field.
QString ProfileViewModel::displayName() const
{
    return user() ? user()->displayName : QStringLiteral("Unknown");
}

QString ProfileViewModel::avatarName() const
{
    return user() ? user()->displayName : QStringLiteral("?");
}

QString ProfileViewModel::editableName() const
{
    return user() ? user()->displayName : QString();
}

QString ProfileViewModel::avatarUrl() const
{
    return m_profile ? m_profile->pictureAddress() : QString();
}

QString ProfileViewModel::phone() const
{
    return user() ? user()->countryCode + u' ' + user()->phone : QString();
}

QString ProfileViewModel::languageLabel(const std::optional<QString> &pinned)
{
    if (!pinned)
        return translatedText(QStringLiteral("followSystem"));
    for (const LanguageOption &option : languageOptionList()) {
        // The pinned code is known to be set by now, so the option without a code cannot match.
        if (option.code == pinned)
            return option.label;
    }
    // A pinned code outside the list, "fr" for instance, is shown as "fr".
    return *pinned;
}

QString ProfileViewModel::currentLanguageLabel() const
{
    return languageLabel(m_locale ? m_locale->locale() : std::nullopt);
}

QVariantList ProfileViewModel::languageOptions() const
{
    const std::optional<QString> pinned = m_locale ? m_locale->locale() : std::nullopt;
    QVariantList options;
    for (const LanguageOption &option : languageOptionList()) {
        // Two empty optionals compare equal, so "Follow System" is marked as current when nothing
        // is pinned. A pinned code outside the list marks no option.
        options.append(QVariantMap{{QStringLiteral("flag"), option.flag},
                                   {QStringLiteral("label"), option.label},
                                   {QStringLiteral("code"), option.code.value_or(QString())},
                                   {QStringLiteral("current"), option.code == pinned}});
    }
    return options;
}

void ProfileViewModel::saveDisplayName(const QString &text)
{
    saveDisplayNameTask(text.trimmed());
}

// Owns its copy of the name, as the trimmed text passed in is a temporary that ends while the
// rename is still waiting.
QCoro::Task<> ProfileViewModel::saveDisplayNameTask(QString name)
{
    QPointer self(this);
    if (!name.isEmpty() && m_profile)
        co_await m_profile->rename(name);
    // Reached after a blank name, a missing store and a finished rename alike, and it does not
    // tell them apart: the result of the rename is not looked at.
    if (self)
        Q_EMIT displayNameDone();
}

void ProfileViewModel::changeAvatar()
{
    changeAvatarTask();
}

QCoro::Task<> ProfileViewModel::changeAvatarTask()
{
    if (!m_profile)
        co_return;
    QPointer self(this);
    const ProfileState::PictureOutcome outcome = co_await m_profile->changePicture();
    // A refusal of the profile change itself is shown by the avatar staying as it was.
    if (self && outcome == ProfileState::PictureOutcome::Failed)
        Q_EMIT noticeRequested(translatedText(QStringLiteral("failedUpdateAvatar")));
}

void ProfileViewModel::chooseLanguage(const QString &code)
{
    if (m_locale)
        m_locale->setLocaleCode(code);
}

} // namespace mivo
