#pragma once

#include "test_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace mivo::test {

// A sound server of the test's own with one silent output and one silent input, so that Qt
// Multimedia has devices to record from and play to on a machine without sound hardware. All
// its files, the socket included, live in a temporary folder: tests running side by side each
// talk to their own server, and none touches the user's.
class PrivatePulseAudio
{
public:
    static bool isInstalled()
    {
        return !QStandardPaths::findExecutable(u"pulseaudio"_qs).isEmpty();
    }

    ~PrivatePulseAudio()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    // Starts the server and points this process's sound clients at it. Must run before Qt
    // Multimedia first looks for devices. On failure *error says why.
    bool start(QString *error)
    {
        const QString socket = m_dir.filePath(u"native"_qs);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            environment.insert(QString::fromLatin1(name), m_dir.path());
        environment.insert(u"PULSE_RUNTIME_PATH"_qs, m_dir.filePath(u"runtime"_qs));
        environment.insert(u"PULSE_STATE_PATH"_qs, m_dir.filePath(u"state"_qs));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(u"pulseaudio"_qs,
                        {u"-n"_qs, u"--daemonize=no"_qs, u"--exit-idle-time=-1"_qs,
                         u"--use-pid-file=no"_qs, u"--disable-shm=yes"_qs,
                         u"--log-target=stderr"_qs, u"-L"_qs, u"module-null-sink"_qs, u"-L"_qs,
                         u"module-null-source"_qs, u"-L"_qs,
                         u"module-native-protocol-unix auth-anonymous=1 socket="_qs + socket});
        if (!m_process.waitForStarted(5000) || !waitFor([&] {
                return QFileInfo::exists(socket) || m_process.state() == QProcess::NotRunning;
            }) ||
            !QFileInfo::exists(socket)) {
            if (error)
                *error =
                    u"pulseaudio did not start: "_qs + QString::fromLocal8Bit(m_process.readAll());
            return false;
        }
        qputenv("PULSE_SERVER", (u"unix:"_qs + socket).toLocal8Bit());
        return true;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace mivo::test
