// The authentication store and what it keeps between runs, against the development server
// (and a fixture server where a case needs an odd or absent answer).
#include "api_client.h"
#include "auth_state.h"
#include "demo_accounts.h"
#include "fake_platform.h"
#include "fixture_server.h"
#include "remembered_login.h"
#include "server_process.h"
#include "storage.h"
#include "tcp_relay.h"
#include "test_utils.h"

#include <QSignalSpy>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

namespace {

// One run of the program: the stores over a preference store that outlives it.
struct Session
{
    // Declaration order matters: auth is built from api and storage, and members are initialised
    // in this order and destroyed in reverse, so auth has to stay last.
    ApiClient api;
    Storage storage;
    AuthState auth;

    // Nothing is loaded by the tests' own hand here; what was saved comes in through the platform.
    // Building a second Session on the same FakePlatform therefore acts as a restart of the
    // program, which several tests rely on.
    Session(const QString &apiUrl, FakePlatform &platform)
        : api(apiUrl), storage(platform.platform.preferences(), platform.platform.secureStore()),
          auth(api, storage)
    {
    }
};

} // namespace

// One development server is started for the class and serves the tests that need real accounts, so
// what a test changes on an account stays changed for those after it. A FixtureServer stands in
// where the answer must be odd, or where the point is that no request is sent at all. Saved data
// is not shared: each test has its own FakePlatform, which must be declared before the sessions
// that use it.
class TestAuthState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void autoLoginOffIgnoresTheSavedToken();
    void savedTokenAccepted();
    void savedTokenRejectedWithoutCredentials();
    void unreachableServerThenRememberedCredentials();
    void offlineStartWithNothingCachedRetriesTheToken_data();
    void offlineStartWithNothingCachedRetriesTheToken();
    void legacyPasswordMovesToTheSecureStore();
    void legacyPasswordThatDoesNotDecode_data();
    void legacyPasswordThatDoesNotDecode();
    void noSecureStoreMeansNothingRemembered();
    void rememberOffForgetsCredentials();
    void loginFailures_data();
    void loginFailures();
    void loginAnnouncesStartAndEnd();
    void logoutForgetsEverythingButTheLanguage();
    void passwordAndProfile();
    void updateProfileBeforeLoginSendsNothing();
    void savedLoginBelongsToItsServer();

private:
    // Created in initTestCase and kept until the test object goes, so its port and URL stay the
    // same for all tests.
    std::unique_ptr<ServerProcess> m_server;
};

// Qt Test calls this before the first test, and when it fails none of the test functions run, so
// they can use m_server without checking it.
void TestAuthState::initTestCase()
{
    m_server = std::make_unique<ServerProcess>();
    QVERIFY2(m_server->start(), "the development server did not start");
}

// A switched-off auto-login has to be noticed before the network is touched: the request list
// stays empty. The token is ignored, not erased, so it is still stored afterwards.
void TestAuthState::autoLoginOffIgnoresTheSavedToken()
{
    FixtureServer server;
    FakePlatform platform;
    platform.preferences->setText(Storage::tokenKey, QStringLiteral("saved"));
    saveAliceLogin(platform, false);
    Session session(server.baseUrl(), platform);

    QVERIFY(!run(session.auth.tryAutoLogin()));
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(platform.preferences->text(Storage::tokenKey), std::optional<QString>(u"saved"_qs));
}

