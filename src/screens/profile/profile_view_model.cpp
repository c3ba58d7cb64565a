#include "profile_view_model.h"

#include "api_client.h"
#include "failure_text.h"
#include "platform.h"
#include "server_address.h"

#include <QVariantMap>

namespace mivo {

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

void ProfileViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(&m_session->auth(), nullptr, this, nullptr);
    m_session = session;
    if (m_session)
        connect(&m_session->auth(), &AuthState::changed, this, &ProfileViewModel::accountChanged);
    Q_EMIT sessionChanged();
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
    Q_EMIT themeChosen();
}

const std::optional<User> &ProfileViewModel::user() const
{
    static const std::optional<User> nobody;
    return m_session ? m_session->auth().user() : nobody;
}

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
    if (!user())
        return {};
    return absoluteServerAddress(user()->avatarUrl, m_session->api().baseUrl()).value_or(QString());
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
        if (option.code == pinned)
            return option.label;
    }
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
        options.append(QVariantMap{{QStringLiteral("flag"), option.flag},
                                   {QStringLiteral("label"), option.label},
                                   {QStringLiteral("code"), option.code.value_or(QString())},
                                   {QStringLiteral("current"), option.code == pinned}});
    }
    return options;
}

QString ProfileViewModel::avatarMimeType(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const bool png = dot >= 0 && fileName.mid(dot).compare(u".png", Qt::CaseInsensitive) == 0;
    return png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

void ProfileViewModel::saveDisplayName(const QString &text)
{
    saveDisplayNameTask(text.trimmed());
}

QCoro::Task<> ProfileViewModel::saveDisplayNameTask(QString name)
{
    QPointer self(this);
    if (!name.isEmpty() && m_session)
        co_await m_session->auth().updateProfile(std::nullopt, name);
    if (self)
        Q_EMIT displayNameDone();
}

void ProfileViewModel::changeAvatar()
{
    changeAvatarTask();
}

QCoro::Task<> ProfileViewModel::changeAvatarTask()
{
    if (!m_session)
        co_return;
    QPointer self(this);
    QPointer<Session> session = m_session;
    const std::optional<PickedFile> picked = co_await session->platform().filePicker().pickImage();
    if (!picked || !self || !session || session->hasEnded())
        co_return;
    try {
        const UploadResult uploaded = co_await session->api().uploadFileFromPath(
            picked->path, picked->name, avatarMimeType(picked->name));
        if (!self || !session || session->hasEnded())
            co_return;
        // A refusal of the profile change itself is shown by the avatar staying as it was.
        co_await session->auth().updateProfile(uploaded.url, std::nullopt);
    } catch (const std::exception &) {
        if (self)
            Q_EMIT noticeRequested(translatedText(QStringLiteral("failedUpdateAvatar")));
    }
}

void ProfileViewModel::chooseLanguage(const QString &code)
{
    if (m_locale)
        m_locale->setLocaleCode(code);
}

QString ProfileViewModel::currentConnectionId() const
{
    return m_session ? m_session->connectionId().value_or(QString()) : QString();
}

} // namespace mivo
