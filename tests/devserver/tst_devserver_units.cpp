// Library-level rules of the development server: password hashing, secrets, command line,
// path decoding, reading request bodies and realtime client frames, schema migrations and seeding,
// and the small rules of messages, uploads and webhooks.
#include "cli/cli_options.h"
#include "realtime/client_frame.h"
#include "routes/api_router.h"
#include "routes/upload_routes.h"
#include "security/password_hasher.h"
#include "security/secrets.h"
#include "storage/conversation_repository.h"
#include "storage/database.h"
#include "storage/demo_seeder.h"
#include "storage/json_fields.h"
#include "storage/message_record.h"
#include "storage/schema.h"
#include "storage/upload_storage.h"
#include "storage/user_repository.h"
#include "webhooks/webhook_delivery.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Tests share no state: those that need a database open one in their own temporary directory. A
// function ending in _data fills a table, and the function it is named after runs once for each
// row.
class DevServerUnitsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passwordHashesAreSaltedAndVerify();
    void passwordVerifyUsesStoredIterations();
    void passwordVerifyRejectsMalformed_data();
    void passwordVerifyRejectsMalformed();
    void constantTimeEquals_data();
    void constantTimeEquals();
    void tokensCarry256RandomBits();
    void parseListenAddress_data();
    void parseListenAddress();
    void parseLatency_data();
    void parseLatency();
    void parseCommandLine_data();
    void parseCommandLine();
    void pathSegmentsDecodeEachSegment_data();
    void pathSegmentsDecodeEachSegment();
    void textMembers_data();
    void textMembers();
    void clientFrameDecoding_data();
    void clientFrameDecoding();
    void migrationsRunOnceAndRefuseNewerSchema();
    void seedRunsOnceAndCreatesDemoAccounts();
    void duplicatePhoneIsRefused();
    void webhookSignatureIsHmacSha256();
    void directKeyIsSymmetricAndUnambiguous();
    void previewText_data();
    void previewText();
    void uploadUrlKeepsNameInOneSegment_data();
    void uploadUrlKeepsNameInOneSegment();
    void uploadMimeIsNormalized_data();
    void uploadMimeIsNormalized();
    void uploadLimitText();
};

// The constructor argument is the iteration count. Two hashes of one password must differ, yet
// both must verify, which works only if each string carries its own salt.
void DevServerUnitsTest::passwordHashesAreSaltedAndVerify()
{
    const PasswordHasher hasher(1000);
    const QString first = hasher.hash(u"demo1234"_s);
    const QString second = hasher.hash(u"demo1234"_s);
    QVERIFY(first != second);
    // The scheme and the count lead the stored string, separated by dollar signs. verify() relies
    // on them, so changing this layout would lock out existing accounts.
    QVERIFY(first.startsWith(u"pbkdf2-sha256$1000$"_s));
    QVERIFY(!first.contains(u"demo1234"_s));
    QVERIFY(hasher.verify(u"demo1234"_s, first));
    QVERIFY(hasher.verify(u"demo1234"_s, second));
    QVERIFY(!hasher.verify(u"demo1235"_s, first));
    QVERIFY(!hasher.verify(u"Demo1234"_s, first));
    // A null password is an ordinary mismatch, not a special case that gets through.
    QVERIFY(!hasher.verify(QString(), first));
    // Non-ASCII passwords go through UTF-8 consistently.
    const QString unicode = hasher.hash(u"密码パスワード"_s);
    QVERIFY(hasher.verify(u"密码パスワード"_s, unicode));
    // The beginning of the right password is not enough.
    QVERIFY(!hasher.verify(u"密码"_s, unicode));
}

void DevServerUnitsTest::passwordVerifyUsesStoredIterations()
{
    // A hash written before the iteration count changed must still verify.
    const QString stored = PasswordHasher(1000).hash(u"secret-1"_s);
    // The count comes from the stored string and not from the hasher, so a hash made with 1000
    // rounds passes on a hasher set to 2000. That lets the setting change without resetting
    // passwords.
    QVERIFY(PasswordHasher(2000).verify(u"secret-1"_s, stored));
    // Tampering with the stored count breaks verification.
    QString tampered = stored;
    // The dollar signs on both sides limit the replacement to the count field. With 1001 rounds a
    // different key results, so the stored one no longer matches.
    tampered.replace(u"$1000$"_s, u"$1001$"_s);
    QVERIFY(!PasswordHasher(1000).verify(u"secret-1"_s, tampered));
}

