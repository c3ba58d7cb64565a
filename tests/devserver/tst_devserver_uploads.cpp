// File uploads and the user directory, against a freshly started server per test. The server
// runs with a 64 KiB upload limit so the limit can be crossed cheaply.
#include "server_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
// Tests count on 65536 exactly: sizeLimit() expects that number spelled out in the error text, so
// changing this value means changing that string too.
constexpr int SizeLimit = 64 * 1024;
// Anchored at both ends, so a match also rules out a folder part, dashes, upper case and a file
// extension.
const QRegularExpression StoredName(u"^[0-9a-f]{32}$"_s);
} // namespace

// Qt Test runs init() before and cleanup() after each data row, so every row begins with an empty
// uploads folder and may assert exact file counts. Most tests check two sides: the HTTP answer,
// and what dataFiles() finds on disk. A new test needs no clean-up of its own unless it starts
// another server, as dataIsPrivateWhateverTheUmask() does.
class DevServerUploadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void roundTripKeepsNameAndType_data();
    void roundTripKeepsNameAndType();
    void sizeLimit_data();
    void sizeLimit();
    void uploadRejects_data();
    void uploadRejects();
    void fileNameNeverChoosesThePath_data();
    void fileNameNeverChoosesThePath();
    void unknownFilesAre404_data();
    void unknownFilesAre404();
    void servedFilesAnswerOneByteRange_data();
    void servedFilesAnswerOneByteRange();
    void usersListsEveryAccount();
    void deletingTheLastMessageDeletesTheFile();
    void dataIsPrivateWhateverTheUmask();

private:
    HttpResult upload(const QByteArray &bytes, const QByteArray &mime,
                      const QByteArray &encodedName, const QString &token);
    // Every file under the data folder, relative to it.
    QStringList dataFiles() const;

    // One object serves all tests in turn, so each start() in init() has to be matched by the
    // finish() in cleanup().
    ServerFixture m_fixture;
};

void DevServerUploadsTest::init()
{
    QString error;
    // The limit is handed over as decimal text. When this check fails, Qt Test skips the test
    // function for that row, so tests needn't ask whether the server is up.
    QVERIFY2(
        m_fixture.start(&error, {{u"MIVO_DEVSERVER_UPLOAD_LIMIT"_s, QString::number(SizeLimit)}}),
        qPrintable(error));
}

void DevServerUploadsTest::cleanup()
{
    // A bad exit fails the row that just ran, even if all its own checks passed.
    QVERIFY2(m_fixture.finish(), "server did not exit cleanly");
}

// Sends the bytes as the raw request body, with type and name in headers. The name must already be
// percent-encoded, because it goes into the header unchanged.
HttpResult DevServerUploadsTest::upload(const QByteArray &bytes, const QByteArray &mime,
                                        const QByteArray &encodedName, const QString &token)
{
    RawHeaders headers{{"Content-Type", mime}};
    // Null and empty differ here: a null name leaves the header out, while an empty but non-null
    // one would send it with no value.
    if (!encodedName.isNull())
        headers.append({"X-File-Name", encodedName});
    return m_fixture.http().send("POST", u"/api/upload"_s, token, bytes, headers);
}

QStringList DevServerUploadsTest::dataFiles() const
{
    QStringList files;
    const QDir root(m_fixture.dataDir());
    // Hidden files are included so that a dot file left behind by the server would be noticed as
    // well.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    // QDirIterator promises no order, so sorting keeps comparisons and failure messages stable.
    files.sort();
    return files;
}

