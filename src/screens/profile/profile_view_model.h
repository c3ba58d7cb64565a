#pragma once

#include "appearance_state.h"
#include "locale_state.h"
#include "profile_state.h"
#include "tray_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>

namespace mivo {

// The "Me" tab: the signed-in account as it shows, and the changes its owner makes to it.
// Everything shown is read from the stores, so a new name, avatar or language shows at once.
class ProfileViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::ProfileState *profile READ profile WRITE setProfile NOTIFY profileChanged)
    Q_PROPERTY(mivo::LocaleState *localeState READ localeState WRITE setLocaleState NOTIFY
                   localeStateChanged)
    Q_PROPERTY(
        mivo::AppearanceState *appearance READ appearance WRITE setAppearance NOTIFY themeChanged)
    Q_PROPERTY(QString currentThemeLabel READ currentThemeLabel NOTIFY themeChanged)
    // System, light, dark: each with its label and whether it is the one in use.
    Q_PROPERTY(QVariantList themeOptions READ themeOptions NOTIFY themeChanged)
    Q_PROPERTY(mivo::TrayState *tray READ tray WRITE setTray NOTIFY trayChanged)
    // The switch is offered only where the desktop has a tray.
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY trayChanged)
    Q_PROPERTY(bool keepInTray READ keepInTray NOTIFY trayChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY accountChanged)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY accountChanged)
    Q_PROPERTY(QString editableName READ editableName NOTIFY accountChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY accountChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY accountChanged)
    Q_PROPERTY(QString currentLanguageLabel READ currentLanguageLabel NOTIFY languageChanged)
    Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY languageChanged)

public:
    struct LanguageOption
    {
        QString flag;
        QString label;
        std::optional<QString> code;
    };
    static const QList<LanguageOption> &languageOptionList();

    using QObject::QObject;

    ProfileState *profile() const { return m_profile; }
    void setProfile(ProfileState *profile);
    LocaleState *localeState() const { return m_locale; }
    void setLocaleState(LocaleState *locale);
    AppearanceState *appearance() const { return m_appearance; }
    void setAppearance(AppearanceState *appearance);
    QString currentThemeLabel() const;
    QVariantList themeOptions() const;
    static QString themeLabel(const QString &mode);
    Q_INVOKABLE void chooseTheme(const QString &mode);
    TrayState *tray() const { return m_tray; }
    void setTray(TrayState *tray);
    bool trayAvailable() const { return m_tray && m_tray->available(); }
    bool keepInTray() const { return m_tray && m_tray->keepInTray(); }
    Q_INVOKABLE void setKeepInTray(bool keep);

    // "Unknown" and "?" stand in while nobody is signed in.
    QString displayName() const;
    QString avatarName() const;
    QString editableName() const;
    QString avatarUrl() const;
    QString phone() const;
    QString currentLanguageLabel() const;
    // Per option: flag, label, code ("" follows the system) and whether it is the one in use.
    QVariantList languageOptions() const;

    // "Follow System" for none, else the option's label, else the pinned code itself.
    static QString languageLabel(const std::optional<QString> &pinned);
    // Saves the trimmed name unless it is blank; `displayNameDone` follows either way.
    Q_INVOKABLE void saveDisplayName(const QString &text);
    Q_INVOKABLE void changeAvatar();
    // An empty code follows the system language again.
    Q_INVOKABLE void chooseLanguage(const QString &code);

Q_SIGNALS:
    void profileChanged();
    void localeStateChanged();
    void themeChanged();
    // Follows every choice of theme, the one already in force too: the choice is made.
    void themeChosen();
    void trayChanged();
    void accountChanged();
    void languageChanged();
    void displayNameDone();
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> saveDisplayNameTask(QString name);
    QCoro::Task<> changeAvatarTask();
    const std::optional<User> &user() const;

    QPointer<ProfileState> m_profile;
    QPointer<LocaleState> m_locale;
    QPointer<AppearanceState> m_appearance;
    QPointer<TrayState> m_tray;
};

} // namespace mivo