void DevServerUnitsTest::passwordVerifyRejectsMalformed_data()
{
    QTest::addColumn<QString>("encoded");
    // Most rows start from a valid hash of the right password and damage one field, so a refusal
    // can be traced to that field.
    const QString good = PasswordHasher(10).hash(u"pw"_s);
    // Gives four parts: scheme, iteration count, salt and key.
    const QStringList parts = good.split(u'$');
    QTest::newRow("empty") << QString();
    // The stored text equals the password here, so falling back to a plain comparison would
    // wrongly accept it.
    QTest::newRow("plain text") << u"pw"_s;
    QTest::newRow("three parts") << QStringList(parts.mid(0, 3)).join(u'$');
    // replace() changes the string in place, so it works on a copy and leaves good as it was.
    QTest::newRow("other scheme") << QString(good).replace(u"pbkdf2-sha256"_s, u"pbkdf2-sha1"_s);
    QTest::newRow("zero iterations")
        << QStringList{parts[0], u"0"_s, parts[2], parts[3]}.join(u'$');
    // The cost of PBKDF2 grows with the count, so running this many rounds would hold up a sign-in
    // for a long time.
    QTest::newRow("huge iterations")
        << QStringList{parts[0], u"999999999"_s, parts[2], parts[3]}.join(u'$');
    QTest::newRow("bad base64 salt")
        << QStringList{parts[0], parts[1], u"!!!"_s, parts[3]}.join(u'$');
    // Two empty arrays compare as equal in constantTimeEquals(), so an empty stored key must not
    // be matched against an equally empty derived one.
    QTest::newRow("empty key") << QStringList{parts[0], parts[1], parts[2], QString()}.join(u'$');
}

void DevServerUnitsTest::passwordVerifyRejectsMalformed()
{
    QFETCH(QString, encoded);
    QVERIFY(!PasswordHasher(10).verify(u"pw"_s, encoded));
}

void DevServerUnitsTest::constantTimeEquals_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << QByteArray("abc") << QByteArray("abc") << true;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    QTest::newRow("last byte") << QByteArray("abc") << QByteArray("abd") << false;
    QTest::newRow("first byte") << QByteArray("xbc") << QByteArray("abc") << false;
    // Comparing only the bytes both sides have would call these equal, so the length has to count
    // as well.
    QTest::newRow("prefix") << QByteArray("ab") << QByteArray("abc") << false;
    // The explicit length keeps the bytes after the NUL. A C string comparison would stop there
    // and miss that b and c differ.
    QTest::newRow("embedded nul") << QByteArray("a\0b", 3) << QByteArray("a\0c", 3) << false;
}

// Checks the answers only; how long a comparison takes is not measured.
void DevServerUnitsTest::constantTimeEquals()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);
    QCOMPARE(Secrets::constantTimeEquals(a, b), equal);
}

void DevServerUnitsTest::tokensCarry256RandomBits()
{
    const QString token = Secrets::newToken();
    // Strict decoding: a character outside the URL-safe Base64 alphabet makes the result false
    // instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        token.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    // 32 bytes are the 256 bits of the test's name.
    QCOMPARE(decoded.decoded.size(), 32);
    QVERIFY(Secrets::newToken() != token);
    // Stored form is a SHA-256 digest, never the token itself.
    QCOMPARE(Secrets::tokenHash(token).size(), 64);
    // The hash is what the sessions table holds, so the token must not be readable from it.
    QVERIFY(!Secrets::tokenHash(token).contains(token.toLatin1()));
}

void DevServerUnitsTest::parseListenAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("formatted");
    // Port 0 is valid because it asks the system for a free port.
    QTest::newRow("ipv4, port 0") << u"127.0.0.1:0"_s << true << u"127.0.0.1:0"_s;
    QTest::newRow("ipv4") << u"0.0.0.0:8080"_s << true << u"0.0.0.0:8080"_s;
    // The name is turned into the IPv4 loopback address, so formatting gives the number back and
    // not the word.
    QTest::newRow("localhost") << u"localhost:9000"_s << true << u"127.0.0.1:9000"_s;
    QTest::newRow("ipv6") << u"[::1]:8080"_s << true << u"[::1]:8080"_s;
    QTest::newRow("max port") << u"127.0.0.1:65535"_s << true << u"127.0.0.1:65535"_s;
    // Without brackets the port can't be told from the address: "::1:8080" is a complete IPv6
    // address by itself.
    QTest::newRow("ipv6 unbracketed") << u"::1:8080"_s << false << QString();
    QTest::newRow("ipv4 bracketed") << u"[127.0.0.1]:80"_s << false << QString();
    QTest::newRow("no port") << u"127.0.0.1"_s << false << QString();
    QTest::newRow("empty port") << u"127.0.0.1:"_s << false << QString();
    // One more than 16 bits can hold; cut down to a quint16 it would become port 0 and be
    // accepted.
    QTest::newRow("port too big") << u"127.0.0.1:65536"_s << false << QString();
    QTest::newRow("negative port") << u"127.0.0.1:-1"_s << false << QString();
    // Qt's number parsing accepts a leading plus, so a successful conversion alone does not make a
    // port valid.
    QTest::newRow("plus sign") << u"127.0.0.1:+80"_s << false << QString();
    QTest::newRow("no host") << u":8080"_s << false << QString();
    // Apart from localhost, names are refused rather than looked up.
    QTest::newRow("host name") << u"example.com:80"_s << false << QString();
}