void DevServerUploadsTest::roundTripKeepsNameAndType_data()
{
    QTest::addColumn<QByteArray>("encodedName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("mime");
    QTest::addColumn<QString>("storedMime");
    // "旅行 照片.png" as the client's encodeURIComponent sends it.
    QTest::newRow("chinese name") << QByteArray("%E6%97%85%E8%A1%8C%20%E7%85%A7%E7%89%87.png")
                                  << u"旅行 照片.png"_s << QByteArray("image/png")
                                  << u"image/png"_s;
    QTest::newRow("voice note") << QByteArray("voice_1700000000.m4a") << u"voice_1700000000.m4a"_s
                                << QByteArray("audio/mp4") << u"audio/mp4"_s;
    // The type comes back in lower case with its parameter kept.
    QTest::newRow("type with parameter")
        << QByteArray("notes.txt") << u"notes.txt"_s << QByteArray("Text/Plain; charset=utf-8")
        << u"text/plain; charset=utf-8"_s;
    // A value without the type/subtype form is replaced by the generic binary type; the upload
    // itself still succeeds.
    QTest::newRow("no usable type") << QByteArray("blob") << u"blob"_s << QByteArray("nonsense")
                                    << u"application/octet-stream"_s;
    // The null name makes upload() omit the header, and the server is expected to fall back to
    // "file".
    QTest::newRow("no name") << QByteArray() << u"file"_s << QByteArray("image/jpeg")
                             << u"image/jpeg"_s;
}

void DevServerUploadsTest::roundTripKeepsNameAndType()
{
    QFETCH(QByteArray, encodedName);
    QFETCH(QString, name);
    QFETCH(QByteArray, mime);
    QFETCH(QString, storedMime);
    const QString token = m_fixture.login(Demo::AlicePhone);
    QByteArray bytes(3000, Qt::Uninitialized);
    // 7 shares no factor with 256, so any 256 steps in a row hit each byte value once: i = 1 gives
    // 7, i = 37 gives 259, which wraps to 3. 3000 bytes repeat the cycle more than eleven times.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7); // every byte value, NULs included

    const HttpResult result = upload(bytes, mime, encodedName, token);
    QCOMPARE(result.status, 201);
    const QJsonObject file = result.body.value(u"file"_s).toObject();
    QCOMPARE(file.value(u"name"_s).toString(), name);
    QCOMPARE(file.value(u"mime"_s).toString(), storedMime);
    QCOMPARE(file.value(u"size"_s).toInteger(), bytes.size());
    const QString url = file.value(u"url"_s).toString();
    const QStringList parts = url.split(u'/');
    // The leading slash produces the empty first part. This check must stay ahead of the indexing
    // below: QCOMPARE returns on failure, so parts[1] to parts[3] are never read from a shorter
    // list.
    QCOMPARE(parts.size(), 4); // "", "uploads", id, name
    QCOMPARE(parts[1], u"uploads"_s);
    QVERIFY2(StoredName.match(parts[2]).hasMatch(), qPrintable(url));
    QCOMPARE(QUrl::fromPercentEncoding(parts[3].toLatin1()), name);

    // Served back without a token, byte for byte, with the stored type and no sniffing.
    const HttpResult served = m_fixture.http().get(url);
    QCOMPARE(served.status, 200);
    QCOMPARE(served.raw, bytes);
    QCOMPARE(served.header("Content-Type"), storedMime.toLatin1());
    QCOMPARE(served.header("X-Content-Type-Options"), QByteArray("nosniff"));
    // The id alone finds it too; the name part is only for people.
    QCOMPARE(m_fixture.http().get(u"/uploads/"_s + parts[2]).raw, bytes);
    // The server is new, so this one file is the whole content of uploads. It is named by the id
    // alone, without the client's name or extension.
    QCOMPARE(dataFiles().filter(u"uploads/"_s), QStringList{u"uploads/"_s + parts[2]});
}

void DevServerUploadsTest::sizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("status");
    // The limit is inclusive: 65536 bytes pass and 65537 are refused.
    QTest::newRow("at the limit") << SizeLimit << 201;
    QTest::newRow("one byte over") << SizeLimit + 1 << 413;
    QTest::newRow("well over") << 4 * SizeLimit << 413;
}

void DevServerUploadsTest::sizeLimit()
{
    QFETCH(int, size);
    QFETCH(int, status);
    const QString token = m_fixture.login(Demo::BobPhone);
    const HttpResult result = upload(QByteArray(size, 'x'), "application/zip", "big.zip", token);
    QCOMPARE(result.status, status);
    if (status == 413) {
        QCOMPARE(result.error(), u"File too large (limit 65536 bytes)"_s);
        // A refused upload must leave nothing on disk, not even a partly written file.
        QVERIFY(dataFiles().filter(u"uploads/"_s).isEmpty());
    }
}

void DevServerUploadsTest::uploadRejects_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    // Each row breaks just one condition: this one is signed in but has no bytes, the next has
    // bytes but no login. That way the status shows which check answered.
    QTest::newRow("empty file") << QByteArray() << true << 400;
    QTest::newRow("no token") << QByteArray("data") << false << 401;
}

void DevServerUploadsTest::uploadRejects()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    const QString token = signedIn ? m_fixture.login(Demo::AlicePhone) : QString();
    const HttpResult result = upload(body, "text/plain", "a.txt", token);
    QCOMPARE(result.status, status);
    QVERIFY(!result.error().isEmpty());
    QVERIFY(dataFiles().filter(u"uploads/"_s).isEmpty());
}

