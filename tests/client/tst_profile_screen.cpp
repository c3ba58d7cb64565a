// The "Me" tab through the real QML against the development server: name, avatar, password,
// language, devices and logout, with a second session of the same account where it matters.
#include "account_window.h"
#include "api_errors.h"
#include "app_localizations.h"
#include "media_download.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkReply>
#include <QTemporaryDir>

using namespace mivo;
using namespace mivo::test;

namespace {

// The status the server gives a call of this client now: 200, or what it refused with.
int statusOf(ApiClient &api)
{
    // Only a refusal by the server becomes a number; an exception of another type passes through
    // to the calling test. The value 200 is concluded from the call returning at all, not read
    // from the reply.
    try {
        run(api.getMe());
        return 200;
    } catch (const ApiException &refused) {
        return refused.status();
    }
}

// Asks the server what type it gives a stored file, with a plain request that carries no token. It
// blocks in waitFor until the reply has finished, because the header is read straight after.
QByteArray contentTypeAt(const QString &url)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    waitFor([reply] { return reply->isFinished(); });
    reply->deleteLater();
    return reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
}

} // namespace

// Drives the profile tab the way a user does, by clicking and typing into named QML items, and
// then checks the window, the fake platform behind it or the server, as the case needs. Each test
// works in its own AccountWindow, signed in as Alice. A Participant is a further session on the
// same server, used where a test needs a second device or a view of the account that does not come
// from the window's own state.
class TestProfileScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showsTheAccount();
    void displayName_data();
    void displayName();
    void avatar_data();
    void avatar();
    void avatarUploadFailureSaysSo();
    void passwordRefusals_data();
    void passwordRefusals();
    void passwordChangeEndsTheOtherSessions();
    void languageSwitchesEverythingAtOnce();
    void themeFollowsTheChoiceOrTheDesktop();
    void devicesListAndKickTheOther();
    void logoutReturnsToLogin();

private:
    std::unique_ptr<AccountWindow> m_window;
};

// Qt Test calls this before each test function and, for a test with a table, before each row, so
// every row starts with a window of its own.
void TestProfileScreen::init()
{
    m_window = std::make_unique<AccountWindow>();
    QVERIFY(m_window->start());
}

// Runs after a failed test as well, where a QVERIFY has returned early, so the window is gone
// before init builds the next one.
void TestProfileScreen::cleanup()
{
    m_window.reset();
}

void TestProfileScreen::showsTheAccount()
{
    AccountWindow &w = *m_window;
    QCOMPARE(w.textOf(u"profileName"_qs), u"Alice Chen"_qs);
    QCOMPARE(w.textOf(u"profilePhone"_qs), u"+86 13800000001"_qs);
    QQuickItem *language = w.ui.find(u"languageRow"_qs);
    QVERIFY(language);
    QCOMPARE(language->findChild<QQuickItem *>(u"rowSubtitle"_qs)->property("text").toString(),
             u"Follow System"_qs);
}

void TestProfileScreen::displayName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    QTest::newRow("blanks around are dropped") << u"  Alice Renamed  "_qs << u"Alice Renamed"_qs;
    // Blanks alone trim to nothing, so the expected name is the one already there.
    QTest::newRow("only blanks: nothing sent") << u"   "_qs << u"Alice Chen"_qs;
}

void TestProfileScreen::displayName()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    AccountWindow &w = *m_window;

    QVERIFY(w.clickWhenShown(u"changeNameRow"_qs));
    QQuickItem *field = w.ui.waitForItem(u"nameField"_qs);
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), u"Alice Chen"_qs);
    QVERIFY(w.typeInto(u"nameField"_qs, typed));
    QVERIFY(w.clickWhenShown(u"nameSave"_qs));

    QVERIFY(waitFor([&] { return !w.dialogShown(u"nameDialog"_qs); }));
    QVERIFY(waitFor([&] { return w.textOf(u"profileName"_qs) == stored; }));
    // A fresh sign-in reads the name from the server. Without it the blank row would pass on the
    // window's unchanged text alone.
    Participant again(w.server, Demo::AlicePhone);
    QCOMPARE(run(again.api.getMe()).displayName, stored);
    QVERIFY(w.notices.isEmpty());
}

void TestProfileScreen::avatar_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("servedAs");

    QTest::newRow("PNG in capitals") << u"face.PNG"_qs << QByteArray("image/png");
    // The file holds PNG bytes here too, so the served type follows from the file's name and not
    // from its content.
    QTest::newRow("webp goes as jpeg") << u"face.webp"_qs << QByteArray("image/jpeg");
    QTest::newRow("cancelled") << QString() << QByteArray();
}