void DevServerUnitsTest::parseListenAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, formatted);
    const auto parsed = Cli::parseListenAddress(text);
    QCOMPARE(parsed.has_value(), valid);
    // Only accepted rows are formatted, which also checks that an IPv6 address gets its brackets
    // back.
    if (parsed)
        QCOMPARE(Cli::formatListenAddress(*parsed), formatted);
}

void DevServerUnitsTest::parseLatency_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: refused
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("typical") << u"300"_s << 300;
    QTest::newRow("leading zeros") << u"0300"_s << 300;
    // The upper limit is inclusive: 60000 is accepted, and 60001 in the next row is not.
    QTest::newRow("a minute") << u"60000"_s << 60000;
    QTest::newRow("over a minute") << u"60001"_s << -1;
    // Beyond the range of a 32-bit int, so it must be refused and not wrap around to some smaller
    // delay.
    QTest::newRow("far too big") << u"99999999999"_s << -1;
    QTest::newRow("negative") << u"-5"_s << -1;
    QTest::newRow("plus sign") << u"+5"_s << -1;
    QTest::newRow("word") << u"soon"_s << -1;
    QTest::newRow("with a unit") << u"300ms"_s << -1;
    QTest::newRow("fraction") << u"1.5"_s << -1;
    QTest::newRow("spaces") << u" 300"_s << -1;
    QTest::newRow("empty") << QString() << -1;
    // QChar::isDigit() accepts these characters too, so a check for digits has to mean 0 to 9.
    QTest::newRow("other digits") << u"\u0663\u0660\u0660"_s << -1; // Arabic-Indic 300
}

void DevServerUnitsTest::parseLatency()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const std::optional<int> parsed = Cli::parseLatency(text);
    // Since negative input is refused, -1 can't be a parsed latency and can stand for no result.
    QCOMPARE(parsed.value_or(-1), expected);
}

