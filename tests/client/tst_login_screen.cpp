// The start-up gate and the login screen, through the real QML against the development server.
#include "api_client.h"
#include "demo_accounts.h"
#include "fixture_server.h"
#include "locale_state.h"
#include "remembered_login.h"
#include "server_choice.h"
#include "server_process.h"
#include "storage.h"
#include "tcp_relay.h"
#include "ui_harness.h"

#include <QAccessible>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

namespace {

// Reads a switch by item name. The item must exist, since the result of find is used unchecked; a
// missing value property would read as false.
bool optionValue(UiHarness &ui, const char *name)
{
    return ui.find(QString::fromLatin1(name))->property("value").toBool();
}

// Works like optionValue for text: the item must exist, and a missing property reads as an empty
// string.
QString text(UiHarness &ui, const char *name)
{
    return ui.find(QString::fromLatin1(name))->property("text").toString();
}

} // namespace

// Every test builds its own UiHarness with fake preferences and a fake secure store, so saved
// logins don't leak from one test to the next. Only the server process is shared. A harness may
// take a function that fills the fake stores, which is how a test imitates an earlier run.
class TestLoginScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstStartShowsEmptyLoginScreen();
    void optionRules();
    void trimsAndRemembersThenShowsHome();
    void rememberedCredentialsFillTheFields();
    void incompleteCredentialsKeepTheDefaults();
    void failedLoginShowsTheServerText();
    void failedAutoLoginShowsItsText();
    void autoLoginGoesStraightHome();
    void anOfflineStartGetsInOnceTheServerAnswers();
    void languageChangeRedrawsAtOnce();
    void aServerChosenHereSignsInAndIsRemembered();
    void aSavedLoginIsNotOfferedToAnotherServer();

private:
    // Started once and kept until the test object goes, so accounts added to it are visible to all
    // later tests.
    std::unique_ptr<ServerProcess> m_server;
};

void TestLoginScreen::initTestCase()
{
    // If a check fails in here, Qt Test runs none of the test functions, so they can rely on the
    // server being up.
    m_server = std::make_unique<ServerProcess>();
    QVERIFY(m_server->start());
    // The password has a space at each end on purpose: signing in to this account works only if
    // the client sends it untrimmed. Two tests below use it.
    QVERIFY(
        !m_server->addUser(u"+44"_qs, u"7700900123"_qs, u" pad pw "_qs, u"Padded"_qs).isEmpty());
}

void TestLoginScreen::firstStartShowsEmptyLoginScreen()
{
    UiHarness ui(m_server->apiUrl());
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    QCOMPARE(text(ui, "countryCodeField"), u"+86"_qs);
    QCOMPARE(text(ui, "phoneField"), QString());
    QCOMPARE(text(ui, "passwordField"), QString());
    QVERIFY(!optionValue(ui, "rememberOption"));
    QVERIFY(!optionValue(ui, "autoLoginOption"));
    QVERIFY(!ui.find(u"errorLine"_qs));
    QCOMPARE(ui.window()->title(), u"Mivo IM"_qs);
}

void TestLoginScreen::optionRules()
{
    UiHarness ui(m_server->apiUrl());
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    QQuickItem *remember = ui.find(u"rememberOption"_qs);
    QQuickItem *autoLogin = ui.find(u"autoLoginOption"_qs);
    // An option can be clicked on its box or on its label, and the rules must hold for both, so
    // the steps below mix the two.
    auto box = [](QQuickItem *option) { return option->findChild<QQuickItem *>(u"box"_qs); };
    auto label = [](QQuickItem *option) {
        // A point 4 pixels in from the right edge at half height, well away from the box: for an
        // option 200 wide and 24 high it is (196, 12).
        return QPointF(option->width() - 4, option->height() / 2);
    };

    ui.click(box(autoLogin)); // auto-login on forces remember on
    QVERIFY(optionValue(ui, "autoLoginOption") && optionValue(ui, "rememberOption"));
    ui.click(remember, label(remember)); // remember off forces auto-login off
    QVERIFY(!optionValue(ui, "autoLoginOption") && !optionValue(ui, "rememberOption"));
    ui.click(autoLogin, label(autoLogin));
    QVERIFY(optionValue(ui, "autoLoginOption") && optionValue(ui, "rememberOption"));
    ui.click(box(autoLogin)); // auto-login off leaves remember on
    QVERIFY(!optionValue(ui, "autoLoginOption") && optionValue(ui, "rememberOption"));
    // The box has its own checked property, which must agree with the option's value.
    QVERIFY(box(remember)->property("checked").toBool());
    // Nothing is saved before a successful login.
    QVERIFY(!ui.platform().preferences->contains(Storage::rememberPasswordKey));
}

