// Small rules of the landed screens that are easy to get wrong: the row time, the avatar, the
// contact list's filtering and marks, what counts as online, and when the chat list follows new
// messages to its newest end.
#include "avatar_style.h"
#include "contacts_state.h"
#include "conversations_view_model.h"
#include "newest_end_follower.h"
#include "presence_state.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <ctime>

using namespace mivo;

namespace {

// Reads an ISO date and time that carries no offset, so Qt takes it as local time. The result
// depends on the zone set in initTestCase(), which QTest runs before it calls the data functions.
qint64 localMs(const char *dateTime)
{
    return QDateTime::fromString(QString::fromLatin1(dateTime), Qt::ISODate).toMSecsSinceEpoch();
}

// Text that does not parse yields an empty array and so an empty list with no error; a typo in the
// fixture shows up only as missing contacts in the comparisons.
QList<Contact> contacts(const char *json)
{
    QList<Contact> all;
    for (const QJsonValue value : QJsonDocument::fromJson(json).array())
        all << Contact::fromJson(value.toObject());
    return all;
}

// Keeps order and duplicates, so comparing the result checks the order of a list as well as its
// members.
QStringList ids(const QList<Contact> &list)
{
    QStringList all;
    for (const Contact &contact : list)
        all << contact.user.id;
    return all;
}

// After ContactsState::listed() drops "me" and "off", the rows are alice 0, kept 1, zero 2,
// nameless 3, empty 4 and bot 5. The tests below address contacts by these positions, so adding or
// moving an entry shifts them. "nameless" has no display_name key while "empty" has an empty one;
// the two are expected to behave differently.
const char *const users = R"([
    {"id":"me","display_name":"Me","phone":"100"},
    {"id":"alice","display_name":"Alice","phone":"13800000001","country_code":"+86"},
    {"id":"off","display_name":"Gone","phone":"555","disabled":1},
    {"id":"kept","display_name":"Still here","phone":"556","disabled":true},
    {"id":"zero","display_name":"Zero","disabled":0},
    {"id":"nameless","phone":"4800123"},
    {"id":"empty","display_name":"","phone":"777"},
    {"id":"bot","display_name":"Echo Bot","role":"bot"}
])";

} // namespace

// QTest runs the private slots in the order declared here, initTestCase() first, and calls a slot
// once for each row that the slot of the same name ending in _data adds.
class TestScreenRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rowTime_data();
    void rowTime();
    void avatar_data();
    void avatar();
    void contactFiltering_data();
    void contactFiltering();
    void contactRowsAndMarks();
    void onlineIsExactlyOnline();
    void newestEndFollowing_data();
    void newestEndFollowing();
};

void TestScreenRules::initTestCase()
{
    // A zone with daylight saving, whatever the machine is set to.
    qputenv("TZ", "Europe/Berlin");
    // Setting the variable changes only the environment; this makes the C library read the zone
    // again before local times are converted.
    tzset();
}

void TestScreenRules::rowTime_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<qint64>("then");
    QTest::addColumn<QString>("expected");

    const QString tuesday = u"2026-03-10T10:00:00"_qs;
    const auto row = [&](const char *name, const char *then, const char *expected) {
        QTest::newRow(name) << tuesday << localMs(then) << QString::fromUtf8(expected);
    };
    row("same day", "2026-03-10T09:30:00", "09:30");
    // Elapsed time decides, not the calendar date: 14 hours back crosses midnight and still shows
    // the clock time.
    row("yesterday evening, 14 hours ago", "2026-03-09T20:00:00", "20:00");
    row("30 hours ago", "2026-03-09T04:00:00", "Yesterday");
    // The 24 hour limit is exclusive for clock times, so a full 24 hours already reads as
    // "Yesterday".
    row("exactly 24 hours ago", "2026-03-09T10:00:00", "Yesterday");
    row("three days ago", "2026-03-07T10:00:00", "Sat");
    // Six days, 23:59:59 back still gives the weekday; one second more, in the next row, gives the
    // date.
    row("just under a week", "2026-03-03T10:00:01", "Tue");
    row("exactly a week", "2026-03-03T10:00:00", "03/03");
    // Fixes the order as month before day, which 03/03 above cannot show.
    row("eight days ago", "2026-03-02T09:00:00", "03/02");
    row("an hour in the future", "2026-03-10T11:00:00", "11:00");
    row("two days in the future", "2026-03-12T10:00:00", "Thu");
    // A timestamp of 0 means there is no time and gives an empty text, not a date in 1970.
    QTest::newRow("no time") << tuesday << qint64(0) << QString();

    // The night the clocks go forward: 23 hours of wall time are 22 real hours.
    const QString dstDay = u"2026-03-29T12:00:00"_qs;
    QTest::newRow("before the change, same day")
        << dstDay << localMs("2026-03-29T01:30:00") << u"01:30"_qs;
    QTest::newRow("the day before, 22 real hours")
        << dstDay << localMs("2026-03-28T13:00:00") << u"13:00"_qs;
    // 11:00 is still winter time, 10:00 UTC, and noon on the next day is summer time, also 10:00
    // UTC: exactly 24 real hours, though the wall clock moved on 25.
    QTest::newRow("the day before, 24 real hours")
        << dstDay << localMs("2026-03-28T11:00:00") << u"Yesterday"_qs;
}

