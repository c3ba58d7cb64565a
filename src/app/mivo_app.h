#pragma once

#include "app_settings.h"
#include "appearance_state.h"
#include "auth_state.h"
#include "locale_state.h"
#include "server_choice.h"
#include "session.h"
#include "tray_state.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>

class QTranslator;

namespace mivo {

class ApiClient;
class NetworkWatch;
class Platform;
class Storage;

// The application root: owns what outlives a login (the one REST client, the authentication,
// language, appearance and tray stores) and the signed-in session while there is one, applies
// the interface language, and asks the window to show the home or the login screen.
class MivoApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    // The title with the unread total in front, "(3) Mivo IM", while there is one.
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(mivo::AuthState *auth READ authPointer CONSTANT)
    Q_PROPERTY(mivo::LocaleState *localeState READ localePointer CONSTANT)
    // Light or dark, for every colour the screens draw.
    Q_PROPERTY(mivo::AppearanceState *appearance READ appearancePointer CONSTANT)
    // The tray icon and whether closing the window keeps the application running there.
    Q_PROPERTY(mivo::TrayState *tray READ trayPointer CONSTANT)
    // The server the client talks to, which the login screen lets a person choose.
    Q_PROPERTY(mivo::ServerChoice *server READ serverPointer CONSTANT)
    // The signed-in session, with everything of that account; null while nobody is signed in.
    Q_PROPERTY(mivo::Session *session READ session NOTIFY sessionChanged)

public:
    MivoApp(Platform &platform, AppSettings settings, QObject *parent = nullptr);
    ~MivoApp() override;

    // The one root of this process, for QML.
    static MivoApp *create(QQmlEngine *, QJSEngine *);

    static QString title() { return QStringLiteral("Mivo IM"); }
    QString windowTitle() const;
    const AppSettings &settings() const { return m_settings; }
    Platform &platform() const { return m_platform; }
    ApiClient &api() const { return *m_api; }
    Storage &storage() const { return *m_storage; }

    // The stores live as long as the root.
    AuthState &auth() { return m_auth; }
    LocaleState &locale() { return m_locale; }
    AppearanceState &appearance() { return m_appearance; }
    TrayState &tray() { return m_tray; }
    Session *session() const { return m_session.get(); }

    // The language the interface shows now ("en", "zh", "ja", or a pinned unsupported code).
    const QString &language() const { return m_language; }

    // After a sign-in: makes the session and shows the home screen. Does nothing unless
    // someone is signed in and no session runs.
    Q_INVOKABLE void beginSession();
    // At start: with auto-login, a saved login and this device's history of that account, the
    // session begins at once on what the device kept, and the login is checked meanwhile.
    // False when there is nothing to resume from; the usual check then runs.
    Q_INVOKABLE bool resumeFromDevice();

    // Once the window has drawn its first screen: what that screen did not need, the tray icon
    // and the watch on the network, starts now. Runs once.
    void startDesktopServices();

    // A short message at the bottom of the window.
    Q_INVOKABLE void showNotice(const QString &text) { Q_EMIT noticeRequested(text); }
    // A picture address from the server as the window may load it: absolute on the signed-in
    // server, or "" for anything elsewhere, which is never fetched without the user asking.
    Q_INVOKABLE QString pictureAddress(const QString &address) const;

Q_SIGNALS:
    void languageChanged();
    void homeRequested();
    void loginRequested();
    void windowTitleChanged();
    void sessionChanged();
    void noticeRequested(const QString &text);
    // Something outside the window (a desktop notice, the tray) asks to see it: shown,
    // raised and focused (the application brings the window it loaded to the front).
    void windowRequested();

private:
    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };

    AuthState *authPointer() { return &m_auth; }
    LocaleState *localePointer() { return &m_locale; }
    AppearanceState *appearancePointer() { return &m_appearance; }
    TrayState *trayPointer() { return &m_tray; }
    ServerChoice *serverPointer() { return &m_server; }
    // Points the REST client, the saved login and later sessions at the chosen server.
    void applyServer();
    void updateTray();
    void applyLanguage();
    void endSession();
    void watchNetwork();

    Platform &m_platform;
    AppSettings m_settings;
    ServerChoice m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<Storage> m_storage;
    // Built in this order, each ready before anything can read it.
    AuthState m_auth;
    LocaleState m_locale;
    AppearanceState m_appearance;
    TrayState m_tray;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<QTranslator> m_toolkitTranslator;
    QString m_language;
    bool m_servicesStarted = false;
    std::unique_ptr<NetworkWatch> m_network;
    // Freed after the event that ended it has been delivered: it may end inside its own signal.
    std::unique_ptr<Session, DeleteLater> m_session;
};

} // namespace mivo