void DevServerUnitsTest::parseCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    // Compared only for rows that parse. A refused command line yields no options, so the command
    // given in those rows has no effect.
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("errorPart");
    const auto serve = int(CliOptions::Command::Serve);
    const auto userAdd = int(CliOptions::Command::UserAdd);
    const auto userDisable = int(CliOptions::Command::UserDisable);
    const auto userEnable = int(CliOptions::Command::UserEnable);
    // A complete "user add" line that other rows cut down or extend. They do so by position, so a
    // new argument in the middle would shift what they remove.
    const QStringList fullAdd{u"user"_s,           u"add"_s, u"--data"_s,          u"/tmp/x"_s,
                              u"--country-code"_s, u"+1"_s,  u"--phone"_s,         u"555"_s,
                              u"--name"_s,         u"Dee"_s, u"--password-stdin"_s};
    QTest::newRow("defaults") << QStringList{} << true << serve << QString();
    QTest::newRow("serve") << QStringList{u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, u"/d"_s}
                           << true << serve << QString();
    QTest::newRow("user add") << fullAdd << true << userAdd << QString();
    // Leaves out positions 8 and 9, the option --name and its value, and keeps --password-stdin at
    // position 10.
    QTest::newRow("user add without name")
        << fullAdd.mid(0, 8) + fullAdd.mid(10) << false << userAdd << u"--name"_s;
    // --password-stdin is the last element, so dropping one leaves a line without any password
    // source.
    const QStringList noPassword = fullAdd.mid(0, fullAdd.size() - 1);
    QTest::newRow("user add, password from a file")
        << noPassword + QStringList{u"--password-file"_s, u"/tmp/pw"_s} << true << userAdd
        << QString();
    QTest::newRow("user add without a password")
        << noPassword << false << userAdd << u"--password-stdin or --password-file"_s;
    // Exactly one source is required, so giving both fails with the same message as giving none.
    QTest::newRow("user add with two password sources")
        << fullAdd + QStringList{u"--password-file"_s, u"/tmp/pw"_s} << false << userAdd
        << u"--password-stdin or --password-file"_s;
    // Arguments can end up in the shell history and the process list, so this option gets an error
    // of its own that says it is not accepted.
    QTest::newRow("password on the command line")
        << noPassword + QStringList{u"--password"_s, u"secret1"_s} << false << serve
        << u"--password is not accepted"_s;
    const QStringList account{u"--data"_s, u"/tmp/x"_s,  u"--country-code"_s,
                              u"+1"_s,     u"--phone"_s, u"555"_s};
    QTest::newRow("user disable") << QStringList{u"user"_s, u"disable"_s} + account << true
                                  << userDisable << QString();
    QTest::newRow("user enable") << QStringList{u"user"_s, u"enable"_s} + account << true
                                 << userEnable << QString();
    // The first four elements are --data and --country-code with their values, so only the phone
    // is missing.
    QTest::newRow("user disable without phone")
        << QStringList{u"user"_s, u"disable"_s} + account.mid(0, 4) << false << userDisable
        << u"user disable needs --phone"_s;
    QTest::newRow("user enable without country code")
        << QStringList{u"user"_s, u"enable"_s, u"--phone"_s, u"555"_s} << false << userEnable
        << u"user enable needs --country-code"_s;
    QTest::newRow("unknown command")
        << QStringList{u"user"_s, u"remove"_s} << false << serve << u"unknown command"_s;
    QTest::newRow("bad listen") << QStringList{u"--listen"_s, u"nowhere"_s} << false << serve
                                << u"--listen"_s;
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << false << serve << u"bogus"_s;
    QTest::newRow("latency") << QStringList{u"--latency"_s, u"300"_s} << true << serve << QString();
    // The value begins with a dash but is still read as the value of --latency. The message quotes
    // it, which shows that it was not taken for another option.
    QTest::newRow("negative latency")
        << QStringList{u"--latency"_s, u"-300"_s} << false << serve << u"invalid --latency: -300"_s;
    QTest::newRow("latency not a number")
        << QStringList{u"--latency=slow"_s} << false << serve << u"invalid --latency: slow"_s;
    QTest::newRow("latency without value")
        << QStringList{u"--latency"_s} << false << serve << u"latency"_s;
    // Of the sweep intervals tried here, 50 is accepted, while 9 is too short and 600001 too long.
    QTest::newRow("session sweep")
        << QStringList{u"--session-sweep"_s, u"50"_s} << true << serve << QString();
    QTest::newRow("session sweep too short") << QStringList{u"--session-sweep"_s, u"9"_s} << false
                                             << serve << u"invalid --session-sweep: 9"_s;
    QTest::newRow("session sweep too long")
        << QStringList{u"--session-sweep"_s, u"600001"_s} << false << serve
        << u"invalid --session-sweep: 600001"_s;
    // The idle timeout has a higher floor than the sweep: 99 is refused here, although a sweep of
    // 50 is fine.
    QTest::newRow("idle timeout") << QStringList{u"--idle-timeout"_s, u"600"_s} << true << serve
                                  << QString();
    QTest::newRow("idle timeout too short") << QStringList{u"--idle-timeout"_s, u"99"_s} << false
                                            << serve << u"invalid --idle-timeout: 99"_s;
    QTest::newRow("commit window")
        << QStringList{u"--commit-window"_s, u"2"_s} << true << serve << QString();
    QTest::newRow("commit window too long") << QStringList{u"--commit-window"_s, u"1001"_s} << false
                                            << serve << u"invalid --commit-window: 1001"_s;
    QTest::newRow("commit each message")
        << QStringList{u"--commit-each-message"_s} << true << serve << QString();
}

void DevServerUnitsTest::parseCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(int, command);
    QFETCH(QString, errorPart);
    // parse() expects the program name first, as in argv, so it is put in front of each row's
    // arguments.
    const CliParseResult result = Cli::parse(QStringList{u"mivo-devserver"_s} + arguments);
    QCOMPARE(result.options.has_value(), valid);
    if (!valid) {
        // Only a part of the message is compared, so its wording can change as long as it still
        // names the cause.
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
        return;
    }
    QCOMPARE(int(result.options->command), command);
    // Holds for rows without --data as well, so there must be a default directory.
    QVERIFY(!result.options->dataDir.isEmpty());
    if (arguments.isEmpty()) {
        QCOMPARE(Cli::formatListenAddress(result.options->listen), u"127.0.0.1:8080"_s);
        QCOMPARE(result.options->latencyMs, 0);
        QVERIFY(!result.options->sessionSweepMs); // the server's own default
        QVERIFY(!result.options->commitEachMessage);
        QCOMPARE(result.options->commitWindowMs, 0);
    }
    // On a list, startsWith() compares the whole first element, so this picks the rows whose first
    // argument is exactly this option.
    if (arguments.startsWith(u"--commit-window"_s))
        QCOMPARE(result.options->commitWindowMs, arguments.at(1).toInt());
    // Checked on every accepted row, so no other option may switch it on by accident.
    QCOMPARE(result.options->commitEachMessage, arguments.contains(u"--commit-each-message"_s));
    if (arguments.startsWith(u"--latency"_s))
        QCOMPARE(result.options->latencyMs, arguments.at(1).toInt());
    // An unset option turns into -1 here and fails the comparison, since the value in an accepted
    // row is positive.
    if (arguments.startsWith(u"--session-sweep"_s))
        QCOMPARE(result.options->sessionSweepMs.value_or(-1), arguments.at(1).toInt());
    if (arguments.startsWith(u"--idle-timeout"_s))
        QCOMPARE(result.options->idleTimeoutMs.value_or(-1), arguments.at(1).toInt());
    // The three account commands share the same country code and phone in their rows, so one check
    // covers them all.
    if (result.options->command != CliOptions::Command::Serve) {
        QCOMPARE(result.options->countryCode, u"+1"_s);
        QCOMPARE(result.options->phone, u"555"_s);
    }
    if (result.options->command == CliOptions::Command::UserAdd) {
        QCOMPARE(result.options->countryCode, u"+1"_s);
        QCOMPARE(result.options->displayName, u"Dee"_s);
        QCOMPARE(result.options->dataDir, u"/tmp/x"_s);
    }
}