void TestScreenRules::rowTime()
{
    QFETCH(QString, now);
    QFETCH(qint64, then);
    QFETCH(QString, expected);
    const QDateTime clock = QDateTime::fromString(now, Qt::ISODate);
    // The current time and the word for yesterday are passed in, so the result does not hang on
    // when the test runs.
    QCOMPARE(ConversationsViewModel::formatTime(then, clock, u"Yesterday"_qs), expected);
}

void TestScreenRules::avatar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("colour");

    // Colours are pinned: the same name must look the same on every run and every machine.
    QTest::newRow("a conversation without a name") << u"Chat"_qs << u"C"_qs << u"#2980b9"_qs;
    QTest::newRow("empty") << QString() << u"?"_qs << u"#2ecc71"_qs;
    // An empty colour leaves the exact shade open; avatar() then checks only that it comes from
    // the palette.
    QTest::newRow("lower case") << u"alice Chen"_qs << u"A"_qs << QString();
    QTest::newRow("full name") << u"Alice Chen"_qs << u"A"_qs << u"#16a085"_qs;
    QTest::newRow("accented") << u"élodie"_qs << u"É"_qs << QString();
    // This character takes two UTF-16 units, so the letter has to be a whole code point; the first
    // QChar alone would be half a surrogate pair.
    QTest::newRow("outside the basic plane")
        << u"\U0001F600 smile"_qs << u"\U0001F600"_qs << QString();
    QTest::newRow("CJK") << u"李雷"_qs << u"李"_qs << QString();
}

void TestScreenRules::avatar()
{
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QFETCH(QString, colour);
    QCOMPARE(AvatarStyle::letterFor(name), letter);
    const QColor picked = AvatarStyle::colorFor(name);
    // rgba() includes the alpha, so a palette entry must match in opacity too, whereas name()
    // below compares only red, green and blue.
    QVERIFY(std::find(AvatarStyle::palette.begin(), AvatarStyle::palette.end(), picked.rgba()) !=
            AvatarStyle::palette.end());
    if (!colour.isEmpty())
        QCOMPARE(picked.name(), colour);
}

void TestScreenRules::contactFiltering_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    const QStringList listed{u"alice"_qs,    u"kept"_qs,  u"zero"_qs,
                             u"nameless"_qs, u"empty"_qs, u"bot"_qs};
    QTest::newRow("no query: all but me and the disabled 1") << QString() << listed;
    QTest::newRow("blank query") << u"   "_qs << listed;
    QTest::newRow("trimmed, any case") << u"  ALI "_qs << QStringList{u"alice"_qs};
    // Digits match anywhere in the number: 13800000001 and 4800123 both contain 800.
    QTest::newRow("phone digits") << u"800"_qs << QStringList{u"alice"_qs, u"nameless"_qs};
    QTest::newRow("country code is not searched") << u"+86"_qs << QStringList();
    QTest::newRow("name only in the phone") << u"4800"_qs << QStringList{u"nameless"_qs};
    QTest::newRow("no match") << u"zzz"_qs << QStringList();
}

void TestScreenRules::contactFiltering()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // Two steps as separate calls: listed() removes the user's own entry and the disabled one,
    // then matching() narrows what remains by the query.
    const QList<Contact> listed = ContactsState::listed(contacts(users), u"me"_qs);
    QCOMPARE(ids(ContactsState::matching(listed, query)), expected);
}