void TestProfileScreen::avatar()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, servedAs);
    AccountWindow &w = *m_window;

    QTemporaryDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // In the cancelled row no file is put in the fake picker's list, which stands for a user
    // closing the picker.
    if (!fileName.isEmpty()) {
        QFile file(dir.filePath(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        w.ui.platform().picker->images.push_back(PickedFile{file.fileName(), fileName});
    }
    QVERIFY(w.clickWhenShown(u"changeAvatarRow"_qs));
    QVERIFY(waitFor([&] { return w.ui.platform().picker->asked == 1; }));

    if (servedAs.isEmpty()) {
        // Nothing signals that an upload did not happen, so the test gives a wrong one 300 ms to
        // show before it checks.
        QTest::qWait(300);
        QVERIFY(!w.ui.root().auth().user()->avatarUrl);
        QVERIFY(w.notices.isEmpty());
        return;
    }
    QVERIFY(waitFor([&] { return w.ui.root().auth().user()->avatarUrl.has_value(); }));
    // The account stores the avatar as a path on the server, so the server's address goes in front
    // to get something that can be fetched.
    const QString url = w.server.apiUrl() + *w.ui.root().auth().user()->avatarUrl;
    QCOMPARE(download(url), bytes);
    QCOMPARE(contentTypeAt(url), servedAs);
    QQuickItem *avatar = w.ui.find(u"profileAvatar"_qs);
    QVERIFY(avatar);
    // The avatarUrl property sits on the first child of the named item, not on the item itself, so
    // a changed child order in the QML breaks this check.
    QVERIFY(waitFor(
        [&] { return avatar->childItems().first()->property("avatarUrl").toString() == url; }));
    QVERIFY(w.notices.isEmpty());
}

void TestProfileScreen::avatarUploadFailureSaysSo()
{
    AccountWindow &w = *m_window;
    w.ui.platform().picker->images.push_back(
        PickedFile{u"/nonexistent/face.png"_qs, u"face.png"_qs});
    QVERIFY(w.clickWhenShown(u"changeAvatarRow"_qs));
    QVERIFY(w.waitForNotice(u"Failed to update avatar"_qs));
    QVERIFY(!w.ui.root().auth().user()->avatarUrl);
}

void TestProfileScreen::passwordRefusals_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("notice");

    QTest::newRow("five characters") << Demo::Password << u"abcde"_qs << u"abcde"_qs
                                     << u"Password must be at least 6 characters"_qs;
    QTest::newRow("confirmation differs")
        << Demo::Password << u"abcdef"_qs << u"abcdeg"_qs << u"New passwords do not match"_qs;
    // The empty notice means the text is the server's and is not fixed here; the test then only
    // asks that it is not the success message.
    QTest::newRow("wrong current password: the server's words")
        << u"not-my-password"_qs << u"abcdef"_qs << u"abcdef"_qs << QString();
}

void TestProfileScreen::passwordRefusals()
{
    QFETCH(QString, current);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, notice);
    AccountWindow &w = *m_window;

    QVERIFY(w.clickWhenShown(u"changePasswordRow"_qs));
    QVERIFY(w.typeInto(u"currentPasswordField"_qs, current));
    QVERIFY(w.typeInto(u"newPasswordField"_qs, newPassword));
    QVERIFY(w.typeInto(u"confirmPasswordField"_qs, confirmation));
    QVERIFY(w.clickWhenShown(u"passwordSave"_qs));

    QVERIFY(waitFor([&] { return !w.notices.isEmpty(); }));
    if (!notice.isEmpty())
        QCOMPARE(w.notices.last(), notice);
    else
        QVERIFY(w.notices.last() != u"Password changed successfully"_qs);
    // Gives a dialog that closes late the time to do so; checked at once, it would still look
    // open.
    QTest::qWait(200);
    QVERIFY(w.dialogShown(u"passwordDialog"_qs)); // still open, to try again
    // Nothing changed on the server.
    Participant again(w.server, Demo::AlicePhone);
    QVERIFY(!again.userId.isEmpty());
}

