// The rules of attaching and playing media: the MIME type a picked file is sent with, the
// recording bar's clock, a voice note's times, and what the play button asks of its player.
#include "audio_content_view_model.h"
#include "fake_platform.h"
#include "outgoing_media.h"
#include "pending_attachments.h"
#include "private_files.h"
#include "test_utils.h"
#include "voice_recording.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

class TestMediaRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attachmentMime_data();
    void attachmentMime();
    void recordingClock_data();
    void recordingClock();
    void voiceNoteTimes_data();
    void voiceNoteTimes();
    void playButton_data();
    void playButton();
    void voiceNoteShowsOnlyWhatThePlayerReports();
    void recordingIsNamedKeptOrThrownAway();
    void recordingCancelledWhileTheMicrophoneWarmsUp();
    void droppedFilesWaitingToBeSent();
    void pastedPictureIsAFileOfItsOwn();
};

void TestMediaRules::attachmentMime_data()
{
    QTest::addColumn<bool>("asPicture");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("mime");

    QTest::newRow("PNG in capitals") << true << "Beach.PNG"
                                     << ".png"
                                     << "image/png";
    QTest::newRow("gif") << true << "cat.gif"
                         << ".gif"
                         << "image/gif";
    QTest::newRow("webp") << true << "sticker.webp"
                          << ".webp"
                          << "image/webp";
    QTest::newRow("jpg") << true << "photo.jpg"
                         << ".jpg"
                         << "image/jpeg";
    QTest::newRow("heic is sent as jpeg") << true << "IMG_0001.HEIC"
                                          << ".heic"
                                          << "image/jpeg";
    QTest::newRow("picture without extension") << true << "scan"
                                               << ""
                                               << "image/jpeg";
    QTest::newRow("a file row png stays a file") << false << "chart.png"
                                                 << ".png"
                                                 << "application/octet-stream";
    QTest::newRow("TXT via the file row") << false << "notes.TXT"
                                          << ".txt"
                                          << "text/plain";
    QTest::newRow("pdf") << false << "a.pdf"
                         << ".pdf"
                         << "application/pdf";
    QTest::newRow("doc") << false << "a.doc"
                         << ".doc"
                         << "application/msword";
    QTest::newRow("docx")
        << false << "a.docx"
        << ".docx"
        << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    QTest::newRow("xls") << false << "a.xls"
                         << ".xls"
                         << "application/vnd.ms-excel";
    QTest::newRow("xlsx") << false << "a.Xlsx"
                          << ".xlsx"
                          << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    QTest::newRow("zip") << false << "a.zip"
                         << ".zip"
                         << "application/zip";
    QTest::newRow("RAR is unknown") << false << "backup.RAR"
                                    << ".rar"
                                    << "application/octet-stream";
    QTest::newRow("last full stop counts") << false << "logs.txt.gz"
                                           << ".gz"
                                           << "application/octet-stream";
    QTest::newRow(".hidden has no extension") << false << ".hidden"
                                              << ""
                                              << "application/octet-stream";
    QTest::newRow("hidden file with an extension") << false << ".notes.txt"
                                                   << ".txt"
                                                   << "text/plain";
    QTest::newRow("trailing full stop") << false << "draft."
                                        << "."
                                        << "application/octet-stream";
}

void TestMediaRules::attachmentMime()
{
    QFETCH(bool, asPicture);
    QFETCH(QString, fileName);
    QFETCH(QString, extension);
    QFETCH(QString, mime);

    QCOMPARE(fileExtension(fileName), extension);
    const PickedFile picked{u"/tmp/x/"_qs + fileName, fileName};
    const OutgoingMedia media = asPicture ? pictureFrom(picked) : documentFrom(picked);
    const OutgoingMedia expected{picked.path, fileName, mime, asPicture ? u"image"_qs : u"file"_qs};
    QCOMPARE(media, expected);
}

void TestMediaRules::recordingClock_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");

    QTest::newRow("start") << 0 << "0:00";
    QTest::newRow("seven seconds") << 7 << "0:07";
    QTest::newRow("last second of a minute") << 59 << "0:59";
    QTest::newRow("one minute") << 60 << "1:00";
    QTest::newRow("75 s") << 75 << "1:15";
    QTest::newRow("725 s") << 725 << "12:05";
    QTest::newRow("minutes have no upper limit") << 3600 << "60:00";
    QTest::newRow("three-digit minutes") << 6001 << "100:01";
}

void TestMediaRules::recordingClock()
{
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    QCOMPARE(VoiceRecording::formatElapsed(seconds), shown);
}

