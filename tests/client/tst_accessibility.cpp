// Every control a person can reach says what it is to a screen reader. Each screen and dialog is
// brought up through the real QML, in each language, and its items are walked as an assistive
// technology walks them: through QAccessible, from the window down.
#include "demo_accounts.h"
#include "fixture_server.h"
#include "participant.h"
#include "server_process.h"
#include "storage.h"
#include "ui_harness.h"

#include <QAccessible>
#include <QImage>
#include <QTemporaryDir>

using namespace mivo;
using namespace mivo::test;

namespace {

// The roles a person operates. A list row counts only when it takes the keyboard focus: rows
// that are just lines of a list are read through their content.
bool isInteractive(QAccessibleInterface *item)
{
    switch (item->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    case QAccessible::EditableText:
        // Read-only text (a message) is read through its value, like any other text.
        return !item->state().readOnly;
    case QAccessible::ListItem:
        return item->state().focusable;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface *item)
{
    QObject *object = item->object();
    QString name = object ? object->objectName() : QString();
    if (name.isEmpty() && object)
        name = QString::fromLatin1(object->metaObject()->className());
    return name + u" (" +
           QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(item->role())) +
           u')';
}

// The name a screen reader hears. A screen reader that runs before the window opens also hears
// the name Qt takes from a button's text or a page's title; here the walk switches
// accessibility on after the controls were made, when Qt no longer fills those in, so they are
// read the same way it would.
QString spokenName(QAccessibleInterface *item)
{
    const QString name = item->text(QAccessible::Name).trimmed();
    QObject *object = item->object();
    if (!name.isEmpty() || !object)
        return name;
    if (object->inherits("QQuickAbstractButton"))
        return object->property("text").toString().trimmed();
    if (object->inherits("QQuickPage"))
        return object->property("title").toString().trimmed();
    return {};
}

// What the walks of one test found.
struct NameCheck
{
    int checked = 0;
    QStringList unnamed;
    QStringList namelessPasswords;

    // Walks what is on the window now; `where` says which screen, for the failure list.
    void walk(QQuickWindow *window, const QString &where)
    {
        QTest::qWait(200); // popups finish opening, lists lay out their rows
        // As when a screen reader starts: every control made so far puts up its accessible side
        // (its role, and the name it takes from its text). Controls made while none runs have
        // none, so this is done again before each walk.
        QAccessible::setActive(true);
        QTest::qWait(50);
        if (QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window))
            visit(root, where, 0);
    }

private:
    QSet<QString> m_listed;

    void visit(QAccessibleInterface *item, const QString &where, int depth)
    {
        if (depth > 200 || item->state().invisible)
            return;
        if (isInteractive(item)) {
            ++checked;
            // Listed once, under the first screen it showed on.
            const QString what = describe(item);
            if (spokenName(item).isEmpty() && !m_listed.contains(what)) {
                m_listed.insert(what);
                // Qt 6.4 empties the name of a field it marks as a password field, whatever the
                // QML gives it; those are reported, not failed, until Qt keeps the name.
                if (item->state().passwordEdit)
                    namelessPasswords << what + u" on " + where;
                else
                    unnamed << what + u" on " + where;
            }
        }
        for (int i = 0; i < item->childCount(); ++i) {
            if (QAccessibleInterface *child = item->child(i))
                visit(child, where, depth + 1);
        }
    }
};

void rememberAlice(FakePlatform &platform)
{
    Storage storage(platform.platform.preferences(), platform.platform.secureStore());
    run(storage.saveLoginPrefs(true, Demo::CountryCode, Demo::Password, Demo::AlicePhone, true));
}

// A popup (not an item) by its objectName, once it has finished opening.
bool popupOpened(const UiHarness &ui, const QString &name)
{
    auto *popup = ui.window()->findChild<QObject *>(name);
    return popup && waitFor([popup] { return popup->property("opened").toBool(); });
}

// Closed, or gone: some dialogs are made for one showing.
bool popupClosed(const UiHarness &ui, const QString &name)
{
    QPointer<QObject> popup = ui.window()->findChild<QObject *>(name);
    return waitFor([popup] { return !popup || !popup->property("visible").toBool(); });
}

bool tap(const UiHarness &ui, const QString &name)
{
    QQuickItem *item = ui.waitForItem(name, 5000);
    if (item)
        ui.click(item);
    return item != nullptr;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginScreen_data();
    void loginScreen();
    void signedInScreens_data();
    void signedInScreens();

private:
    void report(const NameCheck &check);
};

void TestAccessibility::report(const NameCheck &check)
{
    qInfo("%d interactive controls checked", check.checked);
    // One line each: a failure message would be cut short.
    for (const QString &item : check.unnamed)
        qWarning("without a name: %s", qPrintable(item));
    for (const QString &item : check.namelessPasswords)
        qWarning("password field whose name Qt dropped: %s", qPrintable(item));
    QVERIFY2(check.unnamed.isEmpty(), "interactive controls without a name (listed above)");
}