void TestLoginScreen::trimsAndRemembersThenShowsHome()
{
    UiHarness ui(m_server->apiUrl());
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    // The spaces around the country code and phone number must be gone from what is saved, so "
    // +44 " becomes "+44".
    ui.type(ui.find(u"countryCodeField"_qs), u"  +44 "_qs);
    ui.type(ui.find(u"phoneField"_qs), u" 7700900123  "_qs);
    // Only auto-login is clicked; the remember flag checked at the end is on because auto-login
    // forces it.
    ui.click(ui.find(u"autoLoginOption"_qs)->findChild<QQuickItem *>(u"box"_qs));
    ui.type(ui.find(u"passwordField"_qs), u" pad pw "_qs);
    ui.pressEnter();

    QVERIFY(ui.waitForItem(u"homeScreen"_qs));
    // The login screen may outlast the arrival of the home screen for a moment, so its removal is
    // waited for.
    QVERIFY(waitFor([&] { return !ui.find(u"loginScreen"_qs); }));
    auto &prefs = *ui.platform().preferences;
    QCOMPARE(prefs.text(Storage::countryCodeKey), std::optional<QString>(u"+44"_qs));
    QCOMPARE(prefs.text(Storage::phoneKey), std::optional<QString>(u"7700900123"_qs));
    // Unlike the other two fields the password keeps its spaces, and it goes to the secure store
    // rather than the preferences.
    QCOMPARE(ui.platform().secureStore->password, std::optional<QString>(u" pad pw "_qs));
    QCOMPARE(prefs.boolean(Storage::autoLoginKey), std::optional<bool>(true));
    QCOMPARE(prefs.boolean(Storage::rememberPasswordKey), std::optional<bool>(true));
}

void TestLoginScreen::rememberedCredentialsFillTheFields()
{
    UiHarness ui(m_server->apiUrl(), AppSettings::defaultWsUrl, [](FakePlatform &platform) {
        platform.preferences->setBoolean(Storage::rememberPasswordKey, true);
        platform.preferences->setBoolean(Storage::autoLoginKey, false);
        platform.preferences->setText(Storage::countryCodeKey, u"+1"_qs);
        platform.preferences->setText(Storage::phoneKey, u"555"_qs);
        platform.secureStore->password = u"kept"_qs;
    });
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    // The saved values may arrive after the screen is shown. Once the phone number is there the
    // other fields are read without waiting, so they have to be filled by then too.
    QVERIFY(waitFor([&] { return text(ui, "phoneField") == u"555"; }));
    QCOMPARE(text(ui, "countryCodeField"), u"+1"_qs);
    QCOMPARE(text(ui, "passwordField"), u"kept"_qs);
    // Every field still says what it is for, though none is empty.
    QCOMPARE(text(ui, "countryCodeFieldLabel"), u"Country Code"_qs);
    QCOMPARE(text(ui, "phoneFieldLabel"), u"Phone Number"_qs);
    QCOMPARE(text(ui, "passwordFieldLabel"), u"Password"_qs);
    QVERIFY(optionValue(ui, "rememberOption"));
    QVERIFY(!optionValue(ui, "autoLoginOption"));
    // No login happens by itself.
    QTest::qWait(100);
    // The pause above ran the event loop, so an unwanted login had 100 ms to begin and replace
    // this screen.
    QVERIFY(ui.find(u"loginScreen"_qs));
}

