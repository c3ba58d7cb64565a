// The rules behind the profile, devices and bot screens that hold without a server: device
// times, the language label, the avatar's type, the password checks and the pasted command lines.
#include "config_command.h"
#include "devices_view_model.h"
#include "password_dialog_view_model.h"
#include "profile_state.h"
#include "profile_view_model.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <ctime>

using namespace mivo;

// Runs rules that need no server by feeding them table rows. Each _data slot fills the rows, Qt
// runs the slot of the same name once per row, and QFETCH reads the columns back by name and type,
// so both must match the addColumn calls. The time zone is fixed once before the first row and
// then shared by the whole run. The command line check goes beyond comparing a returned value: it
// runs the line in a real sh, which must be on the path.
class TestAccountRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void deviceTime_data();
    void deviceTime();
    void languageLabel_data();
    void languageLabel();
    void avatarMimeType_data();
    void avatarMimeType();
    void passwordChecks_data();
    void passwordChecks();
    void commandLineSetsExactlyTheValue_data();
    void commandLineSetsExactlyTheValue();
};

// Qt calls this before the other slots, so the local zone is settled before a date is parsed or
// formatted and the result does not depend on the machine.
void TestAccountRules::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again; changing the variable alone need not reach a zone it has
    // already loaded.
    tzset();
}

void TestAccountRules::deviceTime_data()
{
    QTest::addColumn<qint64>("agoSeconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("59 s") << qint64(59) << u"Just now"_qs;
    // Here now lies an hour before the device's time, so the negative difference must land in the
    // lowest case.
    QTest::newRow("in the future") << qint64(-3600) << u"Just now"_qs;
    QTest::newRow("1 min") << qint64(60) << u"1m ago"_qs;
    // Units are cut, not rounded: 3599 / 60 is 59.98 and shows 59m, just as 23 h 59 min shows 23h.
    QTest::newRow("59 min 59 s") << qint64(3599) << u"59m ago"_qs;
    QTest::newRow("61 min") << qint64(61 * 60) << u"1h ago"_qs;
    QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << u"23h ago"_qs;
    // 2026-03-07 09:05 local (Berlin, winter time) seen 25 hours later.
    QTest::newRow("25 h: the date") << qint64(25 * 3600) << u"3/7 09:05"_qs;
}

void TestAccountRules::deviceTime()
{
    QFETCH(qint64, agoSeconds);
    QFETCH(QString, expected);
    // The text has no offset, so it is read as local time, the same zone the expected 09:05 is
    // written in.
    const QDateTime then = QDateTime::fromString(u"2026-03-07T09:05:00"_qs, Qt::ISODate);
    const QDateTime now = then.addSecs(agoSeconds);
    // The time is counted from the moment it is shown, whatever the stored milliseconds hold.
    QCOMPARE(DevicesViewModel::formatTime(then.toMSecsSinceEpoch() + 999, now.addMSecs(999)),
             expected);
}

void TestAccountRules::languageLabel_data()
{
    QTest::addColumn<QString>("pinned");
    QTest::addColumn<QString>("expected");

    QTest::newRow("following the system") << QString() << u"Follow System"_qs;
    QTest::newRow("English") << u"en"_qs << u"English"_qs;
    QTest::newRow("Chinese") << u"zh"_qs << u"中文"_qs;
    QTest::newRow("Japanese") << u"ja"_qs << u"日本語"_qs;
    // A code without a label of its own is returned unchanged instead of falling back to the
    // system entry.
    QTest::newRow("a code no option has") << u"fr"_qs << u"fr"_qs;
}

void TestAccountRules::languageLabel()
{
    QFETCH(QString, pinned);
    QFETCH(QString, expected);
    // A null string in the table stands for no pinned language; the other rows hand their text
    // over as a code.
    const std::optional<QString> code = pinned.isNull() ? std::nullopt : std::optional(pinned);
    QCOMPARE(ProfileViewModel::languageLabel(code), expected);
}

void TestAccountRules::avatarMimeType_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("png") << u"me.png"_qs << u"image/png"_qs;
    QTest::newRow("PNG in capitals") << u"ME.PNG"_qs << u"image/png"_qs;
    QTest::newRow("jpeg") << u"me.jpeg"_qs << u"image/jpeg"_qs;
    // Only a final .png, in either case, gives image/png; other extensions, or none, fall to
    // image/jpeg.
    QTest::newRow("webp") << u"me.webp"_qs << u"image/jpeg"_qs;
    QTest::newRow("png only inside") << u"me.png.gif"_qs << u"image/jpeg"_qs;
    QTest::newRow("no extension") << u"png"_qs << u"image/jpeg"_qs;
}