void TestScreenRules::contactRowsAndMarks()
{
    PresenceState presence;
    ContactListModel model(presence);
    // Checks the model's signals and indexes while it changes and reports a violation as a test
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setContacts(ContactsState::listed(contacts(users), u"me"_qs));
    const auto role = [&](int row, ContactListModel::Role r) { return model.index(row).data(r); };

    QCOMPARE(role(0, ContactListModel::NameRole).toString(), u"Alice"_qs);
    QCOMPARE(role(0, ContactListModel::SubtitleRole).toString(), u"+86 13800000001"_qs);
    QCOMPARE(role(3, ContactListModel::NameRole).toString(), u"4800123"_qs); // phone as name
    QCOMPARE(role(4, ContactListModel::NameRole).toString(), QString());     // empty stays empty
    QCOMPARE(model.contacts().at(4).chatTitle(), QString());
    QCOMPARE(model.contacts().at(3).chatTitle(), u"4800123"_qs);

    // Created after setContacts(), so it counts only what the presence changes cause.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    presence.setStatus(u"alice"_qs, u"online"_qs);
    presence.setStatus(u"bot"_qs, u"online"_qs);
    // One signal for each status change, the bot's included, although its badge stays the same.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(role(0, ContactListModel::BadgeRole).toString(), u"online"_qs);
    // A bot shows its mark, never the online dot.
    QCOMPARE(role(5, ContactListModel::BadgeRole).toString(), u"bot"_qs);
    QCOMPARE(role(1, ContactListModel::BadgeRole).toString(), QString());
}

void TestScreenRules::onlineIsExactlyOnline()
{
    PresenceState presence;
    QSignalSpy changed(&presence, &PresenceState::changed);
    QVERIFY(!presence.isOnline(u"never seen"_qs));
    // Counts as a change, yet not as online: the comparison is case-sensitive.
    presence.setStatus(u"u"_qs, u"Online"_qs);
    QVERIFY(!presence.isOnline(u"u"_qs));
    presence.setStatus(u"u"_qs, u"online"_qs);
    QVERIFY(presence.isOnline(u"u"_qs));
    presence.setStatus(u"u"_qs, u"online"_qs); // nothing changed, nothing announced
    presence.setStatus(u"u"_qs, u"away"_qs);
    QVERIFY(!presence.isOnline(u"u"_qs));
    // "Online", "online" and "away" each announce a change; the repeated "online" does not.
    QCOMPARE(changed.size(), 3);
}

void TestScreenRules::newestEndFollowing_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<qreal>("distance");
    // Where the rows come in: 0 is the newest end, the last row the oldest.
    QTest::addColumn<bool>("atNewest");
    QTest::addColumn<bool>("follows");

    QTest::newRow("at the very end") << 5 << 0.0 << true << true;
    QTest::newRow("scrolled back down, a few pixels short") << 5 << 12.0 << true << true;
    QTest::newRow("just in sight") << 5 << 47.5 << true << true;
    // The limit is exclusive: 47.5 still follows, 48 no longer does.
    QTest::newRow("just out of sight") << 5 << 48.0 << true << false;
    QTest::newRow("reading older messages") << 5 << 300.0 << true << false;
    // An older page arrives while the view is at the newest end: it stays where it is.
    QTest::newRow("older page") << 5 << 0.0 << false << false;
    // The first page of an empty list is placed by the list itself.
    QTest::newRow("first page") << 0 << 0.0 << true << false;
}

void TestScreenRules::newestEndFollowing()
{
    QFETCH(int, held);
    QFETCH(qreal, distance);
    QFETCH(bool, atNewest);
    QFETCH(bool, follows);
    QStringListModel rows(QStringList(held, u"older"_qs));
    NewestEndFollower follower;
    follower.watch(&rows);
    follower.setDistance(distance);
    QSignalSpy requested(&follower, &NewestEndFollower::showNewestRequested);

    // Two rows go in with one insertion and ask for at most one scroll, since requests are made
    // per insertion and not per row.
    rows.insertRows(atNewest ? 0 : held, 2);
    QCOMPARE(requested.size(), follows ? 1 : 0);

    // Decided afresh for every insertion, and only for the model it watches.
    follower.setDistance(0);
    // Added at the oldest end with the distance at 0, so only the position of the rows can hold
    // the request back.
    rows.insertRows(rows.rowCount(), 1);
    QCOMPARE(requested.size(), follows ? 1 : 0);
    follower.watch(nullptr);
    // A row at the newest end with distance 0 would bring a request if the model were still
    // watched.
    rows.insertRows(0, 1);
    QCOMPARE(requested.size(), follows ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestScreenRules)
#include "tst_screen_rules.moc"
