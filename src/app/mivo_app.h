#pragma once

#include "app_settings.h"
#include "auth_state.h"
#include "chat_state.h"
#include "conversation_state.h"
#include "locale_state.h"
#include "presence_state.h"
#include "realtime_link.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>

class QTranslator;

namespace mivo {

class ApiClient;
class Platform;
class Storage;

// The application root: owns the one REST client and the stores, applies the interface
// language, and asks the window to show the home or the login screen.
class MivoApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(mivo::AuthState *auth READ authPointer CONSTANT)
    Q_PROPERTY(mivo::LocaleState *localeState READ localePointer CONSTANT)
    Q_PROPERTY(mivo::ConversationState *conversations READ conversationsPointer CONSTANT)
    Q_PROPERTY(mivo::ChatState *chat READ chatPointer CONSTANT)
    Q_PROPERTY(mivo::PresenceState *presence READ presencePointer CONSTANT)

public:
    MivoApp(Platform &platform, AppSettings settings, QObject *parent = nullptr);
    ~MivoApp() override;

    // The one root of this process, for QML and for the view-models QML creates.
    static MivoApp *instance();
    static MivoApp *create(QQmlEngine *, QJSEngine *);

    static QString title() { return QStringLiteral("Mivo IM"); }
    const AppSettings &settings() const { return m_settings; }
    Platform &platform() const { return m_platform; }
    ApiClient &api() const { return *m_api; }
    Storage &storage() const { return *m_storage; }

    // Stores are made the first time something reads them and live as long as the root.
    AuthState &auth();
    ConversationState &conversations();
    ChatState &chat();
    PresenceState &presence();
    LocaleState &locale();

    // The language the interface shows now ("en", "zh", "ja", or a pinned unsupported code).
    const QString &language() const { return m_language; }

    void showHome() { Q_EMIT homeRequested(); }
    void showLogin() { Q_EMIT loginRequested(); }

    // A short message at the bottom of the window.
    void showNotice(const QString &text) { Q_EMIT noticeRequested(text); }

    // The realtime client of the home screen, for screens opened above it.
    RealtimeLink &realtime() { return m_realtime; }

    // Opens the chat screen for this conversation on top of the home screen.
    void openChat(ConversationPtr conversation)
    {
        m_chatConversation = std::move(conversation);
        Q_EMIT chatRequested();
    }
    // The conversation of the chat screen being opened (or open).
    const ConversationPtr &chatConversation() const { return m_chatConversation; }

Q_SIGNALS:
    void languageChanged();
    void homeRequested();
    void loginRequested();
    void chatRequested();
    void noticeRequested(const QString &text);

private:
    AuthState *authPointer() { return &auth(); }
    LocaleState *localePointer() { return &locale(); }
    ConversationState *conversationsPointer() { return &conversations(); }
    ChatState *chatPointer() { return &chat(); }
    PresenceState *presencePointer() { return &presence(); }
    void applyLanguage();

    Platform &m_platform;
    AppSettings m_settings;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<Storage> m_storage;
    std::unique_ptr<AuthState> m_auth;
    std::unique_ptr<ConversationState> m_conversations;
    std::unique_ptr<ChatState> m_chat;
    std::unique_ptr<PresenceState> m_presence;
    std::unique_ptr<LocaleState> m_locale;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<QTranslator> m_toolkitTranslator;
    QString m_language;
    RealtimeLink m_realtime;
    ConversationPtr m_chatConversation;
};

} // namespace mivo
