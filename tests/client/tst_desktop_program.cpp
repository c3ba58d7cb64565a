// The program as the desktop starts it: its command line, and one running copy per user (the
// hand-over between two claims in this process, over the bus and the local socket, and the real
// program started twice, with and without a session bus).
#include "application_id.h"
#include "command_line.h"
#include "single_instance.h"
#include "test_utils.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace mivo;
using namespace mivo::test;

namespace {

// A bus connection of its own, as a second process would have.
struct PrivateBus
{
    explicit PrivateBus(const QString &name)
        : name(name), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
    }
    ~PrivateBus() { QDBusConnection::disconnectFromBus(name); }
    QString name;
    QDBusConnection bus;
};

// The program as a user starts it, offscreen, with a home of its own and no server to reach,
// so that it stays on its login screen.
class Program
{
public:
    explicit Program(const QTemporaryDir &home, bool withBus)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        env.insert(u"HOME"_qs, home.path());
        env.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
        env.insert(u"XDG_DATA_HOME"_qs, home.filePath(u"data"_qs));
        env.insert(u"XDG_RUNTIME_DIR"_qs, home.path());
        if (!withBus)
            env.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path=/nonexistent/bus"_qs);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(MIVO_RUNNER_PATH));
        m_process.setArguments({u"--api-url"_qs, u"http://127.0.0.1:1"_qs});
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

bool ownedBy(const QString &id, qint64 pid)
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(id) &&
           bus->servicePid(id).value() == static_cast<uint>(pid);
}

} // namespace

class TestDesktopProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handOverOnTheBus();
    void handOverThroughTheLocalSocket();
    void aStaleLockAndSocketAreTakenOver();
    void secondStartOfTheProgram_data();
    void secondStartOfTheProgram();
    void commandLine_data();
    void commandLine();
    void programExitCodes();
};

void TestDesktopProgram::handOverOnTheBus()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus");
    const QString id = u"im.mivo.Test.HandOver"_qs;
    PrivateBus firstBus(u"first-copy"_qs);
    PrivateBus secondBus(u"second-copy"_qs);
    SingleInstance first(id, firstBus.bus, {});
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    QVERIFY(first.usesBus());

    // The freedesktop interface answers where launchers look for it.
    SingleInstance second(id, secondBus.bus, {});
    QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
    QVERIFY(waitFor([&] { return activated.size() == 1; }));

    // Once the first copy is gone, the next start is the first again.
    PrivateBus thirdBus(u"third-copy"_qs);
    {
        SingleInstance gone(u"im.mivo.Test.Gone"_qs, thirdBus.bus, {});
        QCOMPARE(gone.claim(), SingleInstance::Claim::First);
    }
    SingleInstance after(u"im.mivo.Test.Gone"_qs, secondBus.bus, {});
    QCOMPARE(after.claim(), SingleInstance::Claim::First);
}