void TestLoginScreen::incompleteCredentialsKeepTheDefaults()
{
    // A country code and phone number are saved but no password, so the set is incomplete and none
    // of it may be shown.
    UiHarness ui(m_server->apiUrl(), AppSettings::defaultWsUrl, [](FakePlatform &platform) {
        platform.preferences->setBoolean(Storage::rememberPasswordKey, true);
        platform.preferences->setText(Storage::countryCodeKey, u"+1"_qs);
        platform.preferences->setText(Storage::phoneKey, u"555"_qs);
    });
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    // The remember option turning on is the sign that the preferences were read. Without this wait
    // the default values below would be seen before loading and prove nothing.
    QVERIFY(waitFor([&] { return optionValue(ui, "rememberOption"); }));
    QCOMPARE(text(ui, "countryCodeField"), u"+86"_qs);
    QCOMPARE(text(ui, "phoneField"), QString());
}

void TestLoginScreen::failedLoginShowsTheServerText()
{
    UiHarness ui(m_server->apiUrl());
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    ui.type(ui.find(u"phoneField"_qs), Demo::AlicePhone);
    ui.type(ui.find(u"passwordField"_qs), u"wrong"_qs);
    ui.click(ui.find(u"loginButton"_qs));

    QQuickItem *error = ui.waitForItem(u"errorLine"_qs);
    QVERIFY(error);
    // Only the presence of a text is checked, so the server's wording can change without breaking
    // this test.
    QVERIFY(!error->property("text").toString().isEmpty());
    // The typed password stays and the button works again, so the person can correct the entry and
    // retry.
    QCOMPARE(text(ui, "passwordField"), u"wrong"_qs);
    QVERIFY(ui.find(u"loginButton"_qs)->isEnabled());
    // A failed attempt must leave no trace in the saved preferences.
    QVERIFY(!ui.platform().preferences->contains(Storage::rememberPasswordKey));
}

void TestLoginScreen::failedAutoLoginShowsItsText()
{
    // Everything an automatic login needs is saved, but the address refuses connections. Nothing
    // is clicked in this test, so the error can only come from the automatic attempt.
    UiHarness ui(FixtureServer::closedUrl(), AppSettings::defaultWsUrl, [](FakePlatform &platform) {
        platform.preferences->setBoolean(Storage::rememberPasswordKey, true);
        platform.preferences->setBoolean(Storage::autoLoginKey, true);
        platform.preferences->setText(Storage::countryCodeKey, u"+86"_qs);
        platform.preferences->setText(Storage::phoneKey, u"1"_qs);
        platform.secureStore->password = u"pw"_qs;
    });
    QQuickItem *error = ui.waitForItem(u"errorLine"_qs);
    QVERIFY(error);
    QCOMPARE(error->property("text").toString(), u"Connection failed"_qs);
}

void TestLoginScreen::autoLoginGoesStraightHome()
{
    const QString apiUrl = m_server->apiUrl();
    UiHarness ui(apiUrl, AppSettings::defaultWsUrl, rememberAlice);
    QVERIFY(ui.waitForItem(u"homeScreen"_qs));
    QVERIFY(waitFor([&] { return !ui.find(u"loginScreen"_qs); }));
    // The home screen alone is not enough; the session behind it must count as signed in.
    QVERIFY(ui.root().auth().signedIn());
}

void TestLoginScreen::anOfflineStartGetsInOnceTheServerAnswers()
{
    // The relay sits between the client and the real server, so the network can be cut and
    // restored while the server keeps running.
    TcpRelay network(m_server->port());
    ApiClient api(m_server->apiUrl());
    // Fetched directly from the server rather than through the relay, so the token is a real one
    // the server will accept later.
    const QString token = run(api.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)).token;
    // A saved login and nothing cached to start from, with the network away.
    network.setUp(false);
    UiHarness ui(network.httpUrl(), AppSettings::defaultWsUrl, [&](FakePlatform &platform) {
        // No password is saved, so the only way in is the token.
        platform.preferences->setBoolean(Storage::autoLoginKey, true);
        platform.preferences->setText(Storage::tokenKey, token);
    });
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    // Failing to reach the server says nothing about the token, so it must still be stored;
    // dropping it here would make the later recovery impossible.
    QCOMPARE(ui.platform().preferences->text(Storage::tokenKey), std::optional<QString>(token));

    network.setUp(true);
    // Nothing is clicked after the network returns: the client has to try again by itself, hence
    // the longer limit of 15000 ms.
    QVERIFY(ui.waitForItem(u"homeScreen"_qs, 15000));
    // The same token shows that the saved session was resumed rather than replaced by a new login.
    QCOMPARE(ui.root().auth().token(), std::optional<QString>(token));
}

