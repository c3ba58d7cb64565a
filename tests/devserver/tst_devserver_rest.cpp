// REST endpoints of the development server, against a freshly started server per test.
#include "server_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The product, 86,400,000, fits an int, but thirty times that is 2,592,000,000 and does not. The
// 64-bit type of this constant keeps the next one from overflowing.
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
// A session nobody uses for this long stops working.
constexpr qint64 IdleLifetimeMs = 30 * DayMs;

// Moves a session's last use back in the server's database, as if it had gone unused that long.
bool setIdleFor(const QString &dataDir, const QString &token, qint64 idleMs)
{
    // A named connection leaves Qt's default connection alone.
    const QString connection = u"age-session"_s;
    bool updated = false;
    {
        // The inner block ends the life of db and query before removeDatabase() below. Qt expects
        // no object to use a connection when it is removed, and warns otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(dataDir + u"/mivo.sqlite"_s);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s); // the server writes too
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(u"UPDATE sessions SET last_used_at = :at WHERE token_hash = :hash"_s);
            // The column holds milliseconds since the epoch. An idleMs of 31 days sets the last
            // use to 31 days before now.
            query.bindValue(u":at"_s, QDateTime::currentMSecsSinceEpoch() - idleMs);
            // The sessions table holds the SHA-256 of the token in lower-case hex, not the token,
            // so the row has to be looked up by the same digest.
            query.bindValue(
                u":hash"_s,
                QString::fromLatin1(
                    QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex()));
            updated = query.exec() && query.numRowsAffected() == 1;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return updated;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, not just every function. A changed
// password or name therefore does not reach the next row, and each row has to log in for itself.
class DevServerRestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void login_data();
    void login();
    void loginReturnsUserRecord();
    void nonObjectBodyIsRejected_data();
    void nonObjectBodyIsRejected();
    void unknownRoutesAnswer404_data();
    void unknownRoutesAnswer404();
    void meNeedsValidToken_data();
    void meNeedsValidToken();
    void changePasswordRejects_data();
    void changePasswordRejects();
    void changePasswordThenLoginWithNew();
    void updateOwnProfile();
    void updateProfileRejects_data();
    void updateProfileRejects();
    void unusedSessionsExpire();

private:
    // One object serves the whole class; init() starts it and cleanup() finishes it again.
    ServerFixture m_fixture;
};

void DevServerRestTest::init()
{
    QString error;
    // A short session sweep, so a socket whose session expired is closed within the test.
    QVERIFY2(m_fixture.start(&error, {}, {u"--session-sweep"_s, u"50"_s}), qPrintable(error));
}

void DevServerRestTest::cleanup()
{
    // A clean exit also means no sanitizer report from the server.
    QVERIFY2(m_fixture.finish(), "server did not exit cleanly");
}

void DevServerRestTest::login_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    const auto credentials = [](const QString &cc, const QString &phone, const QString &pw) {
        return QJsonObject{{u"countryCode"_s, cc}, {u"phone"_s, phone}, {u"password"_s, pw}};
    };
    // A wrong password, an unknown phone and a wrong country code share one text, so the answer
    // does not tell whether an account exists.
    const QString invalid = u"Invalid phone number or password"_s;
    QTest::newRow("ok") << credentials(Demo::CountryCode, Demo::AlicePhone, Demo::Password) << 200
                        << QString();
    QTest::newRow("wrong password")
        << credentials(Demo::CountryCode, Demo::AlicePhone, u"demo12345"_s) << 401 << invalid;
    QTest::newRow("unknown phone")
        << credentials(Demo::CountryCode, u"13899999999"_s, Demo::Password) << 401 << invalid;
    // Alice's phone number exists, but under another country code; the two together identify the
    // account.
    QTest::newRow("other country code")
        << credentials(u"+1"_s, Demo::AlicePhone, Demo::Password) << 401 << invalid;
    // The server trims nothing.
    QTest::newRow("phone with space")
        << credentials(Demo::CountryCode, Demo::AlicePhone + u' ', Demo::Password) << 401
        << invalid;
    QTest::newRow("password with space")
        << credentials(Demo::CountryCode, Demo::AlicePhone, Demo::Password + u' ') << 401
        << invalid;
    // A missing member is a malformed request and gets 400, not the 401 of credentials that do not
    // match.
    QTest::newRow("missing password")
        << QJsonObject{{u"countryCode"_s, Demo::CountryCode}, {u"phone"_s, Demo::AlicePhone}} << 400
        << u"countryCode, phone and password are required"_s;
    // A number is not converted to text, so the phone counts as missing.
    QTest::newRow("phone as number") << QJsonObject{{u"countryCode"_s, Demo::CountryCode},
                                                    {u"phone"_s, 13800000001.0},
                                                    {u"password"_s, Demo::Password}}
                                     << 400 << u"countryCode, phone and password are required"_s;
}