void TestAccountRules::avatarMimeType()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(ProfileState::pictureMimeType(fileName), expected);
}

void TestAccountRules::passwordChecks_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("five, equal") << u"abcde"_qs << u"abcde"_qs << u"passwordTooShort"_qs;
    QTest::newRow("six, one differs") << u"abcdef"_qs << u"abcdeF"_qs << u"passwordsDoNotMatch"_qs;
    // This pair breaks both rules, which fixes their order: the mismatch is reported before the
    // length.
    QTest::newRow("short and different: match first")
        << u"ab"_qs << u"cd"_qs << u"passwordsDoNotMatch"_qs;
    QTest::newRow("six") << u"abcdef"_qs << u"abcdef"_qs << QString();
    QTest::newRow("blanks count, untrimmed") << u"  ab  "_qs << u"  ab  "_qs << QString();
    // Three emoji are six UTF-16 units.
    QTest::newRow("three emoji") << u"😀😀😀"_qs << u"😀😀😀"_qs << QString();
    // Two units for each emoji and one for the letter make five, one below the minimum of six.
    QTest::newRow("two emoji and a letter") << u"😀😀a"_qs << u"😀😀a"_qs << u"passwordTooShort"_qs;
}

void TestAccountRules::passwordChecks()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, refusal);
    // An accepted password gives no refusal, which value_or turns into the empty string those rows
    // expect.
    QCOMPARE(PasswordDialogViewModel::refusal(newPassword, confirmation).value_or(QString()),
             refusal);
}

void TestAccountRules::commandLineSetsExactlyTheValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("asWritten");

    QTest::newRow("plain token") << u"bt_3f9a0c77e2d14b6b"_qs << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks and punctuation") << u"a b,c:d/e=f+g%h@i#j"_qs << true;
    QTest::newRow("double quote") << u"ab\"cd"_qs << false;
    QTest::newRow("dollar") << u"$(touch pwned)$HOME"_qs << false;
    QTest::newRow("backtick") << u"`id`"_qs << false;
    // Left as it is, the last backslash would escape the closing quote and leave the string open.
    QTest::newRow("backslash") << u"a\\b\\"_qs << false;
    // An interactive shell may expand ! inside double quotes while sh -c does not, so only the
    // asWritten column can notice a change here.
    QTest::newRow("bang") << u"hi!there"_qs << false;
    QTest::newRow("single quote") << u"it's"_qs << false;
    QTest::newRow("only quotes") << u"''"_qs << false;
    QTest::newRow("newline") << u"line1\nline2"_qs << false;
    QTest::newRow("everything") << u"\"$`\\!'\n'"_qs << false;
}

void TestAccountRules::commandLineSetsExactlyTheValue()
{
    QFETCH(QString, value);
    QFETCH(bool, asWritten);

    const QString line = configCommand(u"botToken"_qs, value);
    const QString written = u"taskloom config set channels.mivo-im.botToken \""_qs + value + u'"';
    // Works in both directions: rows marked false require a form other than plain double quotes,
    // not merely allow one.
    QCOMPARE(line == written, asWritten);
    QVERIFY(line.startsWith(u"taskloom config set channels.mivo-im.botToken "_qs));

    // Pasted into a shell where the tool prints the value it was given.
    const QString sh = QStandardPaths::findExecutable(u"sh"_qs);
    QVERIFY(!sh.isEmpty());
    QProcess shell;
    // The function stands in for the tool. Its loop leaves the last argument in last, and printf
    // %s prints it without adding a newline. A value split at a blank would print only its last
    // piece, and a dropped empty value would print the key instead.
    shell.start(
        sh, {u"-c"_qs,
             u"taskloom() { for last in \"$@\"; do :; done; printf %s \"$last\"; }\n"_qs + line});
    QVERIFY(shell.waitForFinished(5000));
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), value);
    // A complaint from the shell fails the row even when the printed value is right.
    QCOMPARE(shell.readAllStandardError(), QByteArray());
}

QTEST_GUILESS_MAIN(TestAccountRules)
#include "tst_account_rules.moc"