void DevServerUnitsTest::pathSegmentsDecodeEachSegment_data()
{
    QTest::addColumn<QByteArray>("encodedPath");
    QTest::addColumn<QStringList>("segments");
    QTest::newRow("plain") << QByteArray("/api/users/u-alice")
                           << QStringList{u"api"_s, u"users"_s, u"u-alice"_s};
    // The path has to be split before it is decoded. Decoding first would turn a%2Fb into two
    // segments and point to a different route.
    QTest::newRow("escaped slash stays in segment")
        << QByteArray("/api/auth/devices/a%2Fb")
        << QStringList{u"api"_s, u"auth"_s, u"devices"_s, u"a/b"_s};
    QTest::newRow("utf-8") << QByteArray("/api/users/%E5%BC%A0%20x")
                           << QStringList{u"api"_s, u"users"_s, u"张 x"_s};
    // The slash at the end adds an empty fourth segment, so this path is not the same as the one
    // without it.
    QTest::newRow("trailing slash")
        << QByteArray("/api/auth/me/") << QStringList{u"api"_s, u"auth"_s, u"me"_s, QString()};
}

void DevServerUnitsTest::pathSegmentsDecodeEachSegment()
{
    QFETCH(QByteArray, encodedPath);
    QFETCH(QStringList, segments);
    // The host and port only complete the URL; nothing connects to them. fromEncoded() keeps the
    // escapes, so pathSegments() sees %2F and not a bare slash.
    const QUrl url = QUrl::fromEncoded("http://127.0.0.1:1" + encodedPath);
    QCOMPARE(ApiRouter::pathSegments(url), segments);
}

void DevServerUnitsTest::textMembers_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrongType");
    // Puts the value under the key "v", the one the test asks for.
    const auto with = [](const QJsonValue &value) { return QJsonObject{{u"v"_s, value}}; };
    QTest::newRow("absent") << QJsonObject{{u"other"_s, u"x"_s}} << false << QString() << false;
    // An explicit null counts as absent and not as a wrong type, so a client may send either.
    QTest::newRow("null") << with(QJsonValue::Null) << false << QString() << false;
    // Empty text is still text, so callers can tell a cleared field from one that was not sent.
    QTest::newRow("empty text") << with(u""_s) << true << u""_s << false;
    QTest::newRow("text kept as sent") << with(u" a b "_s) << true << u" a b "_s << false;
    QTest::newRow("the text null") << with(u"null"_s) << true << u"null"_s << false;
    // Numbers and booleans are not converted to text; they raise the flag instead.
    QTest::newRow("zero") << with(0) << false << QString() << true;
    QTest::newRow("false") << with(false) << false << QString() << true;
    QTest::newRow("array") << with(QJsonArray{u"a"_s}) << false << QString() << true;
    QTest::newRow("object") << with(QJsonObject{{u"a"_s, u"b"_s}}) << false << QString() << true;
}

// There are three outcomes: text, absent and wrong type. The last two both return nothing, and
// only the flag tells them apart.
void DevServerUnitsTest::textMembers()
{
    QFETCH(QJsonObject, body);
    QFETCH(bool, isText);
    QFETCH(QString, text);
    QFETCH(bool, wrongType);
    bool flagged = false;
    const std::optional<QString> read = JsonFields::text(body, u"v"_s, &flagged);
    QCOMPARE(read.has_value(), isText);
    if (isText)
        QCOMPARE(*read, text);
    QCOMPARE(flagged, wrongType);
    // Asking about the type changes nothing about the answer.
    QCOMPARE(JsonFields::text(body, u"v"_s), read);
    // A flag raised by an earlier member stays raised, whatever this one holds.
    bool raised = true;
    // text() may raise the flag but never lowers it, so a caller can read several members with one
    // flag and check it once at the end.
    JsonFields::text(body, u"v"_s, &raised);
    QVERIFY(raised);
}

