#include "mivo_app.h"

#include "api_client.h"
#include "app_localizations.h"
#include "auth_state.h"
#include "client_log.h"
#include "history_store.h"
#include "locale_state.h"
#include "network_watch.h"
#include "platform.h"
#include "server_address.h"
#include "storage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

namespace mivo {

namespace {
MivoApp *s_instance = nullptr;
}

MivoApp::MivoApp(Platform &platform, AppSettings settings, QObject *parent)
    : QObject(parent), m_platform(platform),
      m_settings(settings.withChosenServer(ServerChoice::remembered(platform.preferences()))),
      m_server(platform.preferences(), m_settings.apiUrl, m_settings.wsUrl,
               !m_settings.realtimeDerived),
      m_api(std::make_unique<ApiClient>(m_settings.apiUrl)),
      m_storage(std::make_unique<Storage>(platform.preferences(), platform.secureStore(),
                                          m_settings.apiUrl)),
      m_auth(*m_api, *m_storage), m_locale(platform.preferences()),
      m_appearance(platform.preferences(), platform.colorScheme()),
      m_tray(platform.preferences(), platform.trayIcon())
{
    Q_ASSERT(!s_instance);
    s_instance = this;
    // The frame is built from the language store, so it is the first store made.
    connect(&m_locale, &LocaleState::changed, this, &MivoApp::applyLanguage);
    applyLanguage();
    connect(this, &MivoApp::sessionChanged, this, &MivoApp::windowTitleChanged);
    connect(this, &MivoApp::windowTitleChanged, this, &MivoApp::updateTray);
    connect(this, &MivoApp::languageChanged, &m_tray, &TrayState::retranslate);
    connect(&m_tray, &TrayState::windowRequested, this, &MivoApp::windowRequested);
    // The history of an account stays on the device after a refused login, until its user
    // logs out or someone else signs in.
    connect(&m_auth, &AuthState::accountReplaced, this, [this](const QString &previousUserId) {
        if (!m_settings.historyDir.isEmpty())
            HistoryStore::remove(m_settings.historyDir, previousUserId, m_settings.apiUrl);
    });
    connect(&m_server, &ServerChoice::changed, this, &MivoApp::applyServer);
    m_tray.retranslate();
    updateTray();
}

void MivoApp::applyServer()
{
    // Chosen on the login screen, so nobody is signed in: nothing of a login has to move.
    Q_ASSERT(!m_session);
    m_settings.apiUrl = m_server.apiUrl();
    m_settings.wsUrl = m_server.wsUrl();
    m_api->setBaseUrl(m_settings.apiUrl);
    m_storage->setServer(m_settings.apiUrl);
}

void MivoApp::updateTray()
{
    m_tray.showStatus(windowTitle(), m_session ? m_session->unreadTotal() : 0);
}

QString MivoApp::windowTitle() const
{
    const int unread = m_session ? m_session->unreadTotal() : 0;
    return unread > 0 ? QStringLiteral("(%1) ").arg(unread) + title() : title();
}

MivoApp::~MivoApp()
{
    // Screens are gone by now; the session must not outlive the services it works with.
    if (m_session)
        delete m_session.release();
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    if (m_toolkitTranslator)
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
    s_instance = nullptr;
}

MivoApp *MivoApp::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void MivoApp::beginSession()
{
    if (m_session || !m_auth.signedIn())
        return;
    std::unique_ptr<HistoryStore> history =
        m_settings.historyDir.isEmpty()
            ? nullptr
            : HistoryStore::open(m_settings.historyDir, m_auth.userId(), m_settings.apiUrl);
    m_session.reset(new Session(SessionServices{*m_api, m_platform}, m_auth, std::move(history),
                                m_settings.wsUrl));
    connect(m_session.get(), &Session::ended, this, &MivoApp::endSession);
    connect(m_session.get(), &Session::unreadTotalChanged, this, &MivoApp::windowTitleChanged);
    connect(m_session.get(), &Session::windowRequested, this, &MivoApp::windowRequested);
    Q_EMIT sessionChanged();
    Q_EMIT homeRequested();
}

bool MivoApp::resumeFromDevice()
{
    if (m_session || m_auth.signedIn() || m_settings.historyDir.isEmpty() ||
        !m_storage->getAutoLogin())
        return false;
    const std::optional<QString> token = m_storage->getToken();
    const std::optional<User> user = m_storage->savedUser();
    if (!token || !user ||
        !QFileInfo::exists(
            HistoryStore::pathFor(m_settings.historyDir, user->id, m_settings.apiUrl)))
        return false;
    m_auth.resume(*token, *user);
    beginSession();
    if (m_session)
        m_session->verifyLogin();
    return true;
}

QString MivoApp::pictureAddress(const QString &address) const
{
    return absoluteServerAddress(address, m_settings.apiUrl).value_or(QString());
}

void MivoApp::startDesktopServices()
{
    if (m_servicesStarted)
        return;
    m_servicesStarted = true;
    m_tray.showIcon();
    watchNetwork();
}

void MivoApp::watchNetwork()
{
    // Tells a signed-in session when the network comes back, so a connection that died with it
    // is replaced at once. Where the system does not say, reconnection still follows its own
    // schedule.
    m_network = std::make_unique<NetworkWatch>(QDBusConnection::systemBus());
    connect(m_network.get(), &NetworkWatch::regained, this, [this] {
        if (m_session)
            m_session->handleNetworkRegained();
    });
}

void MivoApp::endSession()
{
    // The login screen replaces every signed-in screen before the session, and with it every
    // store of the account, is freed.
    Q_EMIT loginRequested();
    m_session.reset();
    Q_EMIT sessionChanged();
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