void TestLoginScreen::languageChangeRedrawsAtOnce()
{
    UiHarness ui(m_server->apiUrl());
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    ui.root().locale().setLocale(u"zh"_qs);
    // There is deliberately no wait after setLocale: the labels must have changed by the time it
    // returns.
    QCOMPARE(text(ui, "loginButtonLabel"), u"登录"_qs);
    QCOMPARE(text(ui, "subtitle"), u"登录以继续"_qs);
    ui.root().locale().setLocale(u"ja"_qs);
    QCOMPARE(text(ui, "loginButtonLabel"), u"ログイン"_qs);
    QCOMPARE(ui.platform().preferences->text(LocaleState::localeKey),
             std::optional<QString>(u"ja"_qs));
    ui.root().locale().setLocale(u"en"_qs);
    QCOMPARE(text(ui, "loginButtonLabel"), u"Login"_qs);
}

void TestLoginScreen::aServerChosenHereSignsInAndIsRemembered()
{
    // Started with no address on the command line or in the environment, and nothing answers
    // at the default one.
    const AppSettings settings{u"http://127.0.0.1:1"_qs, u"ws://127.0.0.1:1"_qs, {}, true, true};
    // Declared outside the block because these carry the first run's stored data past the end of
    // its harness.
    MemoryPreferenceStore kept;
    std::optional<QString> keptPassword;
    {
        UiHarness ui(settings, {});
        QVERIFY(ui.waitForItem(u"loginScreen"_qs));
        // The address field does not exist until the toggle is clicked; only the label shows the
        // server in use.
        QVERIFY(!ui.find(u"serverField"_qs));
        QCOMPARE(text(ui, "serverToggleLabel"), u"Server: http://127.0.0.1:1"_qs);
        ui.click(ui.find(u"serverToggle"_qs));
        QQuickItem *field = ui.waitForItem(u"serverField"_qs);
        QCOMPARE(field->property("text").toString(), u"http://127.0.0.1:1"_qs);
        // What a screen reader says for each.
        const auto spoken = [](QQuickItem *item) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
            // With no accessible interface the name is empty, so the comparison fails instead of
            // dereferencing null.
            return accessible ? accessible->text(QAccessible::Name) : QString();
        };
        QCOMPARE(spoken(ui.find(u"serverToggle"_qs)), u"Server: http://127.0.0.1:1"_qs);
        QCOMPARE(spoken(field), u"Server address"_qs);

        // An address of another kind is refused with a reason, and nothing is remembered.
        ui.type(field, u"ftp://127.0.0.1"_qs);
        ui.pressEnter();
        QVERIFY(ui.waitForItem(u"serverError"_qs));
        QVERIFY(text(ui, "serverError").contains(u"https://"_qs));
        QVERIFY(!ui.platform().preferences->contains(ServerChoice::rememberedKey));

        // The final slash is typed on purpose: the address must be used and remembered without it,
        // as the comparisons with apiUrl below require.
        ui.type(field, m_server->apiUrl() + u"/"_qs);
        // Read without a wait, so editing the address has to clear the old error at once.
        QVERIFY(!ui.find(u"serverError"_qs));
        ui.type(ui.find(u"countryCodeField"_qs), u"+44"_qs);
        ui.type(ui.find(u"phoneField"_qs), u"7700900123"_qs);
        ui.click(ui.find(u"autoLoginOption"_qs)->findChild<QQuickItem *>(u"box"_qs));
        ui.type(ui.find(u"passwordField"_qs), u" pad pw "_qs);
        ui.pressEnter();
        QVERIFY(ui.waitForItem(u"homeScreen"_qs));
        QCOMPARE(ui.root().settings().apiUrl, m_server->apiUrl());
        // The WebSocket address is not typed anywhere; it follows from the chosen one, with http
        // becoming ws and the same host and port.
        QCOMPARE(ui.root().settings().wsUrl, u"ws://127.0.0.1:%1"_qs.arg(m_server->port()));
        QCOMPARE(ui.platform().preferences->text(ServerChoice::rememberedKey),
                 std::optional<QString>(m_server->apiUrl()));
        // Copied while the harness is still alive, since its fake platform is reached through it.
        kept = *ui.platform().preferences;
        keptPassword = ui.platform().secureStore->password;
    }
    // Puts back both the preferences and the password, because a saved login is split between the
    // two stores.
    const auto restore = [&](FakePlatform &platform) {
        *platform.preferences = kept;
        platform.secureStore->password = keptPassword;
    };

    // Started again: the chosen server is the one in use, and its saved login signs in.
    {
        UiHarness again(settings, restore);
        // The settings passed in still name port 1, where nothing answers, so reaching home shows
        // that the remembered address took its place.
        QVERIFY(again.waitForItem(u"homeScreen"_qs));
        QCOMPARE(again.root().settings().apiUrl, m_server->apiUrl());
        QVERIFY(again.root().auth().signedIn());
    }

    // An address on the command line still wins, and the login saved for the chosen server is
    // not offered to it.
    AppSettings given = settings;
    // Marks the address as given from outside, which makes the remembered server give way to it.
    given.serverChoosable = false;
    UiHarness pinned(given, restore);
    QVERIFY(pinned.waitForItem(u"loginScreen"_qs));
    QCOMPARE(text(pinned, "serverToggleLabel"), u"Server: http://127.0.0.1:1"_qs);
    // The saved country code is +44, so +86 here means the default was kept and the saved login
    // was not filled in.
    QVERIFY(waitFor([&] { return text(pinned, "countryCodeField") == u"+86"; }));
    QCOMPARE(text(pinned, "passwordField"), QString());
}

