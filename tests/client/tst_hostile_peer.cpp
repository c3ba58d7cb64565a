// What one person can send another, tried as a hostile peer would, against the development
// server: markup in a name and a group title, a table built to stall the parser, markup found by
// a search, pictures on another host and on the reader's own disk. Alice's real window must
// keep drawing, contact no other host and show every such text as it was typed.
#include "api_errors.h"
#include "participant.h"
#include "remembered_login.h"
#include "storage.h"
#include "ui_harness.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace mivo;
using namespace mivo::test;

namespace {

// A host nobody's client should reach by itself: it counts every connection made to it.
class Tracker
{
public:
    Tracker()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_contacts;
                socket->close();
                socket->deleteLater();
            }
        });
    }
    QString address(const QString &path) const
    {
        return u"http://127.0.0.1:"_qs + QString::number(m_server.serverPort()) + path;
    }
    int contacts() const { return m_contacts; }

private:
    QTcpServer m_server;
    int m_contacts = 0;
};

// The longest time the UI thread went without running its event loop: a timer that asks to run
// every 5 ms, and the widest gap between two of its runs. A frame cannot be drawn in a gap.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Text items under `root` that show `marker` in a format that interprets markup; and how many
// show it as plain text (so that a walk over nothing does not pass).
struct TextWalk
{
    QStringList rich;
    int plain = 0;
};

void walk(QQuickItem *item, const QString &marker, TextWalk &found)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        if (item->property("text").toString().contains(marker)) {
            // PlainText is 0 in both types' format enumerations.
            if (item->property("textFormat").toInt() != 0)
                found.rich << QString::fromLatin1(item->metaObject()->className()) + u' ' +
                                  item->objectName() + u" under " +
                                  (item->parentItem() ? item->parentItem()->objectName()
                                                      : QString());
            else
                ++found.plain;
        }
    }
    for (QQuickItem *child : item->childItems())
        walk(child, marker, found);
}

TextWalk walkWindow(const UiHarness &ui, const QString &marker)
{
    TextWalk found;
    walk(ui.window()->contentItem(), marker, found);
    return found;
}

// The worst table the server accepts: 2,500 columns, and as many one-cell rows as fit in
// 20,000 characters, each of which a table parser pads out to the header's width.
QString worstTable()
{
    constexpr int columns = 2500;
    QString text =
        u"|"_qs + u"a|"_qs.repeated(columns) + u'\n' + u"|"_qs + u"-|"_qs.repeated(columns) + u'\n';
    while (text.size() + 2 <= 20000)
        text += u"a\n"_qs;
    return text;
}