void DevServerUnitsTest::clientFrameDecoding_data()
{
    using Kind = ClientFrame::Kind;
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("decodes");
    // Ignored in rows that must not decode; those carry some frame only because each row needs a
    // value in every column.
    QTest::addColumn<ClientFrame>("expected");

    const auto typing = ClientFrame{Kind::Typing, u"c1"_s, {}};
    const auto read = ClientFrame{Kind::Read, u"c1"_s, u"m1"_s};
    // A default-constructed frame equals a decoded ping: that kind, with both ids empty.
    QTest::newRow("ping") << R"({"type":"ping"})"_ba << true << ClientFrame{};
    // A ping uses no ids, so a conversation id of the wrong type does not spoil it.
    QTest::newRow("ping, extra members")
        << R"({"type":"ping","conversationId":7})"_ba << true << ClientFrame{};
    QTest::newRow("typing") << R"({"type":"typing","conversationId":"c1"})"_ba << true << typing;
    // The message id is dropped rather than kept, since the expected frame has none.
    QTest::newRow("typing, stray message id")
        << R"({"messageId":"m1","type":"typing","conversationId":"c1"})"_ba << true << typing;
    QTest::newRow("read") << R"({"type":"read","conversationId":"c1","messageId":"m1"})"_ba << true
                          << read;
    QTest::newRow("non-ASCII id") << R"({"type":"typing","conversationId":"会話"})"_ba << true
                                  << ClientFrame{Kind::Typing, u"会話"_s, {}};

    QTest::newRow("typing, no conversation") << R"({"type":"typing"})"_ba << false << typing;
    // An empty id is refused just like a missing one, so a decoded typing frame names a
    // conversation.
    QTest::newRow("typing, empty conversation")
        << R"({"type":"typing","conversationId":""})"_ba << false << typing;
    QTest::newRow("typing, numeric conversation")
        << R"({"type":"typing","conversationId":12})"_ba << false << typing;
    QTest::newRow("typing, conversation null")
        << R"({"type":"typing","conversationId":null})"_ba << false << typing;
    // A read frame needs both ids; the conversation alone is not enough.
    QTest::newRow("read, no message")
        << R"({"type":"read","conversationId":"c1"})"_ba << false << read;
    QTest::newRow("read, message as object")
        << R"({"type":"read","conversationId":"c1","messageId":{}})"_ba << false << read;
    QTest::newRow("unknown type") << R"({"type":"hello","conversationId":"c1"})"_ba << false
                                  << read;
    // Types are matched exactly, including upper and lower case.
    QTest::newRow("type differs in case") << R"({"type":"Ping"})"_ba << false << read;
    QTest::newRow("type not a string") << R"({"type":1})"_ba << false << read;
    QTest::newRow("no type") << R"({"conversationId":"c1"})"_ba << false << read;
    // The top level must be an object, even if an array holds a valid frame.
    QTest::newRow("array") << R"([{"type":"ping"}])"_ba << false << read;
    QTest::newRow("string") << R"("ping")"_ba << false << read;
    QTest::newRow("not JSON") << "ping"_ba << false << read;
    QTest::newRow("truncated") << R"({"type":"ping")"_ba << false << read;
    QTest::newRow("empty") << QByteArray() << false << read;
}

void DevServerUnitsTest::clientFrameDecoding()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, decodes);
    QFETCH(ClientFrame, expected);
    const auto decoded = ClientFrame::decode(frame);
    QCOMPARE(decoded.has_value(), decodes);
    // Only a decoded frame is compared. The earlier check has already established whether there
    // should be one.
    if (decoded)
        QVERIFY(*decoded == expected);
}

void DevServerUnitsTest::migrationsRunOnceAndRefuseNewerSchema()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"db.sqlite"_s);
    QString error;
    {
        // Lives in its own block so that each opening of the file starts with a new Database
        // object.
        Database database(path);
        QVERIFY2(database.open(&error), qPrintable(error));
        QSqlQuery query(database.connection());
        QVERIFY(query.exec(u"PRAGMA user_version"_s) && query.next());
        // The version stored in the file is the number of migrations applied, so after opening it
        // equals the length of the list. Adding a migration raises both, and this check needs no
        // change.
        QCOMPARE(query.value(0).toInt(), int(Schema::migrations().size()));
    }
    {
        // Reopening applies nothing twice (a second CREATE TABLE would fail).
        Database database(path);
        QVERIFY2(database.open(&error), qPrintable(error));
        QSqlQuery query(database.connection());
        // Makes the file look as if a later server had written it.
        QVERIFY(query.exec(u"PRAGMA user_version = 999"_s));
    }
    Database newer(path);
    // Opening must fail, because this server can't know what later migrations did to the tables.
    // The message has to say so.
    QVERIFY(!newer.open(&error));
    QVERIFY2(error.contains(u"newer"_s), qPrintable(error));
}