static void languageRows()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : {u"en"_qs, u"zh"_qs, u"ja"_qs})
        QTest::newRow(qPrintable(language)) << language;
}

void TestAccessibility::loginScreen_data()
{
    languageRows();
}

void TestAccessibility::loginScreen()
{
    QFETCH(QString, language);
    UiHarness ui(FixtureServer::closedUrl());
    ui.root().locale().setLocale(language);
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    NameCheck check;
    check.walk(ui.window(), u"login"_qs);
    // The failure line and the busy button are the same controls: walked again, as shown.
    QVERIFY(tap(ui, u"loginButton"_qs));
    QVERIFY(ui.waitForItem(u"errorLine"_qs));
    check.walk(ui.window(), u"login with an error"_qs);
    report(check);
}

void TestAccessibility::signedInScreens_data()
{
    languageRows();
}

void TestAccessibility::signedInScreens()
{
    QFETCH(QString, language);
    ServerProcess server;
    QVERIFY(server.start());
    Participant bob(server, Demo::BobPhone);
    // A picture from Bob, for the viewer.
    QImage photo(320, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QTemporaryDir files;
    QVERIFY(photo.save(files.filePath(u"lake.png"_qs)));
    const UploadResult stored = run(bob.api.uploadFileFromPath(files.filePath(u"lake.png"_qs),
                                                               u"lake.png"_qs, u"image/png"_qs));
    const Message picture = run(bob.api.sendMessage(Demo::AliceBobChat, QString(), u"image"_qs,
                                                    {stored.url, stored.name, stored.mime}));

    UiHarness ui(server.apiUrl(), server.wsBaseUrl(), [](FakePlatform &platform) {
        rememberAlice(platform);
        platform.camera->available = true;
        platform.camera->frame = QImage(160, 120, QImage::Format_RGB32);
        platform.camera->frame.fill(Qt::darkGreen);
        platform.camera->still = platform.camera->frame;
    });
    ui.root().locale().setLocale(language);
    QVERIFY(ui.waitForItem(u"homeScreen"_qs));
    QVERIFY(waitFor([&] { return ui.root().session() && ui.root().session()->connectionId(); }));
    QVERIFY(
        waitFor([&] { return ui.root().session()->conversations().conversations().size() > 0; }));
    ui.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(ui.window()));
    NameCheck check;
    check.walk(ui.window(), u"home, conversations"_qs);

    QTest::keyClick(ui.window(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(popupOpened(ui, u"quickSwitcher"_qs));
    check.walk(ui.window(), u"quick switcher"_qs);
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QVERIFY(popupClosed(ui, u"quickSwitcher"_qs));

    QVERIFY(tap(ui, u"tab_contacts"_qs));
    QVERIFY(ui.waitForItem(u"contactsTab"_qs));
    check.walk(ui.window(), u"contacts"_qs);

    QVERIFY(tap(ui, u"tab_me"_qs));
    QVERIFY(ui.waitForItem(u"profileScreen"_qs));
    check.walk(ui.window(), u"profile"_qs);
    const std::pair<QString, QString> dialogs[] = {
        {u"changeNameRow"_qs, u"nameDialog"_qs},   {u"changePasswordRow"_qs, u"passwordDialog"_qs},
        {u"languageRow"_qs, u"languageDialog"_qs}, {u"themeRow"_qs, u"themeDialog"_qs},
        {u"devicesRow"_qs, u"devicesDialog"_qs},
    };
    for (const auto &[row, dialog] : dialogs) {
        QVERIFY(tap(ui, row));
        QVERIFY2(popupOpened(ui, dialog), qPrintable(dialog));
        if (dialog == u"devicesDialog")
            QVERIFY(waitFor([&] { return !ui.find(u"devicesLoading"_qs); }));
        check.walk(ui.window(), dialog);
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QVERIFY2(popupClosed(ui, dialog), qPrintable(dialog));
    }

    QVERIFY(tap(ui, u"botsRow"_qs));
    QVERIFY(ui.waitForItem(u"botRow_"_qs + Demo::EchoBot));
    check.walk(ui.window(), u"bot list"_qs);
    QVERIFY(tap(ui, u"addBotButton"_qs));
    QVERIFY(popupOpened(ui, u"createBotDialog"_qs));
    check.walk(ui.window(), u"create bot"_qs);
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QVERIFY(popupClosed(ui, u"createBotDialog"_qs));
    QVERIFY(tap(ui, u"botRow_"_qs + Demo::EchoBot));
    QVERIFY(ui.waitForItem(u"tokenCommand"_qs));
    check.walk(ui.window(), u"bot detail"_qs);
    QVERIFY(tap(ui, u"deleteBotButton"_qs));
    QVERIFY(popupOpened(ui, u"confirmDialog"_qs));
    check.walk(ui.window(), u"delete bot"_qs);
    QVERIFY(tap(ui, u"confirmCancel"_qs));
    QVERIFY(popupClosed(ui, u"confirmDialog"_qs));
    QVERIFY(tap(ui, u"backButton"_qs));
    QVERIFY(ui.waitForItem(u"botListScreen"_qs));
    QVERIFY(tap(ui, u"backButton"_qs));
    QVERIFY(ui.waitForItem(u"homeScreen"_qs));

    QVERIFY(tap(ui, u"tab_chats"_qs));
    ui.root().session()->openChat(Demo::AliceBobChat);
    QVERIFY(ui.waitForItem(u"chatScreen"_qs));
    QVERIFY(waitFor([&] { return !ui.root().session()->chat().isLoading(); }));
    QQuickItem *shown = nullptr;
    QVERIFY(waitFor([&] {
        QQuickItem *bubble = ui.find(u"message_" + picture.id);
        return (shown = bubble ? bubble->findChild<QQuickItem *>(u"imagePicture"_qs) : nullptr);
    }));
    check.walk(ui.window(), u"chat"_qs);

    QQuickItem *field = ui.find(u"messageField"_qs);
    ui.type(field, u"hello"_qs);
    check.walk(ui.window(), u"chat with text"_qs);
    field->setProperty("text", QString());

    QVERIFY(tap(ui, u"attachButton"_qs));
    QVERIFY(popupOpened(ui, u"attachSheet"_qs));
    check.walk(ui.window(), u"attachment choices"_qs);
    QVERIFY(tap(ui, u"camera"_qs));
    QVERIFY(popupOpened(ui, u"cameraPreview"_qs));
    QQuickItem *take = ui.waitForItem(u"cameraTake"_qs);
    QVERIFY(waitFor([take] { return take->isEnabled(); }));
    check.walk(ui.window(), u"camera"_qs);
    QVERIFY(tap(ui, u"cameraTake"_qs));
    QVERIFY(popupOpened(ui, u"pendingDialog"_qs));
    check.walk(ui.window(), u"photo to send"_qs);
    QVERIFY(tap(ui, u"pendingCancel"_qs));
    QVERIFY(popupClosed(ui, u"pendingDialog"_qs));

    QVERIFY(tap(ui, u"micButton"_qs));
    QVERIFY(ui.waitForItem(u"recordingBar"_qs));
    check.walk(ui.window(), u"recording"_qs);
    QVERIFY(tap(ui, u"recordCancel"_qs));
    QVERIFY(ui.waitForItem(u"micButton"_qs));

    QImage pasted(64, 48, QImage::Format_RGB32);
    pasted.fill(Qt::darkMagenta);
    ui.platform().clipboard->setImage(pasted);
    ui.click(field);
    QTest::keyClick(ui.window(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(popupOpened(ui, u"pendingDialog"_qs));
    check.walk(ui.window(), u"picture to send"_qs);
    QVERIFY(tap(ui, u"pendingCancel"_qs));
    QVERIFY(popupClosed(ui, u"pendingDialog"_qs));

    ui.click(shown);
    QVERIFY(ui.waitForItem(u"viewerPicture"_qs));
    check.walk(ui.window(), u"image viewer"_qs);
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !ui.find(u"viewerPicture"_qs); }));

    // Alice's own text, with its menu of copy, edit and delete.
    const Message own = run(ui.root().api().sendMessage(Demo::AliceBobChat, u"Menu here"_qs));
    QQuickItem *bubble = ui.waitForItem(u"message_" + own.id);
    QVERIFY(bubble);
    QQuickItem *card = bubble->findChild<QQuickItem *>(u"bubble"_qs);
    ui.scrollIntoView(card);
    QTest::mouseClick(ui.window(), Qt::RightButton, Qt::NoModifier,
                      card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    QVERIFY(ui.waitForItem(u"menu_edit"_qs));
    check.walk(ui.window(), u"message menu"_qs);
    QVERIFY(tap(ui, u"menu_edit"_qs));
    QVERIFY(popupOpened(ui, u"editDialog"_qs));
    check.walk(ui.window(), u"edit message"_qs);
    QVERIFY(tap(ui, u"editCancel"_qs));
    QVERIFY(popupClosed(ui, u"editDialog"_qs));
    ui.scrollIntoView(card);
    QTest::mouseClick(ui.window(), Qt::RightButton, Qt::NoModifier,
                      card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    QVERIFY(tap(ui, u"menu_delete"_qs));
    QVERIFY(popupOpened(ui, u"deleteDialog"_qs));
    check.walk(ui.window(), u"delete message"_qs);
    QVERIFY(tap(ui, u"deleteCancel"_qs));
    QVERIFY(popupClosed(ui, u"deleteDialog"_qs));

    // The search bar of the chat.
    QTest::keyClick(ui.window(), Qt::Key_F, Qt::ControlModifier);
    QQuickItem *search = ui.waitForItem(u"chatSearchField"_qs);
    QVERIFY(search);
    ui.type(search, u"Menu"_qs);
    waitFor([&] { return ui.find(u"chatSearchResult_"_qs + own.id) != nullptr; }, 3000);
    check.walk(ui.window(), u"search in the chat"_qs);

    report(check);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