// What an older server (or another client's server) may hold and ours now refuses: written
// straight into the development server's database.
bool plantForeignAddresses(const ServerProcess &server, const Tracker &tracker, QString *imageId)
{
    const QString connection = u"plant"_qs;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, connection);
        db.setDatabaseName(server.dataDir() + u"/mivo.sqlite"_qs);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_qs);
        if (db.open()) {
            QSqlQuery query(db);
            *imageId = u"m-planted-picture"_qs;
            ok = query.exec(u"UPDATE users SET avatar_url = '"_qs +
                            tracker.address(u"/avatar.png"_qs) + u"' WHERE id = 'u-bob'"_qs) &&
                 query.exec(u"UPDATE conversations SET avatar_url = 'file:///etc/passwd' "
                            "WHERE id = 'c-alice-carol'"_qs) &&
                 query.prepare(u"INSERT INTO messages (id, conversation_id, sender_id, content, "
                               "content_type, media_url, media_name, media_mime, created_at) "
                               "VALUES (?, 'c-alice-bob', 'u-bob', '', 'image', ?, 'x.png', "
                               "'image/png', ?)"_qs);
            if (ok) {
                query.addBindValue(*imageId);
                query.addBindValue(tracker.address(u"/picture.png"_qs));
                query.addBindValue(QDateTime::currentMSecsSinceEpoch());
                ok = query.exec();
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace

class TestHostilePeer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whatBobSendsCannotHurtAlice();
};

void TestHostilePeer::whatBobSendsCannotHurtAlice()
{
    ServerProcess server;
    QVERIFY(server.start());
    Tracker tracker;
    const QString marker = u"<img src=\""_qs;
    const QString img = marker + tracker.address(u"/x"_qs) + u"\">"_qs;

    Participant bob(server, Demo::BobPhone);
    run(bob.api.updateProfile(bob.userId, std::nullopt, img + u"Bob"_qs));
    const ConversationPtr group = bob.api.createGroup(img + u"<b>Hike</b>"_qs, {u"u-alice"_qs});
    bob.say(group->id, u"hello "_qs + img);
    const Message table = bob.say(Demo::AliceBobChat, worstTable());
    const Message findable = bob.say(Demo::AliceBobChat, img + u" findme <b>bold</b>"_qs);
    // Our server takes only its own upload addresses for pictures.
    QVERIFY_THROWS_EXCEPTION(
        ApiException,
        run(bob.api.updateProfile(bob.userId, tracker.address(u"/a.png"_qs), std::nullopt)));
    QString plantedImage;
    QVERIFY(plantForeignAddresses(server, tracker, &plantedImage));

    QTemporaryDir history;
    UiHarness ui(server.apiUrl(), server.wsBaseUrl(), rememberAlice, history.path());
    // Two panes: the list, its tabs and the open chat are all on screen at once.
    ui.resize(UiHarness::wideSize);
    StallWatch watch;
    QVERIFY(ui.waitForItem(u"homeScreen"_qs));
    QVERIFY(ui.waitForItem(u"conversationRow_"_qs + group->id));
    const auto noRichText = [&](const char *where) {
        const TextWalk found = walkWindow(ui, marker);
        if (!found.rich.isEmpty())
            qWarning() << where << "shows markup:" << found.rich;
        return found.rich.isEmpty() && found.plain > 0;
    };
    QVERIFY(noRichText("the list"));
    saveScreenshot(ui, u"hostile-list"_qs);

    // The direct chat: the stalling table, the markup, and a picture from elsewhere.
    QQuickItem *directRow = ui.waitForItem(u"conversationRow_"_qs + Demo::AliceBobChat);
    QVERIFY(directRow);
    ui.click(directRow);
    QVERIFY(ui.waitForItem(u"message_"_qs + table.id));
    QVERIFY(ui.waitForItem(u"message_"_qs + findable.id));
    QVERIFY(noRichText("the direct chat"));
    QQuickItem *loadPicture = ui.waitForItem(u"loadExternalPicture"_qs);
    QVERIFY(loadPicture);
    saveScreenshot(ui, u"hostile-direct-chat"_qs);

    // The in-chat search lists the markup as a result.
    ui.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(ui.window()));
    ui.waitUntilSettled();
    // Beside the list, Ctrl+F searches the chat that holds the keyboard.
    QQuickItem *composer = ui.waitForItem(u"messageField"_qs);
    QVERIFY(composer);
    ui.click(composer);
    QVERIFY(waitFor([composer] { return composer->hasActiveFocus(); }));
    QTest::keyClick(ui.window(), Qt::Key_F, Qt::ControlModifier);
    QQuickItem *field = ui.waitForItem(u"chatSearchField"_qs);
    QVERIFY(field);
    ui.type(field, u"findme"_qs);
    QVERIFY(ui.waitForItem(u"chatSearchResult_"_qs + findable.id));
    QVERIFY(noRichText("the in-chat search"));
    saveScreenshot(ui, u"hostile-search"_qs);
    QTest::keyClick(ui.window(), Qt::Key_Escape);

    // The group, under its title, and the people and chats of the switcher.
    ui.root().session()->openChat(group->id);
    QVERIFY(waitFor(
        [&] { return ui.root().session()->chat().currentConversationIdText() == group->id; }));
    QVERIFY(noRichText("the group chat"));
    saveScreenshot(ui, u"hostile-group"_qs);
    QQuickItem *contactsTab = ui.waitForItem(u"tab_contacts"_qs);
    QVERIFY(contactsTab);
    ui.click(contactsTab);
    QVERIFY(ui.waitForItem(u"contactsTab"_qs));
    QVERIFY(noRichText("the contacts"));
    QTest::keyClick(ui.window(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(ui.waitForItem(u"switcherField"_qs));
    QVERIFY(noRichText("the switcher"));
    QTest::keyClick(ui.window(), Qt::Key_Escape);

    // Give any picture that was going to be fetched the time to be.
    QTest::qWait(500);
    QCOMPARE(tracker.contacts(), 0);
    // Opening the chat with the table included, the window never stopped drawing for long:
    // once the parser took 19 s here (Release, many times that under the sanitizers). What
    // remains is building the screens under the sanitizers, up to about 3 s on a slow machine:
    // the bound is there to catch a stall of the parser's kind, not to time the screens.
    qInfo() << "longest stall of the UI thread:" << watch.longestMs() << "ms";
    QVERIFY2(watch.longestMs() < 8000, qPrintable(QString::number(watch.longestMs())));

    // The picture from elsewhere loads when Alice asks for it.
    ui.root().session()->openChat(Demo::AliceBobChat);
    loadPicture = ui.waitForItem(u"loadExternalPicture"_qs);
    QVERIFY(loadPicture);
    ui.click(loadPicture);
    QVERIFY(waitFor([&] { return tracker.contacts() > 0; }));
}

QTEST_MAIN(TestHostilePeer)
#include "tst_hostile_peer.moc"