void TestProfileScreen::passwordChangeEndsTheOtherSessions()
{
    AccountWindow &w = *m_window;
    Participant laptop(w.server, Demo::AlicePhone);
    QVERIFY(laptop.ws->isOpen());
    // Connected before the password changes, or a kick that arrives early would go uncounted.
    QSignalSpy laptopKicked(laptop.ws.get(), &WsClient::kicked);

    QVERIFY(w.clickWhenShown(u"changePasswordRow"_qs));
    QVERIFY(w.typeInto(u"currentPasswordField"_qs, Demo::Password));
    QVERIFY(w.typeInto(u"newPasswordField"_qs, u"new-secret-1"_qs));
    QVERIFY(w.typeInto(u"confirmPasswordField"_qs, u"new-secret-1"_qs));
    QVERIFY(w.clickWhenShown(u"passwordSave"_qs));

    QVERIFY(w.waitForNotice(u"Password changed successfully"_qs));
    QVERIFY(waitFor([&] { return !w.dialogShown(u"passwordDialog"_qs); }));
    // The other session is over: its socket closed with 4003, its token refused.
    QVERIFY(waitFor([&] { return laptopKicked.count() == 1; }));
    QCOMPARE(statusOf(laptop.api), 401);
    // This window's own session goes on.
    QCOMPARE(statusOf(w.ui.root().api()), 200);
    QVERIFY(w.session()->realtime() && w.session()->realtime()->isOpen());
    Participant withNewPassword(w.server, Demo::CountryCode, Demo::AlicePhone, u"new-secret-1"_qs);
    QVERIFY(!withNewPassword.userId.isEmpty());
}

void TestProfileScreen::themeFollowsTheChoiceOrTheDesktop()
{
    AccountWindow &w = *m_window;
    FakeColorScheme &desktop = *w.ui.platform().colorScheme;
    const auto page = [&] { return w.ui.window()->color().name(); };
    const QString light = u"#f2f3f5"_qs;
    const QString dark = u"#121316"_qs;
    // Opens the dialog, picks a mode and waits until the dialog has gone. The && chain stops at
    // the first step that fails, so the caller gets one false and no later click lands in the
    // wrong place.
    const auto choose = [&](const QString &mode) {
        return w.clickWhenShown(u"themeRow"_qs) && w.waitForDialog(u"themeDialog"_qs) &&
               w.clickWhenShown(u"theme_"_qs + mode) &&
               waitFor([&] { return !w.dialogShown(u"themeDialog"_qs); });
    };

    // "system" until chosen otherwise: the desktop decides, and a change there shows at once.
    QCOMPARE(page(), light);
    desktop.set(true);
    QVERIFY(waitFor([&] { return page() == dark; }));
    // The desktop is dark at this point, so a light page can only come from the choice.
    QVERIFY(choose(AppearanceState::lightMode));
    QCOMPARE(page(), light);
    QCOMPARE(w.ui.platform().preferences->text(AppearanceState::key), u"light"_qs);
    QVERIFY(choose(AppearanceState::darkMode));
    QCOMPARE(page(), dark);
    QVERIFY(choose(AppearanceState::darkMode)); // the one in force closes the dialog too
    QCOMPARE(page(), dark);
    desktop.set(false);
    // Time for a wrong reaction to the desktop to reach the window, as no event marks its absence.
    QTest::qWait(50);
    QCOMPARE(page(), dark); // a choice of the user's outranks the desktop
    // The desktop went light while dark was chosen, so going back to system must read its present
    // state and not the last one it followed.
    QVERIFY(choose(AppearanceState::systemMode));
    QCOMPARE(page(), light);
    desktop.set(std::nullopt);
    QCOMPARE(page(), light); // nothing published: light
}