void TestAuthState::savedTokenAccepted()
{
    FakePlatform platform;
    {
        Session first(m_server->apiUrl(), platform);
        QVERIFY(run(first.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
        // With the cached user removed, the profile can come only from the server's answer, and
        // the later check on this key proves that it was written back.
        platform.preferences->remove(Storage::userKey);
        platform.preferences->setBoolean(Storage::autoLoginKey, true);
    }
    Session next(m_server->apiUrl(), platform);
    // Created just before the auto-login so that it counts only the signals of that step. Exactly
    // one is expected: listeners see a single change to the signed-in state.
    QSignalSpy changed(&next.auth, &AuthState::changed);

    QVERIFY(run(next.auth.tryAutoLogin()));
    QVERIFY(next.auth.user());
    QCOMPARE(next.auth.token(), platform.preferences->text(Storage::tokenKey));
    // The token lives in three places, the preferences, the AuthState and the ApiClient, and these
    // two checks require all three to agree.
    QCOMPARE(next.api.token(), next.auth.token());
    QVERIFY(platform.preferences->text(Storage::userKey)->contains(next.auth.user()->id));
    QCOMPARE(changed.size(), 1);
}

// The server can be reached and refuses the token, and no credentials are saved to fall back on.
// The token then goes from both the preferences and the client.
void TestAuthState::savedTokenRejectedWithoutCredentials()
{
    FakePlatform platform;
    platform.preferences->setBoolean(Storage::autoLoginKey, true);
    platform.preferences->setText(Storage::tokenKey, QStringLiteral("forged"));
    platform.preferences->setText(Storage::userKey, QStringLiteral(R"({"id":"x"})"));
    Session session(m_server->apiUrl(), platform);

    QVERIFY(!run(session.auth.tryAutoLogin()));
    QVERIFY(!platform.preferences->contains(Storage::tokenKey));
    // Still says whose history the device holds, until someone else signs in.
    QVERIFY(platform.preferences->contains(Storage::userKey));
    QVERIFY(!session.api.token());
    // A refused token at startup is not reported as an error, unlike the unreachable server in the
    // next test, which sets "Connection failed".
    QVERIFY(!session.auth.error());
    // Unchecked means that no server has judged the token yet. This one was judged and refused, so
    // there is nothing left to retry.
    QVERIFY(!session.auth.hasUncheckedToken());
}

// Separates two failures that both make tryAutoLogin return false: no answer at all, which keeps
// the token, and a refusal, after which the remembered credentials are tried.
void TestAuthState::unreachableServerThenRememberedCredentials()
{
    FakePlatform platform;
    rememberAlice(platform);
    platform.preferences->setText(Storage::tokenKey, QStringLiteral("saved"));
    {
        Session offline(FixtureServer::closedUrl(), platform);
        QVERIFY(!run(offline.auth.tryAutoLogin()));
        QCOMPARE(offline.auth.error(), std::optional<QString>(u"Connection failed"_qs));
        // Nobody refused the token: it stays, to be tried again.
        QCOMPARE(platform.preferences->text(Storage::tokenKey),
                 std::optional<QString>(u"saved"_qs));
        QVERIFY(offline.auth.hasUncheckedToken());
    }
    // The text "saved" was never issued by this server, so signing in can succeed only through the
    // remembered phone and password.
    Session online(m_server->apiUrl(), platform);
    QVERIFY(run(online.auth.tryAutoLogin()));
    QCOMPARE(online.auth.user()->phone, Demo::AlicePhone);
    QVERIFY(platform.preferences->contains(Storage::tokenKey));
}

void TestAuthState::offlineStartWithNothingCachedRetriesTheToken_data()
{
    QTest::addColumn<bool>("tokenValid");
    QTest::newRow("the server takes it once back") << true;
    QTest::newRow("the server refuses it once back") << false;
}

// The relay sits between client and server, so the connection can drop and return while one
// Session keeps running on the same URL. retrySavedToken must leave the token alone while the
// server is away, and accept or drop it once there is an answer.
void TestAuthState::offlineStartWithNothingCachedRetriesTheToken()
{
    QFETCH(bool, tokenValid);
    TcpRelay network(m_server->port());
    FakePlatform platform;
    {
        // This login goes straight to the server and not through the relay; it only serves to get
        // a genuine token into the preferences.
        Session first(m_server->apiUrl(), platform);
        QVERIFY(run(first.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
    }
    // For the refused case the genuine token is overwritten with text the server does not know.
    // Everything else is the same in both rows.
    if (!tokenValid)
        platform.preferences->setText(Storage::tokenKey, u"revoked"_qs);
    const std::optional<QString> token = platform.preferences->text(Storage::tokenKey);
    platform.preferences->remove(Storage::userKey);
    platform.preferences->setBoolean(Storage::autoLoginKey, true);

    network.setUp(false);
    Session start(network.httpUrl(), platform);
    QVERIFY(!run(start.auth.tryAutoLogin()));
    QVERIFY(start.auth.hasUncheckedToken());
    // A retry while the connection is still down changes nothing: it returns false and the stored
    // token equals the copy taken earlier.
    QVERIFY(!run(start.auth.retrySavedToken()));
    QCOMPARE(platform.preferences->text(Storage::tokenKey), token);

    network.setUp(true);
    // Set up after the failed attempts, so their signals are not counted and the one expected
    // below belongs to the successful retry.
    QSignalSpy changed(&start.auth, &AuthState::changed);
    QCOMPARE(run(start.auth.retrySavedToken()), tokenValid);
    QCOMPARE(start.auth.signedIn(), tokenValid);
    QVERIFY(!start.auth.hasUncheckedToken());
    if (tokenValid) {
        QCOMPARE(start.auth.token(), token);
        QCOMPARE(start.api.token(), token);
        QCOMPARE(start.auth.user()->phone, Demo::AlicePhone);
        QVERIFY(platform.preferences->contains(Storage::userKey));
        QCOMPARE(changed.size(), 1);
    } else {
        QVERIFY(!platform.preferences->contains(Storage::tokenKey));
        QVERIFY(!start.api.token());
    }
}

// No token is saved, so auto-login has to go through the stored credentials. Reading them moves
// the old password into the secure store and deletes the old entry, and the sign-in shows that the
// moved value is still correct.
void TestAuthState::legacyPasswordMovesToTheSecureStore()
{
    FakePlatform platform;
    platform.preferences->setBoolean(Storage::autoLoginKey, true);
    platform.preferences->setText(Storage::countryCodeKey, Demo::CountryCode);
    platform.preferences->setText(Storage::phoneKey, Demo::AlicePhone);
    // The old format is the base64 text of the password's UTF-8 bytes.
    platform.preferences->setText(Storage::legacyPasswordKey,
                                  QString::fromLatin1(Demo::Password.toUtf8().toBase64()));
    Session session(m_server->apiUrl(), platform);

    QVERIFY(run(session.auth.tryAutoLogin()));
    QVERIFY(!platform.preferences->contains(Storage::legacyPasswordKey));
    QCOMPARE(platform.secureStore->password, std::optional<QString>(Demo::Password));
}

// The rows fail at different stages. The first has characters outside the base64 alphabet. The
// second is valid base64, but its bytes FF FE FD cannot occur in UTF-8. The third cannot even be
// turned into Latin-1 bytes without loss.
void TestAuthState::legacyPasswordThatDoesNotDecode_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not base64") << "%%not base64%%";
    QTest::newRow("not utf-8") << QString::fromLatin1(QByteArray("\xff\xfe\xfd").toBase64());
    QTest::newRow("not latin-1") << "密码";
}

// An old password that cannot be decoded yields no credentials, even though country code and phone
// are present, and it is deleted so that it is not tried again at each start.
void TestAuthState::legacyPasswordThatDoesNotDecode()
{
    QFETCH(QString, stored);
    FakePlatform platform;
    platform.preferences->setText(Storage::countryCodeKey, QStringLiteral("+86"));
    platform.preferences->setText(Storage::phoneKey, QStringLiteral("1"));
    platform.preferences->setText(Storage::legacyPasswordKey, stored);
    Storage storage(platform.platform.preferences(), platform.platform.secureStore());

    QVERIFY(!run(storage.getSavedCredentials()));
    QVERIFY(!platform.preferences->contains(Storage::legacyPasswordKey));
}

void TestAuthState::noSecureStoreMeansNothingRemembered()
{
    FakePlatform platform;
    platform.secureStore->available = false;
    Storage storage(platform.platform.preferences(), platform.platform.secureStore());

    // The password is the third argument and the phone the fourth. Both are strings, so a swap
    // would compile.
    run(storage.saveLoginPrefs(true, u"+86"_qs, u"s3cret"_qs, u"138"_qs, true));

    QVERIFY(!run(storage.getSavedCredentials()));
    // The user's choice to remember is kept even though the password itself could not be stored.
    QVERIFY(storage.getRememberPassword());
    // Without a secure store the password must not land in the plain preferences under any of
    // these keys, which also catches a mix-up of phone and password.
    for (const QString &key :
         {Storage::countryCodeKey, Storage::phoneKey, Storage::legacyPasswordKey})
        QVERIFY(platform.preferences->text(key) != std::optional<QString>(u"s3cret"_qs));
    QVERIFY(!platform.preferences->contains(Storage::legacyPasswordKey));
}

void TestAuthState::rememberOffForgetsCredentials()
{
    FakePlatform platform;
    rememberAlice(platform);
    platform.preferences->setText(Storage::legacyPasswordKey, QStringLiteral("b2xk"));
    Storage storage(platform.platform.preferences(), platform.platform.secureStore());
    // Shows that there is something to forget; otherwise the same call further down would also
    // fail if nothing had ever been saved.
    QVERIFY(run(storage.getSavedCredentials()));

    // With remembering off, the values passed in are not stored either: the country code and phone
    // keys are absent afterwards.
    run(storage.saveLoginPrefs(false, u"+86"_qs, u"pw"_qs, u"1"_qs, false));

    QVERIFY(!run(storage.getSavedCredentials()));
    QVERIFY(!platform.secureStore->password);
    QVERIFY(!platform.preferences->contains(Storage::countryCodeKey));
    QVERIFY(!platform.preferences->contains(Storage::phoneKey));
    QVERIFY(!platform.preferences->contains(Storage::legacyPasswordKey));
    // The two choices are written as false, not removed. Comparing with an optional that holds
    // false tells the two apart, since a missing key would give an empty optional.
    QCOMPARE(platform.preferences->boolean(Storage::rememberPasswordKey),
             std::optional<bool>(false));
    QCOMPARE(platform.preferences->boolean(Storage::autoLoginKey), std::optional<bool>(false));
}

// The expected text depends on how far reading the answer gets. A readable error text is shown as
// it is, a body that is not JSON gives "Invalid server response", and JSON of the wrong shape
// gives "Connection failed", even with status 200.
void TestAuthState::loginFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("refused") << 401 << QByteArray("application/json")
                             << QByteArray(R"({"error":"Invalid phone number or password"})")
                             << "Invalid phone number or password";
    QTest::newRow("gateway page") << 502 << QByteArray("text/html") << QByteArray("<html/>")
                                  << "Invalid server response";
    QTest::newRow("error is a number") << 400 << QByteArray("application/json")
                                       << QByteArray(R"({"error":3})") << "Connection failed";
    QTest::newRow("success without token")
        << 200 << QByteArray("application/json") << QByteArray(R"({"user":{"id":"u"}})")
        << "Connection failed";
}

void TestAuthState::loginFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    FixtureServer server;
    server.enqueue({status, contentType, body, "X"});
    FakePlatform platform;
    // A failed login must not cost the user an earlier one: this token is still in the preferences
    // at the end.
    platform.preferences->setText(Storage::tokenKey, QStringLiteral("earlier"));
    Session session(server.baseUrl(), platform);

    QVERIFY(!run(session.auth.login(u"+86"_qs, u"1"_qs, u"pw"_qs)));
    QCOMPARE(session.auth.error(), std::optional<QString>(expected));
    QVERIFY(!session.auth.isLoading());
    QVERIFY(!session.auth.user());
    QCOMPARE(platform.preferences->text(Storage::tokenKey), std::optional<QString>(u"earlier"_qs));
}

void TestAuthState::loginAnnouncesStartAndEnd()
{
    FakePlatform platform;
    Session session(m_server->apiUrl(), platform);
    QList<bool> loadingSeen;
    // Records the loading flag at each signal, so the list shows both how many signals came and
    // what a listener would have seen at that moment.
    connect(&session.auth, &AuthState::changed, this,
            [&] { loadingSeen << session.auth.isLoading(); });

    QVERIFY(!run(session.auth.login(u"+86"_qs, Demo::AlicePhone, u"wrong"_qs)));
    QVERIFY(session.auth.error());
    QVERIFY(run(session.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));

    // Each login signals twice, first with loading on and then with it off, whether it fails or
    // succeeds. Two logins give these four values, and an extra signal would make the list longer.
    QCOMPARE(loadingSeen, (QList<bool>{true, false, true, false}));
    // The error left by the first attempt is cleared by the successful second one.
    QVERIFY(!session.auth.error());
    QCOMPARE(session.api.token(), session.auth.token());
    QCOMPARE(platform.preferences->text(Storage::tokenKey), session.auth.token());
}

void TestAuthState::logoutForgetsEverythingButTheLanguage()
{
    FakePlatform platform;
    rememberAlice(platform);
    platform.preferences->setText(QStringLiteral("mivo_locale"), QStringLiteral("ja"));
    Session session(m_server->apiUrl(), platform);
    QVERIFY(run(session.auth.tryAutoLogin()));

    // Called directly and not through run, so what is checked next must already be done when it
    // returns.
    session.auth.logout();

    // Gone at once: a login screen opened right now must not find them.
    for (const QString &key :
         {Storage::tokenKey, Storage::userKey, Storage::countryCodeKey, Storage::phoneKey,
          Storage::rememberPasswordKey, Storage::autoLoginKey})
        QVERIFY2(!platform.preferences->contains(key), qPrintable(key));
    QVERIFY(!session.auth.user() && !session.auth.token() && !session.api.token());
    // The secure store is emptied in its own time, after logout has returned, so this check has to
    // wait for it.
    QVERIFY(waitFor([&] { return !platform.secureStore->password; }));
    QCOMPARE(platform.preferences->text(QStringLiteral("mivo_locale")),
             std::optional<QString>(u"ja"_qs));
}

void TestAuthState::passwordAndProfile()
{
    FakePlatform platform;
    Session session(m_server->apiUrl(), platform);
    QVERIFY(run(session.auth.login(Demo::CountryCode, Demo::BobPhone, Demo::Password)));

    // changePassword returns an optional error text, so an empty result means success. That is the
    // reverse of login and updateProfile, where a true result is the good one.
    const auto refused = run(session.auth.changePassword(u"not-it"_qs, u"newpass1"_qs));
    QVERIFY(refused && !refused->isEmpty());
    QVERIFY(!run(session.auth.changePassword(Demo::Password, u"newpass1"_qs)));
    // Puts the first password back, because the account lives on the server that all tests share
    // and would otherwise keep the new one.
    QVERIFY(!run(session.auth.changePassword(u"newpass1"_qs, Demo::Password)));

    QSignalSpy changed(&session.auth, &AuthState::changed);
    QVERIFY(run(session.auth.updateProfile(std::nullopt, u"Bobby 李"_qs)));
    QCOMPARE(session.auth.user()->displayName, u"Bobby 李"_qs);
    QCOMPARE(changed.size(), 1);
    // The cached profile follows the change, and the name is stored as plain characters rather
    // than as JSON escapes, or this search would not find it.
    QVERIFY(platform.preferences->text(Storage::userKey)->contains(u"Bobby 李"_qs));
}

// With nobody signed in there is no profile to change, so the call returns false before any
// request is made.
void TestAuthState::updateProfileBeforeLoginSendsNothing()
{
    FixtureServer server;
    FakePlatform platform;
    Session session(server.baseUrl(), platform);
    QVERIFY(!run(session.auth.updateProfile(std::nullopt, u"x"_qs)));
    QVERIFY(server.requests().isEmpty());
}

void TestAuthState::savedLoginBelongsToItsServer()
{
    FakePlatform platform;
    // Each call builds a fresh Storage over the same preferences and secure store, tied to the
    // server named in the third argument, so only the server differs between the steps below.
    auto storageFor = [&](const QString &server) {
        return std::make_unique<Storage>(platform.platform.preferences(),
                                         platform.platform.secureStore(), server);
    };
    {
        ApiClient api(m_server->apiUrl());
        const auto storage = storageFor(m_server->apiUrl());
        AuthState auth(api, *storage);
        QVERIFY(run(auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
        run(storage->saveLoginPrefs(true, Demo::CountryCode, Demo::Password, Demo::AlicePhone,
                                    true));
    }

    // Started against another server: nothing saved is used, nothing is sent there.
    FixtureServer other;
    {
        ApiClient api(other.baseUrl());
        const auto storage = storageFor(other.baseUrl());
        AuthState auth(api, *storage);
        QVERIFY(!storage->getToken() && !storage->savedUser());
        QVERIFY(!storage->getAutoLogin() && !storage->getRememberPassword());
        QVERIFY(!run(storage->getSavedCredentials()));
        QVERIFY(!run(auth.tryAutoLogin()));
        QVERIFY(other.requests().isEmpty());
    }

    // The same server written another way is the same server, and finds it all.
    {
        ApiClient api(m_server->apiUrl());
        // Only the storage gets the URL with a trailing slash. The saved login is still found, so
        // server addresses are compared in a common form and not as raw text.
        const auto storage = storageFor(m_server->apiUrl() + u"/"_qs);
        AuthState auth(api, *storage);
        QVERIFY(run(auth.tryAutoLogin()));
        QCOMPARE(auth.user()->phone, Demo::AlicePhone);
    }

    // A login saved for the other server replaces the first one's: the two never mix.
    storageFor(other.baseUrl())->saveToken(u"other-token"_qs);
    // Saving for the second server did not just hide the first login but removed it: even a
    // storage for the first server now finds no token, user, auto-login flag or credentials. The
    // device holds one server's login at a time.
    const auto first = storageFor(m_server->apiUrl());
    QVERIFY(!first->getToken() && !first->savedUser() && !first->getAutoLogin());
    QVERIFY(!run(first->getSavedCredentials()));
    QCOMPARE(storageFor(other.baseUrl())->getToken(), std::optional<QString>(u"other-token"_qs));
}

QTEST_GUILESS_MAIN(TestAuthState)
#include "tst_auth_state.moc"
