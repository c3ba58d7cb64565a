#include "mivo_app.h"

#include "api_client.h"
#include "app_localizations.h"
#include "auth_state.h"
#include "locale_state.h"
#include "platform.h"
#include "storage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace mivo {

namespace {
MivoApp *s_instance = nullptr;
}

MivoApp::MivoApp(Platform &platform, AppSettings settings, QObject *parent)
    : QObject(parent),
      m_platform(platform),
      m_settings(std::move(settings)),
      m_api(std::make_unique<ApiClient>(m_settings.apiUrl)),
      m_storage(std::make_unique<Storage>(platform.preferences(), platform.secureStore()))
{
    Q_ASSERT(!s_instance);
    s_instance = this;
    // The frame is built from the language store, so it is the first store made.
    connect(&locale(), &LocaleState::changed, this, &MivoApp::applyLanguage);
    applyLanguage();
}

MivoApp::~MivoApp()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    if (m_toolkitTranslator)
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
    s_instance = nullptr;
}

MivoApp *MivoApp::instance()
{
    return s_instance;
}

MivoApp *MivoApp::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

AuthState &MivoApp::auth()
{
    if (!m_auth)
        m_auth = std::make_unique<AuthState>(*m_api, *m_storage);
    return *m_auth;
}

ConversationState &MivoApp::conversations()
{
    if (!m_conversations) {
        // Asked at every use, so it always names whoever is signed in now.
        auto currentUserId = [this] { return auth().userId(); };
        m_conversations = std::make_unique<ConversationState>(*m_api, currentUserId);
    }
    return *m_conversations;
}

ChatState &MivoApp::chat()
{
    if (!m_chat)
        m_chat = std::make_unique<ChatState>(*m_api);
    return *m_chat;
}

PresenceState &MivoApp::presence()
{
    if (!m_presence)
        m_presence = std::make_unique<PresenceState>();
    return *m_presence;
}

LocaleState &MivoApp::locale()
{
    if (!m_locale)
        m_locale = std::make_unique<LocaleState>(m_platform.preferences());
    return *m_locale;
}

void MivoApp::applyLanguage()
{
    const QString language =
        AppLocalizations::resolveLanguage(locale().locale(), QLocale::system().uiLanguages());
    if (language == m_language && m_translator)
        return;
    m_language = language;

    // Translators consulted last-installed first: ours must win over the toolkit's own texts.
    if (m_toolkitTranslator)
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
    m_toolkitTranslator = std::make_unique<QTranslator>();
    if (m_toolkitTranslator->load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_toolkitTranslator.get());

    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::make_unique<AppTranslator>(language);
    QCoreApplication::installTranslator(m_translator.get());
    Q_EMIT languageChanged();
}

} // namespace mivo