void DevServerUploadsTest::fileNameNeverChoosesThePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("escapeLeaf"); // a file that must not appear next to the data
    // The random part keeps a file left in /tmp by something else from failing the test. Id128
    // prints the UUID as bare hex digits, without braces or dashes.
    const QString leaf = u"escaped-%1.txt"_s.arg(QUuid::createUuid().toString(QUuid::Id128));
    // Taken relative to uploads, this name would land beside the data folder, where the test looks
    // for the leaf. One level up would land inside the data folder, where the check for the
    // "uploads/" prefix catches it.
    QTest::newRow("parent folders") << u"../../"_s + leaf << leaf;
    QTest::newRow("one level up") << u"../"_s + leaf << leaf;
    QTest::newRow("absolute") << u"/tmp/"_s + leaf << leaf;
    QTest::newRow("backslashes") << u"..\\..\\"_s + leaf << leaf;
    // A null leaf skips the search outside the data folder; for these rows the checks on the new
    // file and on the database do the work.
    QTest::newRow("onto the database") << u"../mivo.sqlite"_s << QString();
    QTest::newRow("dot dot") << u".."_s << QString();
}

void DevServerUploadsTest::fileNameNeverChoosesThePath()
{
    QFETCH(QString, name);
    QFETCH(QString, escapeLeaf);
    const QString token = m_fixture.login(Demo::AlicePhone);
    // Listed after the login, so that files already present by then can be subtracted below.
    const QStringList before = dataFiles();
    // Slashes and backslashes are escaped, dots are not: "../mivo.sqlite" travels as
    // "..%2Fmivo.sqlite", and ".." as it is.
    const HttpResult result = upload("payload", "text/plain", QUrl::toPercentEncoding(name), token);
    QCOMPARE(result.status, 201);
    const QJsonObject file = result.body.value(u"file"_s).toObject();
    // The name is kept as data only.
    QCOMPARE(file.value(u"name"_s).toString(), name);

    // Exactly one new file, inside uploads, under a server-made name.
    QStringList added = dataFiles();
    for (const QString &existing : before)
        added.removeOne(existing);
    // SQLite may create journal files beside the database between the two listings, so they are
    // not counted as new.
    added.removeIf([](const QString &path) { return path.startsWith(u"mivo.sqlite"_s); });
    // Has to come before first(), which must not be called on an empty list.
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().startsWith(u"uploads/"_s), qPrintable(added.first()));
    // "uploads/" is 8 characters long, so mid(8) is the rest of the path. Matching it whole also
    // proves there is no subfolder.
    QVERIFY(StoredName.match(added.first().mid(8)).hasMatch());
    if (!escapeLeaf.isEmpty()) {
        const QDir data(m_fixture.dataDir());
        QVERIFY(!QFileInfo::exists(data.absoluteFilePath(u"../"_s + escapeLeaf)));
        QVERIFY(!QFileInfo::exists(u"/tmp/"_s + escapeLeaf));
    }

    // The served address stays one path segment under the upload's id.
    const HttpResult served = m_fixture.http().get(file.value(u"url"_s).toString());
    QCOMPARE(served.status, 200);
    QCOMPARE(served.raw, QByteArray("payload"));
    // And the database is intact.
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, token).status, 200);
}

void DevServerUploadsTest::unknownFilesAre404_data()
{
    QTest::addColumn<QString>("path");
    // Well formed but never uploaded, unlike the next row, which fails on its form. In the last
    // row %2F decodes to a slash.
    QTest::newRow("unknown id") << u"/uploads/0123456789abcdef0123456789abcdef/x.png"_s;
    QTest::newRow("not an id") << u"/uploads/mivo.sqlite"_s;
    QTest::newRow("encoded traversal") << u"/uploads/..%2Fmivo.sqlite/x"_s;
}

void DevServerUploadsTest::unknownFilesAre404()
{
    QFETCH(QString, path);
    const HttpResult result = m_fixture.http().get(path);
    QCOMPARE(result.status, 404);
    // SQLite database files begin with the text "SQLite format 3", so finding the word would mean
    // the database was sent.
    QVERIFY(!result.raw.contains("SQLite"));
}

