// The platform layer: guarded plug-in registration, settings resolution, the preference file.
#include "app_settings.h"
#include "platform.h"
#include "settings_preference_store.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <stdexcept>

using namespace mivo;

// Exercises three separate parts of the platform layer without a window: registerPlugins with
// plug-ins that throw, AppSettings::resolve and withChosenServer with made-up arguments and
// environments, and SettingsPreferenceStore on a temporary file. The settings slot runs once per
// row of its table; the other two build their own input. The slots share no state, so they can run
// in any order or alone.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failingPluginIsReportedOnceAndTheRestRegister();
    void settings_data();
    void settings();
    void preferencesPersistInTheIniFile();
};

void TestPlatform::failingPluginIsReportedOnceAndTheRestRegister()
{
    Platform platform;
    QStringList order;
    // Both failures sit between working entries, and they differ in kind: one throws a
    // std::exception with a message, the other an int, which a handler for std::exception alone
    // would let through.
    const std::vector<PluginRegistration> plugins = {
        {QStringLiteral("audio player"),
         [&](Platform &) { order << QStringLiteral("audio player"); }},
        {QStringLiteral("file picker"),
         [&](Platform &) -> void { throw std::runtime_error("no portal"); }},
        {QStringLiteral("odd plugin"), [&](Platform &) -> void { throw 42; }},
        {QStringLiteral("URL opener"), [&](Platform &) { order << QStringLiteral("URL opener"); }},
    };
    QString output;
    QTextStream log(&output);

    QCOMPARE(registerPlugins(platform, plugins, log), 2);

    // The URL opener comes after both failures, so its presence shows that a throw does not keep
    // later plug-ins from registering.
    QCOMPARE(order, (QStringList{QStringLiteral("audio player"), QStringLiteral("URL opener")}));
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].contains(u"file picker") && lines[0].contains(u"no portal"));
    QVERIFY(lines[1].contains(u"odd plugin"));
}

void TestPlatform::settings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("envApi");
    QTest::addColumn<QString>("expectedApi");
    QTest::addColumn<QString>("expectedWs");

    QTest::newRow("defaults") << QStringList{"mivo"} << "" << AppSettings::defaultApiUrl
                              << AppSettings::defaultWsUrl;
    QTest::newRow("environment, realtime derived") << QStringList{"mivo"} << "https://env.example/"
                                                   << "https://env.example"
                                                   << "wss://env.example";
    QTest::newRow("argument, realtime derived with port and path")
        << QStringList{"mivo", "--api-url=http://10.0.0.2:9000/im/"} << ""
        << "http://10.0.0.2:9000/im"
        << "ws://10.0.0.2:9000/im";
    QTest::newRow("argument beats environment")
        << QStringList{"mivo", "--api-url", "https://arg.example", "--ws-url=wss://ws.example"}
        << "https://env.example"
        << "https://arg.example"
        << "wss://ws.example";
}

void TestPlatform::settings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, envApi);
    QFETCH(QString, expectedApi);
    QFETCH(QString, expectedWs);
    // Starts empty instead of copying the system's, so a MIVO_API_URL set on the machine that runs
    // the test cannot change the result.
    QProcessEnvironment environment;
    if (!envApi.isEmpty())
        environment.insert(QStringLiteral("MIVO_API_URL"), envApi);

    const AppSettings settings = AppSettings::resolve(arguments, environment);
    QCOMPARE(settings.apiUrl, expectedApi);
    QCOMPARE(settings.wsUrl, expectedWs);

    // A server chosen on the login screen replaces only what nothing on the command line or in
    // the environment named; a realtime address given stays.
    const AppSettings chosen = settings.withChosenServer(u"https://chosen.example"_qs);
    const bool apiGiven = !envApi.isEmpty() || arguments.join(u' ').contains(u"--api-url"_qs);
    const bool wsGiven = arguments.join(u' ').contains(u"--ws-url"_qs);
    QCOMPARE(chosen.apiUrl, apiGiven ? expectedApi : u"https://chosen.example"_qs);
    // Of the rows above only the defaults leave both addresses open, so only there the chosen
    // server shows in both: https becomes wss for the realtime one.
    QCOMPARE(chosen.wsUrl, apiGiven || wsGiven ? expectedWs : u"wss://chosen.example"_qs);
}

void TestPlatform::preferencesPersistInTheIniFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mivo/mivo.conf"));
    {
        // The block ends the first store before the second is opened and before the raw file is
        // read, so nothing checked below may depend on the first store staying alive.
        SettingsPreferenceStore store(path);
        // Quotes, commas and spaces can carry meaning in INI syntax, so this value shows that such
        // characters come back unchanged.
        store.setText(QStringLiteral("mivo_user"), QStringLiteral(R"({"id":"1","a":"x, y"})"));
        store.setBoolean(QStringLiteral("mivo_auto_login"), true);
        store.setText(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    SettingsPreferenceStore reopened(path);
    QCOMPARE(reopened.text(QStringLiteral("mivo_user")),
             std::optional<QString>(QStringLiteral(R"({"id":"1","a":"x, y"})")));
    QCOMPARE(reopened.boolean(QStringLiteral("mivo_auto_login")), std::optional<bool>(true));
    QVERIFY(!reopened.text(QStringLiteral("gone")));
    // A key never written reads as no value, which callers can tell apart from a stored false.
    QVERIFY(!reopened.boolean(QStringLiteral("mivo_remember_pwd")));

    QFile file(path);
    // Keeps only the read bits of the group and of others; nothing may be left, since the file
    // holds account data.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("mivo_auto_login=true"));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