void TestMediaRules::voiceNoteTimes_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("shown");

    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("under a second") << qint64(999) << "0:00";
    QTest::newRow("65.9 s rounds down") << qint64(65'900) << "1:05";
    QTest::newRow("ten minutes") << qint64(600'000) << "10:00";
    QTest::newRow("62 min 5 s drops the hour") << qint64((62 * 60 + 5) * 1000) << "2:05";
    QTest::newRow("3725 s") << qint64(3'725'000) << "2:05";
    QTest::newRow("exactly an hour") << qint64(3'600'000) << "0:00";
    QTest::newRow("negative is zero") << qint64(-1500) << "0:00";
}

void TestMediaRules::voiceNoteTimes()
{
    QFETCH(qint64, ms);
    QFETCH(QString, shown);
    QCOMPARE(AudioContentViewModel::formatDuration(ms), shown);
}

void TestMediaRules::playButton_data()
{
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QStringList>("calls");

    const QString play = u"play http://h/uploads/1/v.m4a"_qs;
    QTest::newRow("first press plays")
        << false << false << qint64(0) << qint64(0) << QStringList{play};
    QTest::newRow("playing pauses")
        << true << true << qint64(1000) << qint64(5000) << QStringList{u"pause"_qs};
    QTest::newRow("paused resumes where it was")
        << true << false << qint64(1000) << qint64(5000) << QStringList{play};
    QTest::newRow("at the end starts over")
        << true << false << qint64(5000) << qint64(5000) << QStringList{u"seek 0"_qs, play};
    QTest::newRow("past the end starts over")
        << true << false << qint64(5040) << qint64(5000) << QStringList{u"seek 0"_qs, play};
    QTest::newRow("unknown length never seeks")
        << true << false << qint64(300) << qint64(0) << QStringList{play};
}

void TestMediaRules::playButton()
{
    QFETCH(bool, reported);
    QFETCH(bool, playing);
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(QStringList, calls);

    FakeAudioPlayerFactory players;
    AudioContentViewModel note;
    note.setPlayerFactory(&players);
    note.setUrl(u"http://h/uploads/1/v.m4a"_qs);
    if (reported) {
        note.toggle(); // makes the player, which then reports
        players.made.first()->calls.clear();
        players.made.first()->report(playing, position, duration);
    }
    note.toggle();
    QCOMPARE(players.made.size(), 1);
    QCOMPARE(players.made.first()->calls, calls);
}

void TestMediaRules::voiceNoteShowsOnlyWhatThePlayerReports()
{
    FakeAudioPlayerFactory players;
    {
        AudioContentViewModel note;
        note.setPlayerFactory(&players);
        // Without an address nothing is made and nothing plays.
        note.toggle();
        QCOMPARE(players.made.size(), 0);

        note.setUrl(u"http://h/a.m4a"_qs);
        QSignalSpy changed(&note, &AudioContentViewModel::playbackChanged);
        note.toggle();
        QVERIFY(!note.isPlaying()); // asked, not yet reported
        QCOMPARE(note.progress(), 0.0);
        QCOMPARE(note.timesText(), u"0:00 / 0:00"_qs);

        FakeAudioPlayer *player = players.made.first();
        player->report(true, 3000, 12'000);
        QVERIFY(note.isPlaying());
        QCOMPARE(note.progress(), 0.25);
        QCOMPARE(note.timesText(), u"0:03 / 0:12"_qs);
        const qsizetype seen = changed.size();
        player->report(true, 3000, 12'000); // nothing new
        QCOMPARE(changed.size(), seen);
        // A player that overshoots its own length still fills the bar, no more.
        player->report(true, 12'400, 12'000);
        QCOMPARE(note.progress(), 1.0);

        // Another note in the same view: the old player goes, with what it reported.
        note.setUrl(u"http://h/b.m4a"_qs);
        QCOMPARE(players.alive(), 0);
        QVERIFY(!note.isPlaying());
        QCOMPARE(note.timesText(), u"0:00 / 0:00"_qs);
        note.toggle();
        QCOMPARE(players.alive(), 1);
        QCOMPARE(players.made.last()->calls, QStringList{u"play http://h/b.m4a"_qs});
    }
    // The view went, and its player with it.
    QCOMPARE(players.alive(), 0);
}

void TestMediaRules::recordingIsNamedKeptOrThrownAway()
{
    FakeAudioRecorder microphone;
    const QString expected = PrivateFiles::scratchFolder() + u"/voice_1700000000123.m4a"_qs;
    {
        VoiceRecording recording([] { return qint64(1'700'000'000'123); });
        QCOMPARE(run(recording.start(microphone)), VoiceRecording::StartResult::Started);
        QVERIFY(recording.isRecording());
        QCOMPARE(recording.path(), expected);
        QCOMPARE(run(recording.start(microphone)), VoiceRecording::StartResult::Busy);

        // Finished: handed over and left in place.
        QCOMPARE(run(recording.finish()), std::optional<QString>(expected));
        QVERIFY(!recording.isRecording() && QFile::exists(expected));
        QVERIFY(QFile::remove(expected));

        // Gone while recording: stopped and deleted, as when the composer closes.
        QCOMPARE(run(recording.start(microphone)), VoiceRecording::StartResult::Started);
        QVERIFY(QFile::exists(expected));
    }
    QVERIFY(waitFor([&] { return !QFile::exists(expected) && !microphone.recording; }));

    microphone.permitted = false;
    VoiceRecording refused([] { return qint64(1); });
    QCOMPARE(run(refused.start(microphone)), VoiceRecording::StartResult::NotPermitted);
    QVERIFY(!refused.isRecording());
    QVERIFY(!QFile::exists(PrivateFiles::scratchFolder() + u"/voice_1.m4a"_qs));
}

void TestMediaRules::recordingCancelledWhileTheMicrophoneWarmsUp()
{
    FakeAudioRecorder microphone;
    microphone.holdStart = true;
    VoiceRecording recording([] { return qint64(1'700'000'000'777); });
    QSignalSpy changed(&recording, &VoiceRecording::changed);
    std::optional<VoiceRecording::StartResult> result;
    auto starting = [&]() -> QCoro::Task<> { result = co_await recording.start(microphone); };
    auto started = starting();

    recording.discard(); // cancel pressed before the first sound
    microphone.releaseStart();
    QVERIFY(waitFor([&] { return result.has_value(); }));
    QCOMPARE(*result, VoiceRecording::StartResult::Busy);
    QVERIFY(!recording.isRecording());
    QCOMPARE(changed.size(), 0); // the bar never showed
    QVERIFY(waitFor([&] { return !microphone.recording; }));
    QVERIFY(!QFile::exists(PrivateFiles::scratchFolder() + u"/voice_1700000000777.m4a"_qs));
}

void TestMediaRules::droppedFilesWaitingToBeSent()
{
    QTemporaryDir dir;
    auto make = [&](const QString &name) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return QUrl::fromLocalFile(file.fileName());
    };
    QDir(dir.path()).mkdir(u"folder"_qs);
    const QList<QUrl> dropped{make(u"Trip.JPEG"_qs),
                              QUrl::fromLocalFile(dir.filePath(u"folder"_qs)),
                              QUrl(u"https://example.com/a.png"_qs),
                              QUrl::fromLocalFile(dir.filePath(u"gone.txt"_qs)),
                              make(u"plan.pdf"_qs),
                              make(u"scan.bmp"_qs)};

    // Folders, web addresses and missing files are left out; the rest keep their order.
    const QList<OutgoingMedia> items = PendingAttachments::fromUrls(dropped);
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].contentType, u"image"_qs);
    QCOMPARE(items[0].mime, u"image/jpeg"_qs);
    QCOMPARE(items[1].name, u"plan.pdf"_qs);
    QCOMPARE(items[1].contentType, u"file"_qs);
    // A kind of picture the server is not told about goes as a file, not as a mislabelled JPEG.
    QCOMPARE(items[2].contentType, u"file"_qs);

    PendingAttachments pending;
    pending.set(items, false);
    QCOMPARE(pending.questionKey(), u"sendFiles"_qs);
    QVERIFY(pending.preview().isEmpty());
    QCOMPARE(pending.names(), (QStringList{u"Trip.JPEG"_qs, u"plan.pdf"_qs, u"scan.bmp"_qs}));
    // Declining dropped files leaves them where they are.
    pending.discard();
    QVERIFY(pending.isEmpty());
    QVERIFY(QFile::exists(items[0].path));

    pending.set({items[0]}, false);
    QCOMPARE(pending.questionKey(), u"sendPicture"_qs);
    QCOMPARE(pending.preview(), QUrl::fromLocalFile(items[0].path));

    // Too many at once: nothing rather than an arbitrary part.
    QList<QUrl> many;
    for (int i = 0; i <= PendingAttachments::maximumCount; ++i)
        many.append(make(u"f%1.txt"_qs.arg(i)));
    QVERIFY(PendingAttachments::fromUrls(many).isEmpty());
    many.removeLast();
    QCOMPARE(PendingAttachments::fromUrls(many).size(), PendingAttachments::maximumCount);
}

void TestMediaRules::pastedPictureIsAFileOfItsOwn()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"pasted"_qs);
    QVERIFY(!PendingAttachments::fromImage(QImage(), folder));

    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const std::optional<OutgoingMedia> first = PendingAttachments::fromImage(picture, folder);
    const std::optional<OutgoingMedia> second = PendingAttachments::fromImage(picture, folder);
    QVERIFY(first && second);
    QVERIFY(first->path != second->path);
    QCOMPARE(first->contentType, u"image"_qs);
    QCOMPARE(first->mime, u"image/png"_qs);
    QCOMPARE(QImage(first->path).size(), picture.size());

    // Declined, the file made for it goes; sent, it stays for the upload.
    PendingAttachments pending;
    pending.set({*first}, true);
    pending.set({*second}, true);
    QVERIFY(!QFile::exists(first->path));
    QCOMPARE(pending.take().size(), 1);
    pending.discard();
    QVERIFY(QFile::exists(second->path));
}

QTEST_GUILESS_MAIN(TestMediaRules)
#include "tst_media_rules.moc"