void DevServerUploadsTest::servedFilesAnswerOneByteRange_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentRange");

    // The stored file is 10 bytes, at positions 0 to 9, and each byte equals its position, so an
    // expected body shows directly which range was cut. Null here means no Range header is sent.
    QTest::newRow("no range") << QByteArray() << 200 << QByteArray("0123456789") << QByteArray();
    QTest::newRow("first bytes") << QByteArray("bytes=0-3") << 206 << QByteArray("0123")
                                 << QByteArray("bytes 0-3/10");
    QTest::newRow("from an offset on")
        << QByteArray("bytes=4-") << 206 << QByteArray("456789") << QByteArray("bytes 4-9/10");
    // A suffix range counts from the end: 10 - 3 = 7, so positions 7 to 9 are sent.
    QTest::newRow("last bytes") << QByteArray("bytes=-3") << 206 << QByteArray("789")
                                << QByteArray("bytes 7-9/10");
    // The end is cut back to the last position, 9, instead of being refused.
    QTest::newRow("end past the file")
        << QByteArray("bytes=8-99") << 206 << QByteArray("89") << QByteArray("bytes 8-9/10");
    // Position 10 is one past the last byte, so nothing can be sent; the answer gives only the
    // total size.
    QTest::newRow("start past the file")
        << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
    QTest::newRow("several ranges get it all")
        << QByteArray("bytes=0-1,4-5") << 200 << QByteArray("0123456789") << QByteArray();
    QTest::newRow("another unit gets it all")
        << QByteArray("lines=1-2") << 200 << QByteArray("0123456789") << QByteArray();
}

void DevServerUploadsTest::servedFilesAnswerOneByteRange()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentRange);

    const QString token = m_fixture.login(Demo::AlicePhone);
    const HttpResult stored = upload("0123456789", "audio/mp4", "note.m4a", token);
    QCOMPARE(stored.status, 201);
    const QString url = stored.body.value(u"file"_s).toObject().value(u"url"_s).toString();
    RawHeaders headers;
    if (!range.isNull())
        headers.append({"Range", range});
    const HttpResult served = m_fixture.http().send("GET", url, {}, {}, headers);
    QCOMPARE(served.status, status);
    QCOMPARE(served.raw, body);
    // For the rows answered with 200 the expected value is empty, which also means that no range
    // may be claimed for a full body.
    QCOMPARE(served.header("Content-Range"), contentRange);
    // Checked for every row, the 416 answer included.
    QCOMPARE(served.header("Accept-Ranges"), QByteArray("bytes"));
}

void DevServerUploadsTest::usersListsEveryAccount()
{
    const QString bob = m_fixture.login(Demo::BobPhone);
    const HttpResult result = m_fixture.http().get(u"/api/users"_s, bob);
    QCOMPARE(result.status, 200);
    const QJsonArray users = result.body.value(u"users"_s).toArray();
    // The caller is listed too (clients leave themselves out); bots come last.
    QCOMPARE(valuesOf(users, u"id"_s),
             (QStringList{Demo::Alice, Demo::Bob, Demo::Carol, Demo::EchoBot}));
    // Comparing the whole object makes an extra field fail as surely as a missing one. avatar_url
    // must be present as JSON null, and disabled must be the number 0, not false.
    const QJsonObject alice{
        {u"id"_s, Demo::Alice},
        {u"display_name"_s, u"Alice Chen"_s},
        {u"phone"_s, Demo::AlicePhone},
        {u"country_code"_s, Demo::CountryCode},
        {u"avatar_url"_s, QJsonValue()},
        {u"role"_s, u"member"_s},
        {u"disabled"_s, 0},
    };
    QCOMPARE(users[0].toObject(), alice);
    const QJsonObject bot = users[3].toObject();
    QCOMPARE(bot.value(u"role"_s).toString(), u"bot"_s);
    QCOMPARE(bot.value(u"display_name"_s).toString(), u"Echo Bot"_s);
    // The default of -1 keeps a missing or non-numeric field from passing as 0.
    QCOMPARE(bot.value(u"disabled"_s).toInt(-1), 0);
    // Nothing secret is in the directory.
    QVERIFY(!result.raw.contains("password"));
    QVERIFY(!result.raw.contains("token"));
    QCOMPARE(m_fixture.http().get(u"/api/users"_s).status, 401);
}

