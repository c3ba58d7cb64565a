// Messages that arrive together and are committed together: each is answered only once its
// transaction is on disk, stored exactly once, and pushed in the stored order; a group whose
// commit fails is answered with errors and pushed to nobody. Against the server binary, in each
// of its ways of committing.
#include "server_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Requests on connections of their own, sent at the same moment, so the server reads them
// together. Each connection is opened (and kept alive) by a first request before the burst.
class Burst
{
public:
    Burst(const ServerProcess &server, QString token, int connections)
        : m_server(server), m_token(std::move(token))
    {
        for (int i = 0; i < connections; ++i)
            m_channels.push_back(std::make_unique<QNetworkAccessManager>());
    }

    bool warmUp()
    {
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (auto &channel : m_channels)
            replies.emplace_back(channel->get(request(u"/api/conversations"_s)));
        return waitAll(replies);
    }

    // Posts texts[i] on connection i; the answers by index (status 0: none).
    QList<HttpResult> post(const QString &conversationId, const QStringList &texts)
    {
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QByteArray body =
                QJsonDocument(QJsonObject{{u"content"_s, texts[i]}}).toJson(QJsonDocument::Compact);
            replies.emplace_back(m_channels[size_t(i)]->post(
                request(u"/api/conversations/%1/messages"_s.arg(conversationId)), body));
        }
        waitAll(replies);
        QList<HttpResult> results;
        for (const auto &reply : replies) {
            HttpResult result;
            if (reply->isFinished()) {
                result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                result.raw = reply->readAll();
                result.body = QJsonDocument::fromJson(result.raw).object();
            }
            results.append(result);
        }
        return results;
    }

private:
    QNetworkRequest request(const QString &path) const
    {
        QNetworkRequest request(m_server.url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        return request;
    }

    static bool waitAll(const std::vector<std::unique_ptr<QNetworkReply>> &replies)
    {
        return QTest::qWaitFor(
            [&] {
                return std::all_of(replies.cbegin(), replies.cend(),
                                   [](const auto &reply) { return reply->isFinished(); });
            },
            WaitTimeoutMs * 3);
    }

    const ServerProcess &m_server;
    QString m_token;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_channels;
};

// The contents of the "message" events a socket received, in arrival order.
QStringList pushedTexts(const RecordingSocket &socket)
{
    QStringList texts;
    for (const QJsonObject &frame : socket.framesOfType(u"message"_s))
        texts.append(frame.value(u"message"_s).toObject().value(u"content"_s).toString());
    return texts;
}

// Makes the server's next commit that includes a message reading "poison" fail: the message
// itself inserts fine, but leaves behind a row that breaks a deferred foreign key, which SQLite
// checks only at COMMIT. Alone in its transaction, the insert itself fails instead.
bool plantPoison(const QString &dataDir)
{
    const QString connection = u"poison"_s;
    bool planted = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(dataDir + u"/mivo.sqlite"_s);
        planted = db.open();
        QSqlQuery query(db);
        for (const QString &sql :
             {u"CREATE TABLE poison_parent (id TEXT PRIMARY KEY)"_s,
              u"CREATE TABLE poison_child (parent TEXT REFERENCES poison_parent(id) "
              u"DEFERRABLE INITIALLY DEFERRED)"_s,
              u"CREATE TRIGGER poison AFTER INSERT ON messages WHEN NEW.content = 'poison' "
              u"BEGIN INSERT INTO poison_child VALUES ('missing'); END"_s}) {
            planted = planted && query.exec(sql);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return planted;
}

QStringList numbered(const QString &prefix, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(prefix + QString::number(i));
    return texts;
}

} // namespace

class DevServerCommitsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void concurrentSendsStoredOnceAndPushedInOrder_data();
    void concurrentSendsStoredOnceAndPushedInOrder();
    void failedCommitAnswersItsWholeGroup_data();
    void failedCommitAnswersItsWholeGroup();

private:
    ServerFixture m_fixture;
};

void DevServerCommitsTest::cleanup()
{
    QVERIFY2(m_fixture.finish(), "server did not exit cleanly");
}

void DevServerCommitsTest::concurrentSendsStoredOnceAndPushedInOrder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("grouped by event-loop turn") << QStringList();
    QTest::newRow("grouped within a window") << QStringList{u"--commit-window"_s, u"20"_s};
    QTest::newRow("each message alone") << QStringList{u"--commit-each-message"_s};
}