void DevServerRestTest::login()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    const HttpResult result = m_fixture.http().post(u"/api/auth/login"_s, body);
    QCOMPARE(result.status, status);
    // Failures too must answer with a JSON object.
    QVERIFY(result.bodyIsObject);
    if (status == 200) {
        QVERIFY(!result.body.value(u"token"_s).toString().isEmpty());
        QCOMPARE(result.body.value(u"user"_s).toObject().value(u"phone"_s).toString(),
                 body.value(u"phone"_s).toString());
    } else {
        // The whole body is compared, so a refusal may carry nothing but the error text.
        QCOMPARE(result.body, (QJsonObject{{u"error"_s, error}}));
    }
}

void DevServerRestTest::loginReturnsUserRecord()
{
    const HttpResult result =
        m_fixture.http().post(u"/api/auth/login"_s, {{u"countryCode"_s, Demo::CountryCode},
                                                     {u"phone"_s, Demo::BobPhone},
                                                     {u"password"_s, Demo::Password}});
    QCOMPARE(result.status, 200);
    const QJsonObject user = result.body.value(u"user"_s).toObject();
    // Comparing whole objects catches additions as well as changes: a new member in the answer,
    // such as a password hash, would fail here. The null members must be present, since a left-out
    // member is not equal to a null one.
    const QJsonObject expected{
        {u"id"_s, u"u-bob"_s},          {u"countryCode"_s, Demo::CountryCode},
        {u"phone"_s, Demo::BobPhone},   {u"displayName"_s, u"Bob Li"_s},
        {u"avatarUrl"_s, QJsonValue()}, {u"role"_s, u"member"_s},
        {u"ownerId"_s, QJsonValue()},
    };
    QCOMPARE(user, expected);
    // Each login is its own session with its own token.
    const QString again = m_fixture.login(Demo::BobPhone);
    QVERIFY(!again.isEmpty());
    QVERIFY(again != result.body.value(u"token"_s).toString());
}

void DevServerRestTest::nonObjectBodyIsRejected_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // The password and profile rows need a session, so that the body is what gets refused and not
    // the missing login.
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("login array") << QByteArray("POST") << u"/api/auth/login"_s
                                 << QByteArray("[1,2]") << false;
    QTest::newRow("login not json")
        << QByteArray("POST") << u"/api/auth/login"_s << QByteArray("phone=1") << false;
    QTest::newRow("login empty") << QByteArray("POST") << u"/api/auth/login"_s << QByteArray()
                                 << false;
    // A text and null are valid JSON, so these two rows pass the parser and must be stopped by the
    // check for an object.
    QTest::newRow("password string")
        << QByteArray("PUT") << u"/api/auth/password"_s << QByteArray("\"x\"") << true;
    QTest::newRow("profile null") << QByteArray("PUT") << u"/api/users/u-alice"_s
                                  << QByteArray("null") << true;
}

void DevServerRestTest::nonObjectBodyIsRejected()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, signedIn);
    const QString token = signedIn ? m_fixture.login(Demo::AlicePhone) : QString();
    // The body is sent as raw bytes, because the helpers that take a QJsonObject could not produce
    // these rows.
    const HttpResult result = m_fixture.http().send(method, path, token, body);
    QCOMPARE(result.status, 400);
    QCOMPARE(result.error(), u"Request body must be a JSON object"_s);
}