// A file lives as long as something refers to it, be it a message or a profile picture. Each half
// deletes references step by step and asks for the file after each step.
void DevServerUploadsTest::deletingTheLastMessageDeletesTheFile()
{
    const QString token = m_fixture.login(Demo::AlicePhone);
    const auto uploadUrl = [&] {
        return upload("picture", "image/png", "p.png", token)
            .body.value(u"file"_s)
            .toObject()
            .value(u"url"_s)
            .toString();
    };
    // Returns the id of the new message, which remove() needs.
    const auto postImage = [&](const QString &url) {
        const HttpResult posted = m_fixture.http().post(
            u"/api/conversations/%1/messages"_s.arg(Demo::AliceBobChat),
            {{u"content"_s, u""_s}, {u"contentType"_s, u"image"_s}, {u"mediaUrl"_s, url}}, token);
        return posted.body.value(u"message"_s).toObject().value(u"id"_s).toString();
    };
    const auto remove = [&](const QString &messageId) {
        return m_fixture.http().del(u"/api/messages/"_s + messageId, token).status;
    };
    const auto served = [&](const QString &url) { return m_fixture.http().get(url).status; };

    // Forwarded: two messages share one file (one of them by its short address).
    const QString shared = uploadUrl();
    const QString first = postImage(shared);
    // Sections 0 to 2 of "/uploads/<id>/p.png" give "/uploads/<id>". Both spellings must count as
    // the same file, or deleting the first message would remove a file the second still shows.
    const QString second = postImage(shared.section(u'/', 0, 2));
    QCOMPARE(dataFiles().filter(u"uploads/"_s).size(), 1);
    QCOMPARE(remove(first), 200);
    QCOMPARE(served(shared), 200);
    QCOMPARE(remove(second), 200);
    QCOMPARE(served(shared), 404);
    // Checked on disk too, since a 404 alone could hide a file that was left behind.
    QCOMPARE(dataFiles().filter(u"uploads/"_s), QStringList{});

    // A file that is also someone's picture stays when its message goes.
    const QString avatar = uploadUrl();
    // The picture is set before the message is deleted, so at that moment it is the only other
    // reference to the file.
    QCOMPARE(m_fixture.http()
                 .put(u"/api/users/"_s + Demo::Alice, {{u"avatarUrl"_s, avatar}}, token)
                 .status,
             200);
    QCOMPARE(remove(postImage(avatar)), 200);
    QCOMPARE(served(avatar), 200);
}

// Starts a second server beside the fixture's one, because the umask has to be in place before the
// server process begins.
void DevServerUploadsTest::dataIsPrivateWhateverTheUmask()
{
    QTemporaryDir parent;
    // Only the parent exists so far, so the folder's mode is the server's own choice and not that
    // of QTemporaryDir.
    const QString dataDir = parent.filePath(u"data"_s); // made by the server
    // A child process inherits the umask. With 0 no permission bits are masked off, so private
    // modes can only come from the server asking for them.
    const mode_t previous = umask(0);
    ServerProcess server(dataDir);
    QString error;
    const bool started = server.start(&error);
    // Restored before the result is checked: QVERIFY2 returns on failure and would leave the test
    // process with umask 0.
    umask(previous);
    QVERIFY2(started, qPrintable(error));
    HttpClient http(QUrl(u"http://127.0.0.1:%1"_s.arg(server.port())));
    const QString token = http.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password);
    QCOMPARE(http.send("POST", u"/api/upload"_s, token, QByteArray("bytes"),
                       {{"Content-Type", "text/plain"}})
                 .status,
             201);

    const auto mode = [](const QString &path) {
        struct stat info
        {
        };
        // The mask drops the file type bits and keeps the permissions. A failed stat gives -1,
        // which equals no expected mode.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777)
                                                                       : -1;
    };
    QCOMPARE(mode(dataDir), 0700);
    QCOMPARE(mode(dataDir + u"/uploads"_s), 0700);
    QDirIterator files(dataDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList seen;
    while (files.hasNext()) {
        const QString path = files.next();
        // 15 is the length of "mivo.sqlite-wal", so that name stays whole while the 32-digit
        // upload name is shortened for the failure message.
        seen.append(QFileInfo(path).fileName().left(15));
        QCOMPARE(mode(path), 0600);
    }
    // The database with its journal files, and the upload.
    QVERIFY2(seen.contains(u"mivo.sqlite-wal"_s) && seen.size() >= 4, qPrintable(seen.join(u' ')));
    // cleanup() only covers the fixture's server, so this one is stopped and checked here.
    QVERIFY(server.stop());
}

// Gives the tests a QCoreApplication, so they run without a display.
QTEST_GUILESS_MAIN(DevServerUploadsTest)
#include "tst_devserver_uploads.moc"