void TestDesktopProgram::handOverThroughTheLocalSocket()
{
    QTemporaryDir runtime;
    const QDBusConnection noBus(u"no-bus"_qs);
    SingleInstance first(applicationId(), noBus, runtime.path());
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    QVERIFY(!first.usesBus());
    QVERIFY(QFile::exists(runtime.filePath(applicationId() + u".socket"_qs)));
    QCOMPARE(QFile::permissions(runtime.filePath(applicationId() + u".socket"_qs)) &
                 (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());

    // The second claim blocks this thread while it writes, so it runs on one of its own.
    SingleInstance::Claim secondClaim = SingleInstance::Claim::Unanswered;
    std::unique_ptr<QThread> second(QThread::create([&] {
        SingleInstance copy(applicationId(), noBus, runtime.path());
        secondClaim = copy.claim();
    }));
    second->start();
    QVERIFY(waitFor([&] { return second->isFinished(); }));
    QCOMPARE(secondClaim, SingleInstance::Claim::HandedOver);
    QVERIFY(waitFor([&] { return activated.size() == 1; }));
}

void TestDesktopProgram::aStaleLockAndSocketAreTakenOver()
{
    // What a copy that crashed leaves behind: a lock naming a process that is gone, and a
    // socket file nobody listens on.
    QTemporaryDir runtime;
    const QString base = runtime.filePath(applicationId());
    {
        QFile lock(base + u".lock"_qs);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999\nmivo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        QFile socket(base + u".socket"_qs);
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }
    const QDBusConnection noBus(u"no-bus"_qs);
    SingleInstance next(applicationId(), noBus, runtime.path());
    QCOMPARE(next.claim(), SingleInstance::Claim::First);
}

void TestDesktopProgram::secondStartOfTheProgram_data()
{
    QTest::addColumn<bool>("withBus");
    QTest::newRow("session bus") << true;
    QTest::newRow("local socket, no bus") << false;
}

void TestDesktopProgram::secondStartOfTheProgram()
{
    QFETCH(bool, withBus);
    if (withBus && !QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus");
    QTemporaryDir home;
    Program first(home, withBus);
    first.process().start();
    QVERIFY(first.process().waitForStarted());
    const QString socket = home.filePath(applicationId() + u".socket"_qs);
    QVERIFY(waitFor(
        [&] {
            return withBus ? ownedBy(applicationId(), first.process().processId())
                           : QFile::exists(socket);
        },
        30000));

    Program second(home, withBus);
    QElapsedTimer clock;
    clock.start();
    second.process().start();
    QVERIFY(second.process().waitForFinished(30000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    // One process remains, the first, still holding the application.
    QTest::qWait(500);
    QCOMPARE(first.process().state(), QProcess::Running);
    if (withBus)
        QVERIFY(ownedBy(applicationId(), first.process().processId()));
    qInfo() << "second start handed over in" << clock.elapsed() << "ms";
}

void TestDesktopProgram::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("printed");

    using Action = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{} << int(Action::Run) << QString();
    QTest::newRow("every setting")
        << QStringList{u"--api-url"_qs, u"https://a"_qs, u"--ws-url=wss://a"_qs, u"--data-dir"_qs,
                       u"/tmp/x"_qs}
        << int(Action::Run) << QString();
    QTest::newRow("help") << QStringList{u"--help"_qs} << int(Action::ShowHelp)
                          << u"MIVO_WS_URL"_qs;
    QTest::newRow("-h") << QStringList{u"-h"_qs} << int(Action::ShowHelp) << u"--data-dir DIR"_qs;
    QTest::newRow("version") << QStringList{u"--version"_qs} << int(Action::ShowVersion)
                             << u"mivo " MIVO_PROJECT_VERSION "\n"_qs;
    QTest::newRow("unknown option")
        << QStringList{u"--api"_qs, u"x"_qs} << int(Action::Fail) << u"Unknown option 'api'"_qs;
    QTest::newRow("missing value") << QStringList{u"--api-url"_qs} << int(Action::Fail)
                                   << u"Missing value after '--api-url'"_qs;
    QTest::newRow("stray argument") << QStringList{u"chat.example.com"_qs} << int(Action::Fail)
                                    << u"unexpected argument 'chat.example.com'"_qs;
}

void TestDesktopProgram::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, printed);
    const CommandLine line = CommandLine::check(QStringList{u"mivo"_qs} + arguments);
    QCOMPARE(int(line.action), action);
    QVERIFY2(line.text.contains(printed), qPrintable(line.text));
    QCOMPARE(line.exitCode(), action == int(CommandLine::Action::Fail) ? 2 : 0);
    if (line.action == CommandLine::Action::ShowHelp) {
        for (const char *each : {"--api-url", "--ws-url", "--data-dir", "--help", "--version",
                                 "MIVO_API_URL", "MIVO_WS_URL", "MIVO_DATA_DIR"})
            QVERIFY2(line.text.contains(QLatin1StringView(each)), each);
    }
}

void TestDesktopProgram::programExitCodes()
{
    // Answered before any window system is opened: no display is needed.
    const auto run = [](const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"QT_QPA_PLATFORM"_qs);
        env.remove(u"DISPLAY"_qs);
        env.remove(u"WAYLAND_DISPLAY"_qs);
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(MIVO_RUNNER_PATH), arguments);
        process->waitForFinished(30000);
        return process;
    };
    const auto version = run({u"--version"_qs});
    QCOMPARE(version->exitCode(), 0);
    QCOMPARE(version->readAllStandardOutput(), QByteArray("mivo " MIVO_PROJECT_VERSION "\n"));
    const auto help = run({u"--help"_qs});
    QCOMPARE(help->exitCode(), 0);
    QVERIFY(help->readAllStandardOutput().contains("MIVO_API_URL"));
    const auto unknown = run({u"--server"_qs, u"x"_qs});
    QCOMPARE(unknown->exitStatus(), QProcess::NormalExit);
    QCOMPARE(unknown->exitCode(), 2);
    QVERIFY(unknown->readAllStandardError().contains("Unknown option 'server'"));
}

QTEST_GUILESS_MAIN(TestDesktopProgram)
#include "tst_desktop_program.moc"