void DevServerRestTest::unknownRoutesAnswer404_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("unknown path") << QByteArray("GET") << u"/api/nothing"_s;
    QTest::newRow("root") << QByteArray("GET") << u"/"_s;
    // A known path with the wrong method is answered like an unknown path, with 404 and not 405.
    QTest::newRow("wrong method") << QByteArray("POST") << u"/api/auth/me"_s;
    // Paths are matched exactly: this row and the next are one slash and one segment away from a
    // route that exists.
    QTest::newRow("trailing slash") << QByteArray("GET") << u"/api/auth/me/"_s;
    QTest::newRow("extra segment") << QByteArray("GET") << u"/api/auth/me/more"_s;
    QTest::newRow("empty id") << QByteArray("PUT") << u"/api/users/"_s;
}

void DevServerRestTest::unknownRoutesAnswer404()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    const QString token = m_fixture.login(Demo::AlicePhone);
    // A valid token and a well-formed body leave the route as the only reason for a refusal.
    const HttpResult result = m_fixture.http().send(method, path, token, QByteArray("{}"));
    QCOMPARE(result.status, 404);
    QCOMPARE(result.body, (QJsonObject{{u"error"_s, u"Not found"_s}}));
}

void DevServerRestTest::meNeedsValidToken_data()
{
    // The rows hold a label instead of a token, because a real one exists only after the login in
    // the test itself.
    QTest::addColumn<QString>("tokenKind");
    QTest::newRow("valid") << u"valid"_s;
    QTest::newRow("missing") << u"missing"_s;
    QTest::newRow("unknown") << u"unknown"_s;
    QTest::newRow("valid with suffix") << u"suffix"_s;
}

void DevServerRestTest::meNeedsValidToken()
{
    QFETCH(QString, tokenKind);
    const QString valid = m_fixture.login(Demo::AlicePhone);
    QVERIFY(!valid.isEmpty());
    // For "missing" none of the branches applies and the token stays empty.
    QString token;
    if (tokenKind == u"valid"_s)
        token = valid;
    else if (tokenKind == u"unknown"_s)
        token = u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_s;
    else if (tokenKind == u"suffix"_s)
        token = valid + u'x';

    const HttpResult result = m_fixture.http().get(u"/api/auth/me"_s, token);
    if (tokenKind == u"valid"_s) {
        QCOMPARE(result.status, 200);
        QCOMPARE(result.body.value(u"user"_s).toObject().value(u"id"_s).toString(), u"u-alice"_s);
    } else {
        QCOMPARE(result.status, 401);
        // All three bad kinds give the same answer, so a client cannot tell a missing token from
        // an unknown one.
        QCOMPARE(result.body, (QJsonObject{{u"error"_s, u"Unauthorized"_s}}));
    }
}

void DevServerRestTest::changePasswordRejects_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong old") << QJsonObject{{u"oldPassword"_s, u"nope1234"_s},
                                              {u"newPassword"_s, u"newpass1"_s}}
                               << u"Current password is incorrect"_s;
    // The old password is right here, so only the length, five where six are needed, can cause the
    // refusal.
    QTest::newRow("new too short")
        << QJsonObject{{u"oldPassword"_s, Demo::Password}, {u"newPassword"_s, u"12345"_s}}
        << u"New password must be at least 6 characters"_s;
    // Length counts characters: five emoji are five, although ten UTF-16 units.
    QTest::newRow("five emoji") << QJsonObject{{u"oldPassword"_s, Demo::Password},
                                               {u"newPassword"_s, u"😀😀😀😀😀"_s}}
                                << u"New password must be at least 6 characters"_s;
    QTest::newRow("missing new") << QJsonObject{{u"oldPassword"_s, Demo::Password}}
                                 << u"oldPassword and newPassword are required"_s;
}

void DevServerRestTest::changePasswordRejects()
{
    QFETCH(QJsonObject, body);
    QFETCH(QString, error);
    const QString token = m_fixture.login(Demo::AlicePhone);
    const HttpResult result = m_fixture.http().put(u"/api/auth/password"_s, body, token);
    QCOMPARE(result.status, 400);
    QCOMPARE(result.error(), error);
    // Nothing changed.
    QVERIFY(!m_fixture.login(Demo::AlicePhone).isEmpty());
}