void DevServerUnitsTest::seedRunsOnceAndCreatesDemoAccounts()
{
    QTemporaryDir dir;
    Database database(dir.filePath(u"db.sqlite"_s));
    QString error;
    QVERIFY(database.open(&error));
    UserRepository users(database.connection());
    const PasswordHasher hasher(10);
    DemoSeeder seeder(database, users, hasher);
    // Takes the open database and its repository by reference, so both must outlive the seeder, as
    // they do here.
    QVERIFY2(seeder.seedIfNeeded(QString::fromLatin1(DemoSeeder::DefaultSeedFile), &error),
             qPrintable(error));

    const struct
    {
        const char16_t *phone;
        const char16_t *name;
    } demo[] = {{u"13800000001", u"Alice Chen"},
                {u"13800000002", u"Bob Li"},
                {u"13800000003", u"Carol Wang"}};
    // Looks each account up by phone, the way a person signing in is found, and checks the
    // password against the stored hash.
    for (const auto &entry : demo) {
        const auto user = users.findByPhone(u"+86"_s, QString::fromUtf16(entry.phone));
        QVERIFY(user);
        QCOMPARE(user->displayName, QString::fromUtf16(entry.name));
        QCOMPARE(user->role, u"member"_s);
        QVERIFY(hasher.verify(u"demo1234"_s, users.passwordHash(user->id)));
    }

    // A demo account renamed by its owner is not reset by a later start.
    QVERIFY(users.updateProfile(u"u-alice"_s, {u"Alice"_s, false, std::nullopt}));
    // The second run reports success although it changes nothing, so a server can call it at each
    // start.
    QVERIFY(seeder.seedIfNeeded(QString::fromLatin1(DemoSeeder::DefaultSeedFile), &error));
    QCOMPARE(users.findById(u"u-alice"_s)->displayName, u"Alice"_s);
}

void DevServerUnitsTest::duplicatePhoneIsRefused()
{
    QTemporaryDir dir;
    Database database(dir.filePath(u"db.sqlite"_s));
    QString error;
    QVERIFY(database.open(&error));
    UserRepository users(database.connection());
    // The id is left empty so that create() makes one up.
    const NewUser user{{}, u"+1"_s, u"555"_s, u"Dee"_s, u"member"_s, u"x"_s};
    UserRecord created;
    QCOMPARE(users.create(user, &created), UserRepository::CreateResult::Created);
    QVERIFY(!created.id.isEmpty());
    // With no id given, the two accounts can only clash over country code and phone, so this
    // result comes from that rule and not from a repeated id.
    QCOMPARE(users.create(user), UserRepository::CreateResult::AlreadyExists);
    // Same number under another country code is a different account.
    NewUser otherCountry = user;
    otherCountry.countryCode = u"+44"_s;
    QCOMPARE(users.create(otherCountry), UserRepository::CreateResult::Created);
}