void TestProfileScreen::languageSwitchesEverythingAtOnce()
{
    AccountWindow &w = *m_window;
    // Opens the language dialog and joins the names of the ticked options. Comparing the whole
    // string checks that just one is ticked: a second tick would give something like "systemja".
    // The dialog is left open, and the next click on an option depends on that.
    auto openDialogTick = [&]() -> QString {
        if (!w.clickWhenShown(u"languageRow"_qs) || !w.waitForDialog(u"languageDialog"_qs))
            return u"no dialog"_qs;
        QString ticked;
        for (const QString &option : {u"system"_qs, u"en"_qs, u"zh"_qs, u"ja"_qs}) {
            QQuickItem *row = w.ui.find(u"language_"_qs + option);
            QQuickItem *tick = row ? row->findChild<QQuickItem *>(u"languageTick"_qs) : nullptr;
            if (tick && tick->isVisible())
                ticked += option;
        }
        return ticked;
    };

    QCOMPARE(openDialogTick(), u"system"_qs);
    QVERIFY(w.clickWhenShown(u"language_ja"_qs));
    QVERIFY(waitFor([&] { return !w.dialogShown(u"languageDialog"_qs); }));
    QCOMPARE(w.ui.root().language(), u"ja"_qs);
    QCOMPARE(w.ui.platform().preferences->text(LocaleState::localeKey), u"ja"_qs);
    QVERIFY(waitFor([&] {
        QQuickItem *row = w.ui.find(u"languageRow"_qs);
        return row &&
               row->findChild<QQuickItem *>(u"rowSubtitle"_qs)->property("text") == u"日本語"_qs;
    }));
    // The home screen's tabs went along.
    QQuickItem *chatsTab = w.ui.find(u"tab_chats"_qs);
    QVERIFY(chatsTab);
    const QString chatsInJapanese = AppLocalizations(u"ja"_qs).tr(u"chats"_qs);
    QVERIFY(waitFor([&] {
        const auto labels = chatsTab->findChildren<QQuickItem *>();
        return std::any_of(labels.begin(), labels.end(), [&](QQuickItem *label) {
            return label->property("text").toString() == chatsInJapanese;
        });
    }));

    QCOMPARE(openDialogTick(), u"ja"_qs);
    QVERIFY(w.clickWhenShown(u"language_system"_qs));
    // Choosing the system language removes the stored key instead of storing the word "system".
    QVERIFY(waitFor([&] { return !w.ui.platform().preferences->text(LocaleState::localeKey); }));
    QVERIFY(waitFor([&] {
        QQuickItem *row = w.ui.find(u"languageRow"_qs);
        return row && row->findChild<QQuickItem *>(u"rowSubtitle"_qs)->property("text") ==
                          u"Follow System"_qs;
    }));
}

void TestProfileScreen::devicesListAndKickTheOther()
{
    AccountWindow &w = *m_window;
    Participant phone(w.server, Demo::AlicePhone);
    QVERIFY(phone.ws->isOpen());
    QSignalSpy phoneKicked(phone.ws.get(), &WsClient::kicked);
    // Rows are named after connection ids, so both ids are taken from the live connections; the
    // dereference needs each to have one already.
    const QString mine = *w.session()->connectionId();
    const QString theirs = *phone.ws->connectionId();

    QVERIFY(w.clickWhenShown(u"devicesRow"_qs));
    QQuickItem *myRow = w.ui.waitForItem(u"deviceRow_"_qs + mine);
    QQuickItem *theirRow = w.ui.waitForItem(u"deviceRow_"_qs + theirs);
    QVERIFY(myRow && theirRow);
    // Both rows contain items of the same names, so the search has to start from one row and not
    // from the window.
    auto child = [](QQuickItem *row, const char *name) {
        return row->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    QCOMPARE(child(myRow, "deviceTitle")->property("text").toString(), u"Current Device"_qs);
    // The button exists in the window's own row but is hidden, so a user cannot end this session
    // from the list.
    QVERIFY(!child(myRow, "kickButton")->isVisible());
    QCOMPARE(child(theirRow, "deviceTitle")->property("text").toString(), u"Device 2"_qs);
    QCOMPARE(child(theirRow, "deviceConnectedAt")->property("text").toString(),
             u"Connected: Just now"_qs);

    w.ui.click(child(theirRow, "kickButton"));
    QVERIFY(w.waitForNotice(u"Device kicked offline"_qs));
    QVERIFY(waitFor([&] { return phoneKicked.count() == 1; }));
    QCOMPARE(statusOf(phone.api), 401);
    // Listed again: only this window is left.
    QVERIFY(waitFor([&] {
        return !w.ui.find(u"deviceRow_"_qs + theirs) && w.ui.find(u"deviceRow_"_qs + mine);
    }));
    // Kicking must hit one connection, not the account: this window's session is still running.
    QVERIFY(w.session() && !w.session()->hasEnded());
    QVERIFY(w.clickWhenShown(u"devicesCancel"_qs));
    QVERIFY(waitFor([&] { return !w.dialogShown(u"devicesDialog"_qs); }));
}

void TestProfileScreen::logoutReturnsToLogin()
{
    AccountWindow &w = *m_window;
    QVERIFY(w.clickWhenShown(u"logoutButton"_qs));
    QVERIFY(w.ui.waitForItem(u"loginScreen"_qs));
    QVERIFY(!w.ui.root().auth().signedIn());
}

QTEST_MAIN(TestProfileScreen)
#include "tst_profile_screen.moc"
