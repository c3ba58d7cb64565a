// The media library loaded on first use: the stand-ins the program registers load it only when
// sound or the camera is wanted, then hand the work to it; a library that is missing or broken
// leaves them doing nothing, after one warning.
#include "lazy_media.h"
#include "private_pulse_audio.h"
#include "test_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

using namespace mivo;
using namespace mivo::test;

namespace {

const QString libraryFile = QStringLiteral(MIVO_MEDIA_LIBRARY_FILE);

// Whether this process has the file at `path` mapped.
bool isMapped(const QString &path)
{
    QFile maps(u"/proc/self/maps"_qs);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

// `ms` of silence as a WAV file: 8 kHz, mono, 16 bits.
QByteArray silentWave(int ms)
{
    const quint32 rate = 8000;
    const quint32 bytes = rate * 2 * ms / 1000;
    QByteArray wave;
    const auto add = [&wave](auto value) {
        char little[sizeof(value)];
        qToLittleEndian(value, little);
        wave.append(little, sizeof(value));
    };
    wave.append("RIFF");
    add(quint32(36 + bytes));
    wave.append("WAVEfmt ");
    add(quint32(16));
    add(quint16(1)); // PCM
    add(quint16(1)); // one channel
    add(rate);
    add(quint32(rate * 2));
    add(quint16(2));
    add(quint16(16));
    wave.append("data");
    add(bytes);
    return wave + QByteArray(bytes, '\0');
}

// The three stand-ins as the program registers them, on one library.
struct LazyMedia
{
    explicit LazyMedia(const QString &folder) : library(std::make_shared<MediaLibrary>(folder)) {}

    std::shared_ptr<MediaLibrary> library;
    std::unique_ptr<AudioRecorder> recorder = createLazyAudioRecorder(library);
    std::unique_ptr<AudioPlayerFactory> players = createLazyAudioPlayerFactory(library);
    std::unique_ptr<PhotoCamera> camera = createLazyPhotoCamera(library);
};

} // namespace

class TestMediaLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadsOnFirstUseAndForwards();
    void unloadableLibraryLeavesTheStandIns_data();
    void unloadableLibraryLeavesTheStandIns();

private:
    std::unique_ptr<PrivatePulseAudio> m_pulse;
};

void TestMediaLibrary::initTestCase()
{
    // Before Qt Multimedia first looks for devices: a microphone to find, and no sound server of
    // the user's started on the test's behalf.
    if (!PrivatePulseAudio::isInstalled())
        return;
    m_pulse = std::make_unique<PrivatePulseAudio>();
    QString error;
    QVERIFY2(m_pulse->start(&error), qPrintable(error));
}

void TestMediaLibrary::loadsOnFirstUseAndForwards()
{
    const QString folder = MediaLibrary::besideApplicationLibrary();
    // As the process's map names it: with every link resolved.
    const QString file = QFileInfo(QDir(folder).filePath(libraryFile)).canonicalFilePath();
    QVERIFY2(!file.isEmpty(), qPrintable(folder));
    QTest::failOnWarning(QRegularExpression(u"No sound or camera"_qs));

    LazyMedia media(folder);
    QVERIFY(!isMapped(file));
    const std::unique_ptr<AudioPlayer> player = media.players->create();
    QVERIFY(isMapped(file));

    // Only the real player knows how long a sound is.
    QTemporaryDir dir;
    QFile sound(dir.filePath(u"second.wav"_qs));
    QVERIFY(sound.open(QIODevice::WriteOnly) && sound.write(silentWave(1000)) > 0);
    sound.close();
    QSignalSpy durations(player.get(), &AudioPlayer::durationChanged);
    player->play(QUrl::fromLocalFile(sound.fileName()));
    QVERIFY(waitFor([&] { return !durations.isEmpty() && durations.last()[0].toLongLong() > 0; },
                    15000));
    const qint64 duration = durations.last()[0].toLongLong();
    QVERIFY2(duration >= 900 && duration <= 1100, qPrintable(QString::number(duration)));

    // The stand-in for none has no microphone; the real recorder finds the sound server's.
    if (m_pulse)
        QVERIFY(run(media.recorder->requestAccess()));
}

void TestMediaLibrary::unloadableLibraryLeavesTheStandIns_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");

    QTest::newRow("no library") << QString() << QByteArray() << "No such file";
    QTest::newRow("not a library")
        << QString() << QByteArray("not a library\n") << "file too short|invalid ELF header";
    QTest::newRow("no entry point")
        << MIVO_MEDIA_WITHOUT_ENTRY_DIR << QByteArray() << "mivo_media_factories";
    // Whatever is in the current folder is not looked at.
    QTest::newRow("relative folder") << "." << QByteArray() << "folder is unknown";
}

void TestMediaLibrary::unloadableLibraryLeavesTheStandIns()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    if (folder.isEmpty())
        folder = dir.path();
    if (!content.isEmpty()) {
        QFile file(QDir(folder).filePath(libraryFile));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    // Exactly one warning, however often the stand-ins are used.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^No sound or camera: .*("_qs + warning + u')'));
    QTest::failOnWarning(QRegularExpression(u"No sound or camera"_qs));

    LazyMedia media(folder);
    QVERIFY(!media.camera->isAvailable());
    QVERIFY(!run(media.recorder->requestAccess()));
    QVERIFY(!run(media.recorder->start(dir.filePath(u"note.m4a"_qs))));
    QCOMPARE(run(media.recorder->stop()), std::optional<QString>());
    const std::unique_ptr<AudioPlayer> player = media.players->create();
    QVERIFY(player);
    player->play(QUrl::fromLocalFile(dir.filePath(u"note.m4a"_qs)));
    QVERIFY(!media.camera->open());
    QCOMPARE(media.library->factories(), nullptr);
}

QTEST_MAIN(TestMediaLibrary)
#include "tst_media_library.moc"