void DevServerRestTest::changePasswordThenLoginWithNew()
{
    const QString token = m_fixture.login(Demo::AlicePhone);
    const HttpResult result = m_fixture.http().put(
        u"/api/auth/password"_s,
        {{u"oldPassword"_s, Demo::Password}, {u"newPassword"_s, u"fresh-pass"_s}}, token);
    QCOMPARE(result.status, 200);
    QCOMPARE(result.body, (QJsonObject{{u"ok"_s, true}}));

    // The fixture still tries the demo password, so an empty token is the expected result: the old
    // password has stopped working. The new one is then tried through the client directly.
    QVERIFY(m_fixture.login(Demo::AlicePhone).isEmpty());
    QVERIFY(
        !m_fixture.http().login(Demo::CountryCode, Demo::AlicePhone, u"fresh-pass"_s).isEmpty());
    // Other accounts keep theirs, and the session that changed it stays signed in.
    QVERIFY(!m_fixture.login(Demo::BobPhone).isEmpty());
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, token).status, 200);
}

void DevServerRestTest::updateOwnProfile()
{
    const QString token = m_fixture.login(Demo::AlicePhone);
    // The picture is uploaded first because avatarUrl accepts only the address of a file this
    // server holds, as updateProfileRejects_data shows.
    const QString picture = m_fixture.uploadFile(token);
    HttpResult result =
        m_fixture.http().put(u"/api/users/u-alice"_s,
                             {{u"displayName"_s, u"爱丽丝"_s}, {u"avatarUrl"_s, picture}}, token);
    QCOMPARE(result.status, 200);
    QJsonObject user = result.body.value(u"user"_s).toObject();
    QCOMPARE(user.value(u"displayName"_s).toString(), u"爱丽丝"_s);
    QCOMPARE(user.value(u"avatarUrl"_s).toString(), picture);
    // Reading the user back through another route shows that the change was stored and not just
    // echoed in the answer.
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, token).body.value(u"user"_s).toObject(), user);

    // Only the members given change; null clears the avatar.
    result = m_fixture.http().put(u"/api/users/u-alice"_s, {{u"avatarUrl"_s, QJsonValue()}}, token);
    QCOMPARE(result.status, 200);
    user = result.body.value(u"user"_s).toObject();
    QCOMPARE(user.value(u"displayName"_s).toString(), u"爱丽丝"_s);
    QVERIFY(user.value(u"avatarUrl"_s).isNull());
    // A cleared avatar is sent as null and not left out, so clients find the member in each state.
    QVERIFY(user.contains(u"avatarUrl"_s));

    // An empty body changes nothing and still answers with the user.
    result = m_fixture.http().put(u"/api/users/u-alice"_s, {}, token);
    QCOMPARE(result.status, 200);
    QCOMPARE(result.body.value(u"user"_s).toObject(), user);
}

void DevServerRestTest::updateProfileRejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // The user rows share this valid body, so their different answers come from the path alone.
    const QJsonObject rename{{u"displayName"_s, u"Mallory"_s}};
    // An existing user gives 403 and an unknown one 404, so the server looks the user up before it
    // refuses.
    QTest::newRow("other user") << u"/api/users/u-bob"_s << rename << 403
                                << u"You can only change your own profile"_s;
    QTest::newRow("unknown user") << u"/api/users/u-nobody"_s << rename << 404
                                  << u"User not found"_s;
    // An escaped "/" belongs to the id; it does not make a longer path.
    QTest::newRow("escaped slash is one id")
        << u"/api/users/u-alice%2Fx"_s << rename << 404 << u"User not found"_s;
    // Two spaces are not an empty string, but they count as one: the name needs a visible
    // character.
    QTest::newRow("blank name") << u"/api/users/u-alice"_s
                                << QJsonObject{{u"displayName"_s, u"  "_s}} << 400
                                << u"displayName must be a non-empty text"_s;
    QTest::newRow("name not text") << u"/api/users/u-alice"_s << QJsonObject{{u"displayName"_s, 5}}
                                   << 400 << u"displayName must be a non-empty text"_s;
    QTest::newRow("avatar not text")
        << u"/api/users/u-alice"_s << QJsonObject{{u"avatarUrl"_s, true}} << 400
        << u"avatarUrl must be a text or null"_s;
    const QString onlyUploads =
        u"avatarUrl must be the address of a file uploaded to this server (/uploads/...)"_s;
    // The first two name other schemes and the third has a host but no scheme, so it could pass
    // for a local path by its leading slash. The last has the form of an upload address, which
    // shows that the file must exist and the prefix is not enough.
    for (const QString &url : {u"http://tracker.example/pixel.png"_s, u"file:///etc/passwd"_s,
                               u"//tracker.example/a.png"_s,
                               u"/uploads/0123456789abcdef0123456789abcdef/never-uploaded"_s}) {
        // addRow() formats the name, so a failure report shows which address was accepted.
        QTest::addRow("avatar %s", qPrintable(url))
            << u"/api/users/u-alice"_s << QJsonObject{{u"avatarUrl"_s, url}} << 400 << onlyUploads;
    }
}