// The body comes first and the secret second. The result is "sha256=" followed by 64 lowercase hex
// digits, which receivers compare as text.
void DevServerUnitsTest::webhookSignatureIsHmacSha256()
{
    // RFC 4231, test case 2.
    QCOMPARE(WebhookDelivery::signature("what do ya want for nothing?", "Jefe"),
             QByteArray("sha256=5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

// Both orders of a pair give one key, so two people share the same direct conversation whichever
// of them starts it.
void DevServerUnitsTest::directKeyIsSymmetricAndUnambiguous()
{
    QCOMPARE(ConversationRepository::directKey(u"u-a"_s, u"u-b"_s),
             ConversationRepository::directKey(u"u-b"_s, u"u-a"_s));
    // Ids may hold any character; a separator inside one must not make two pairs collide.
    QVERIFY(ConversationRepository::directKey(u"a|b"_s, u"c"_s) !=
            ConversationRepository::directKey(u"a"_s, u"b|c"_s));
    // Ids that are merely put in quotes and joined by a comma would read "a","b","c" for both
    // pairs. Quotes inside an id therefore have to be escaped.
    QVERIFY(ConversationRepository::directKey(u"a\",\"b"_s, u"c"_s) !=
            ConversationRepository::directKey(u"a"_s, u"b\",\"c"_s));
}

void DevServerUnitsTest::previewText_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("mediaName");
    QTest::addColumn<QString>("preview");
    // Markdown is passed on as written; the preview does not strip the asterisks.
    QTest::newRow("text") << u"text"_s << u"**hi**"_s << QString() << u"**hi**"_s;
    // Images and audio show a fixed label, and the file name is left out.
    QTest::newRow("image") << u"image"_s << QString() << u"a.png"_s << u"[图片]"_s;
    QTest::newRow("audio") << u"audio"_s << QString() << u"v.m4a"_s << u"[语音]"_s;
    QTest::newRow("file") << u"file"_s << QString() << u"plan.pdf"_s << u"[文件] plan.pdf"_s;
    // The label keeps its trailing space when there is no name to follow it.
    QTest::newRow("file without name") << u"file"_s << QString() << QString() << u"[文件] "_s;
}

void DevServerUnitsTest::previewText()
{
    QFETCH(QString, contentType);
    QFETCH(QString, content);
    QFETCH(QString, mediaName);
    QFETCH(QString, preview);
    // A null string in the table stands for a message without a media name. isNull() and not
    // isEmpty(), so a row could still test a name that is present but empty.
    const std::optional<QString> name =
        mediaName.isNull() ? std::nullopt : std::optional<QString>(mediaName);
    QCOMPARE(MessageRules::previewText(contentType, content, name), preview);
}

void DevServerUnitsTest::uploadUrlKeepsNameInOneSegment_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("segment");
    QTest::newRow("plain") << u"photo.png"_s << u"photo.png"_s;
    // The space is escaped while the brackets and the marks !~*' stay, as in JavaScript's
    // encodeURIComponent().
    QTest::newRow("like encodeURIComponent") << u"a b(1)!~*'.txt"_s << u"a%20b(1)!~*'.txt"_s;
    QTest::newRow("chinese") << u"图片.png"_s << u"%E5%9B%BE%E7%89%87.png"_s;
    // Escaping the slashes keeps the name in one segment. The leading dots may stay, because ".."
    // is a step up only when it is the whole segment.
    QTest::newRow("slashes") << u"../x/y"_s << u"..%2Fx%2Fy"_s;
    // A segment of just dots is resolved as a path step by URL handling, and escaping the dots
    // does not prevent it. The name is replaced as a whole instead.
    QTest::newRow("dot dot") << u".."_s << u"file"_s;
    QTest::newRow("dot") << u"."_s << u"file"_s;
    // Left as they are, these two would end the path and start a query or a fragment.
    QTest::newRow("query and fragment") << u"a?b#c"_s << u"a%3Fb%23c"_s;
}

void DevServerUnitsTest::uploadUrlKeepsNameInOneSegment()
{
    QFETCH(QString, name);
    QFETCH(QString, segment);
    QCOMPARE(UploadRoutes::urlFor(u"0123"_s, name), u"/uploads/0123/"_s + segment);
}

void DevServerUnitsTest::uploadMimeIsNormalized_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("mime");
    QTest::newRow("plain") << QByteArray("image/png") << u"image/png"_s;
    // The type and subtype are put in lower case, so later comparisons need not care how a client
    // wrote them.
    QTest::newRow("upper case") << QByteArray("Image/PNG") << u"image/png"_s;
    // The upper-case UTF-8 survives, so lower-casing must stop before the parameters.
    QTest::newRow("parameter kept")
        << QByteArray("text/plain;charset=UTF-8") << u"text/plain;charset=UTF-8"_s;
    QTest::newRow("vendor type") << QByteArray("application/vnd.ms-excel")
                                 << u"application/vnd.ms-excel"_s;
    // A missing header gets the generic binary type, the same fallback as for malformed ones.
    QTest::newRow("missing") << QByteArray() << u"application/octet-stream"_s;
    QTest::newRow("no subtype") << QByteArray("image") << u"application/octet-stream"_s;
    QTest::newRow("spaces inside") << QByteArray("text/ html") << u"application/octet-stream"_s;
    // One bad character discards the entire value, even though the type in front of it is well
    // formed.
    QTest::newRow("control character")
        << QByteArray("text/plain;\x01") << u"application/octet-stream"_s;
}

void DevServerUnitsTest::uploadMimeIsNormalized()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, mime);
    QCOMPARE(UploadRoutes::normalizedMime(header), mime);
}

// The default limit is a whole number of megabytes and is shown as such. 1000 is not, so it is
// given in bytes and not rounded to 0 MB.
void DevServerUnitsTest::uploadLimitText()
{
    QCOMPARE(UploadStorage(QString(), UploadStorage::DefaultSizeLimit).sizeLimitText(), u"25 MB"_s);
    QCOMPARE(UploadStorage(QString(), 1000).sizeLimitText(), u"1000 bytes"_s);
}

// These tests need no window system, so they run on a QCoreApplication and work on a machine
// without a display.
QTEST_GUILESS_MAIN(DevServerUnitsTest)
#include "tst_devserver_units.moc"
