// The screenshot tool cut short the hard way (SIGKILL): no development server it started, by
// itself or through a pass it ran in a child, is left running.
#include "test_utils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace mivo::test;

namespace {

struct ProcessEntry
{
    qint64 pid = 0;
    qint64 parent = 0;
    QString name;
};

// One process from /proc/<pid>/stat; none when it is gone or has already died (a zombie).
std::optional<ProcessEntry> readProcess(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_qs.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString line = QString::fromUtf8(stat.readAll());
    // "pid (name) state ppid ...": the name may hold spaces and brackets of its own.
    const qsizetype open = line.indexOf(u'(');
    const qsizetype close = line.lastIndexOf(u')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QStringList rest = line.mid(close + 2).split(u' ');
    if (rest.size() < 2 || rest.at(0) == u"Z" || rest.at(0) == u"X")
        return std::nullopt;
    return ProcessEntry{pid, rest.at(1).toLongLong(), line.mid(open + 1, close - open - 1)};
}

// Every living process below `root`.
QList<ProcessEntry> descendantsOf(qint64 root)
{
    QList<ProcessEntry> all;
    for (const QString &entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number)
            if (const auto process = readProcess(pid))
                all.append(*process);
    }
    QList<ProcessEntry> found;
    QList<qint64> parents{root};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        for (const ProcessEntry &process : all) {
            if (process.parent == parent) {
                found.append(process);
                parents.append(process.pid);
            }
        }
    }
    return found;
}

} // namespace

class TestScreenshotTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedMidRunLeavesNoServerRunning_data();
    void killedMidRunLeavesNoServerRunning();
};

void TestScreenshotTool::killedMidRunLeavesNoServerRunning_data()
{
    QTest::addColumn<QStringList>("options");
    // Whether the server to wait for is one a pass in a child process started.
    QTest::addColumn<bool>("inAChildPass");

    QTest::newRow("its own server") << QStringList{u"--account-only"_qs} << false;
    QTest::newRow("a desktop pass's server") << QStringList{u"--desktop-only"_qs} << true;
}

void TestScreenshotTool::killedMidRunLeavesNoServerRunning()
{
    QFETCH(QStringList, options);
    QFETCH(bool, inAChildPass);

    // The servers' data folders go into this folder, which goes with the test.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TMPDIR"_qs, scratch.path());
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(MIVO_SCREENSHOTS_PATH),
               options + QStringList{scratch.filePath(u"pictures"_qs)});
    QVERIFY(tool.waitForStarted());
    const qint64 toolPid = tool.processId();

    QList<ProcessEntry> started;
    const auto serverUp = [&] {
        started = descendantsOf(toolPid);
        return std::any_of(started.begin(), started.end(), [&](const ProcessEntry &process) {
            return process.name == u"mivo-devserver" && (process.parent != toolPid) == inAChildPass;
        });
    };
    QVERIFY2(waitFor(serverUp, 120000), "the tool started no server");

    ::kill(pid_t(toolPid), SIGKILL);
    QVERIFY(tool.waitForFinished());
    const auto left = [&] {
        QStringList running;
        for (const ProcessEntry &process : started)
            if (readProcess(process.pid))
                running << u"%1 %2"_qs.arg(process.name).arg(process.pid);
        return running;
    };
    waitFor([&] { return left().isEmpty(); }, 10000);
    QVERIFY2(left().isEmpty(), qPrintable(left().join(u", ")));
}

QTEST_GUILESS_MAIN(TestScreenshotTool)
#include "tst_screenshot_tool.moc"