void DevServerCommitsTest::concurrentSendsStoredOnceAndPushedInOrder()
{
    QFETCH(QStringList, arguments);
    QString error;
    QVERIFY2(m_fixture.start(&error, {}, arguments), qPrintable(error));
    const QString alice = m_fixture.login(Demo::AlicePhone);
    RecordingSocket carol(m_fixture.wsUrl(m_fixture.login(Demo::CarolPhone)));
    QVERIFY(!carol.waitConnected().isEmpty());

    constexpr int Count = 40;
    Burst burst(m_fixture.process(), alice, Count);
    QVERIFY(burst.warmUp());
    const QStringList texts = numbered(u"together "_s, Count);
    const QList<HttpResult> answers = burst.post(Demo::HikeGroup, texts);

    QStringList answeredIds;
    for (const HttpResult &answer : answers) {
        QCOMPARE(answer.status, 201);
        answeredIds.append(answer.body.value(u"message"_s).toObject().value(u"id"_s).toString());
    }
    // The pushes have all left the server (and nothing more follows) before it is killed.
    QVERIFY(QTest::qWaitFor([&] { return pushedTexts(carol).size() >= Count; }, WaitTimeoutMs));
    QVERIFY(carol.sync());
    // Every answer was sent after its commit: a crash now loses none of them.
    m_fixture.process().kill();
    QVERIFY2(m_fixture.process().restart(&error), qPrintable(error));

    const QJsonArray history = m_fixture.messages(alice, Demo::HikeGroup, u"limit=200"_s);
    QStringList storedTexts;
    for (const QJsonValue &message : history) {
        const QString text = message.toObject().value(u"content"_s).toString();
        if (text.startsWith(u"together "_s))
            storedTexts.append(text);
    }
    QCOMPARE(storedTexts.size(), Count);
    QCOMPARE(QSet<QString>(storedTexts.cbegin(), storedTexts.cend()),
             QSet<QString>(texts.cbegin(), texts.cend()));
    const QStringList storedIds = valuesOf(history, u"id"_s);
    for (const QString &id : std::as_const(answeredIds))
        QCOMPARE(storedIds.count(id), 1);
    // Pushed before the crash, once each and in the order the history keeps.
    QCOMPARE(pushedTexts(carol), storedTexts);
}

void DevServerCommitsTest::failedCommitAnswersItsWholeGroup_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("grouped");
    // A long window gathers the whole burst into one group, whatever the machine's load.
    QTest::newRow("grouped") << QStringList{u"--commit-window"_s, u"1000"_s} << true;
    QTest::newRow("each message alone") << QStringList{u"--commit-each-message"_s} << false;
}

void DevServerCommitsTest::failedCommitAnswersItsWholeGroup()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, grouped);
    QString error;
    QVERIFY2(m_fixture.start(&error, {}, arguments), qPrintable(error));
    QVERIFY(plantPoison(m_fixture.dataDir()));
    const QString alice = m_fixture.login(Demo::AlicePhone);
    RecordingSocket carol(m_fixture.wsUrl(m_fixture.login(Demo::CarolPhone)));
    QVERIFY(!carol.waitConnected().isEmpty());

    QStringList texts = numbered(u"beside the poison "_s, 6);
    texts.insert(3, u"poison"_s);
    Burst burst(m_fixture.process(), alice, int(texts.size()));
    QVERIFY(burst.warmUp());
    const QList<HttpResult> answers = burst.post(Demo::HikeGroup, texts);

    QStringList accepted;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const bool poisoned = grouped || texts[i] == u"poison"_s;
        QCOMPARE(answers[i].status, poisoned ? 500 : 201);
        if (!poisoned)
            accepted.append(texts[i]);
    }
    QVERIFY(carol.sync());
    QStringList pushed = pushedTexts(carol);
    std::sort(pushed.begin(), pushed.end());
    QCOMPARE(pushed, accepted);
    QStringList stored;
    for (const QJsonValue &message : m_fixture.messages(alice, Demo::HikeGroup, u"limit=200"_s)) {
        const QString text = message.toObject().value(u"content"_s).toString();
        if (texts.contains(text))
            stored.append(text);
    }
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, accepted);

    // The failed group leaves no transaction behind: the next message is stored as usual.
    const QJsonObject after = m_fixture.postText(alice, Demo::HikeGroup, u"after the poison"_s);
    QCOMPARE(after.value(u"content"_s).toString(), u"after the poison"_s);
}

QTEST_GUILESS_MAIN(DevServerCommitsTest)
#include "tst_devserver_commits.moc"