void DevServerRestTest::updateProfileRejects()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    // Every row is sent as Alice, who is the owner in some rows and a stranger in others.
    const QString token = m_fixture.login(Demo::AlicePhone);
    const HttpResult result = m_fixture.http().put(path, body, token);
    QCOMPARE(result.status, status);
    QCOMPARE(result.error(), error);
    // Nobody was renamed.
    const QString bobToken = m_fixture.login(Demo::BobPhone);
    QCOMPARE(m_fixture.http()
                 .get(u"/api/auth/me"_s, bobToken)
                 .body.value(u"user"_s)
                 .toObject()
                 .value(u"displayName"_s)
                 .toString(),
             u"Bob Li"_s);
    QCOMPARE(m_fixture.http()
                 .get(u"/api/auth/me"_s, token)
                 .body.value(u"user"_s)
                 .toObject()
                 .value(u"displayName"_s)
                 .toString(),
             u"Alice Chen"_s);
    // The avatar starts out as null, so anything else here means that a refused address was stored
    // all the same.
    QVERIFY(m_fixture.http()
                .get(u"/api/auth/me"_s, token)
                .body.value(u"user"_s)
                .toObject()
                .value(u"avatarUrl"_s)
                .isNull());
}

void DevServerRestTest::unusedSessionsExpire()
{
    // Both sessions belong to the same account, so the idle time is the only difference between
    // them.
    const QString aged = m_fixture.login(Demo::AlicePhone);
    const QString recent = m_fixture.login(Demo::AlicePhone);
    // The sockets are opened while both sessions are still fresh, so what closes one later is the
    // sweep and not a refusal on connecting.
    RecordingSocket agedSocket(m_fixture.wsUrl(aged));
    RecordingSocket recentSocket(m_fixture.wsUrl(recent));
    QVERIFY(!agedSocket.waitConnected().isEmpty());
    QVERIFY(!recentSocket.waitConnected().isEmpty());

    // The recent one first: whichever sweep notices the aged one has seen both.
    QVERIFY(setIdleFor(m_fixture.dataDir(), recent, IdleLifetimeMs - DayMs));
    // The limit is 30 days: 29 days unused is within it and 31 days is past it. A whole day on
    // either side keeps the run time of the test from mattering.
    QVERIFY(setIdleFor(m_fixture.dataDir(), aged, IdleLifetimeMs + DayMs));
    QVERIFY(agedSocket.waitClosed());
    // 4003 marks a session that ended while its socket was open. The reconnect below gets 4001
    // instead, because there the token is already refused on arrival.
    QCOMPARE(agedSocket.closeCode(), 4003);
    // A completed round trip proves that the sweep left the other socket open.
    QVERIFY(recentSocket.sync());

    const HttpResult refused = m_fixture.http().get(u"/api/auth/me"_s, aged);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.error(), u"Unauthorized"_s);
    // The handshake itself is not refused; the server closes the socket afterwards, so the client
    // can read the reason from the close code.
    RecordingSocket reconnect(m_fixture.wsUrl(aged));
    QVERIFY(reconnect.waitClosed());
    QCOMPARE(reconnect.closeCode(), 4001);
    // The request is made last, so it shows that the recent session outlived both the sweep and
    // the refusals of the aged one.
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, recent).status, 200);
}

QTEST_GUILESS_MAIN(DevServerRestTest)
#include "tst_devserver_rest.moc"