void TestLoginScreen::aSavedLoginIsNotOfferedToAnotherServer()
{
    const QString apiUrl = m_server->apiUrl();
    UiHarness ui(AppSettings{apiUrl, AppSettings::defaultWsUrl, {}, true, true},
                 [&](FakePlatform &platform) {
                     // Storage is built with this server's address, which ties the login saved
                     // through it to that server. In the call below the password comes before the
                     // phone number.
                     Storage storage(platform.platform.preferences(),
                                     platform.platform.secureStore(), apiUrl);
                     run(storage.saveLoginPrefs(false, Demo::CountryCode, Demo::Password,
                                                Demo::AlicePhone, true));
                 });
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    // The test has to start from filled fields, or finding them empty later would prove nothing.
    QVERIFY(waitFor([&] { return text(ui, "passwordField") == Demo::Password; }));

    // Another server typed, then Login: the fields the saved login filled are emptied rather
    // than sent there, and nothing is sent until the person fills them again.
    ui.click(ui.find(u"serverToggle"_qs));
    ui.type(ui.waitForItem(u"serverField"_qs), u"http://127.0.0.1:1"_qs);
    ui.click(ui.find(u"loginButton"_qs));
    QVERIFY(waitFor([&] { return text(ui, "passwordField").isEmpty(); }));
    QCOMPARE(text(ui, "phoneField"), QString());
    QCOMPARE(text(ui, "serverToggleLabel"), u"Server: http://127.0.0.1:1"_qs);
    QVERIFY(!ui.find(u"errorLine"_qs));
    // Together with the missing error line this shows that no request was made: one sent to port 1
    // would either be pending or have failed.
    QVERIFY(!ui.root().auth().isLoading());

    // Back on the first server, its saved login fills the fields again.
    ui.type(ui.find(u"serverField"_qs), apiUrl);
    // Enter in the address field is enough to switch servers; the login button is not needed for
    // the fields to fill again.
    ui.pressEnter();
    QVERIFY(waitFor([&] { return text(ui, "passwordField") == Demo::Password; }));
    QCOMPARE(text(ui, "phoneField"), Demo::AlicePhone);
}

// Unlike the guiless variant this creates a GUI application, which the QML windows need.
QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
