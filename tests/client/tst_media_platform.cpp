// The real media facilities: the file picker through the Qt Quick file dialog, and a voice note
// recorded by Qt Multimedia from a private sound server, sent through the window to the
// development server, fetched by someone else and played back by the Qt player. The recorder
// and the player come straight from the media library, which this test links.
#include "audio_content_view_model.h"
#include "fixture_server.h"
#include "media_download.h"
#include "private_files.h"
#include "private_pulse_audio.h"
#include "qt_media.h"
#include "quick_file_picker.h"
#include "tst_chat_screen_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace mivo;
using namespace mivo::test;

namespace {

// The row of the Qt Quick file dialog's own list that shows `file`, when it is listed.
QQuickItem *listedFile(QQuickItem *item, const QUrl &file)
{
    if (item->isVisible() && item->inherits("QQuickFileDialogDelegate") &&
        item->property("file").toUrl() == file)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = listedFile(child, file))
            return found;
    }
    return nullptr;
}

} // namespace

class TestMediaPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void filePickerAnswersThroughTheQuickDialog_data();
    void filePickerAnswersThroughTheQuickDialog();
    void recordedVoiceNotePlaysBackForItsLength();

private:
    std::unique_ptr<PrivatePulseAudio> m_pulse;
    QString m_pulseError;
};

void TestMediaPlatform::initTestCase()
{
    // Before anything asks Qt Multimedia for devices: it looks once per process.
    if (!PrivatePulseAudio::isInstalled())
        return;
    m_pulse = std::make_unique<PrivatePulseAudio>();
    if (!m_pulse->start(&m_pulseError))
        m_pulse.reset();
}

void TestMediaPlatform::filePickerAnswersThroughTheQuickDialog_data()
{
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("filter");

    QTest::newRow("a picture") << true << true << "*.png";
    QTest::newRow("any file") << false << true << "(*)";
    QTest::newRow("cancelled") << false << false << "(*)";
}

void TestMediaPlatform::filePickerAnswersThroughTheQuickDialog()
{
    QFETCH(bool, pictures);
    QFETCH(bool, accept);
    QFETCH(QString, filter);

    UiHarness ui(FixtureServer::closedUrl());
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Chosen File.PNG"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    file.close();

    QuickFilePicker picker;
    std::optional<std::optional<PickedFile>> answer;
    // Kept in a variable: the coroutine reaches the captures through the lambda object.
    auto ask = [&]() -> QCoro::Task<> {
        QCoro::Task<std::optional<PickedFile>> picking =
            pictures ? picker.pickImage() : picker.pickFile();
        answer = co_await std::move(picking);
    };
    auto asking = ask();
    QObject *dialog = nullptr;
    QVERIFY(waitFor([&] {
        return (dialog = ui.window()->findChild<QObject *>(u"filePickerDialog"_qs)) != nullptr;
    }));
    QVERIFY(waitFor([&] { return dialog->property("visible").toBool(); }));
    const QStringList filters = dialog->property("nameFilters").toStringList();
    QVERIFY2(filters.size() == 1 && filters.first().contains(filter),
             qPrintable(filters.join(u'|')));

    if (accept) {
        // As a user would: go to the folder, click the file (listed despite its upper-case
        // extension), then open it.
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
        QQuickItem *entry = nullptr;
        QVERIFY(waitFor([&] {
            return (entry = listedFile(ui.window()->contentItem(), QUrl::fromLocalFile(path)));
        }));
        ui.click(entry);
        QVERIFY(waitFor([&] { return dialog->property("selectedFile").toUrl().isLocalFile(); }));
        QMetaObject::invokeMethod(dialog, "accept");
    } else {
        QMetaObject::invokeMethod(dialog, "reject");
    }
    QVERIFY(waitFor([&] { return answer.has_value(); }));
    if (accept)
        QCOMPARE(*answer, std::optional<PickedFile>(PickedFile{path, u"Chosen File.PNG"_qs}));
    else
        QCOMPARE(*answer, std::optional<PickedFile>());
    // The dialog does not outlive its answer.
    QVERIFY(waitFor([&] { return !ui.window()->findChild<QObject *>(u"filePickerDialog"_qs); }));
}

void TestMediaPlatform::recordedVoiceNotePlaysBackForItsLength()
{
    if (!PrivatePulseAudio::isInstalled())
        QSKIP("pulseaudio is not installed: there is no sound device to record from or play to");
    QVERIFY2(m_pulse, qPrintable(m_pulseError));

    ChatSession s;
    QVERIFY(s.start());
    s.ui.platform().platform.setAudioRecorder(mivo_media_factories()->createAudioRecorder());
    const ConversationPtr chat = s.directWithBob();
    QVERIFY(s.open(chat));

    // About two seconds, by the recording bar's own clock.
    QVERIFY(s.tap(u"micButton"_qs));
    QQuickItem *time = s.ui.waitForItem(u"recordingTime"_qs, 10000);
    QVERIFY2(time, qPrintable(s.noticeText()));
    QVERIFY(waitFor([&] { return time->property("text").toString() == u"Recording 0:02"; }, 6000));
    QVERIFY(s.tap(u"recordSend"_qs));

    QVERIFY(waitFor([&] { return s.bob->messages.size() == 1; }, 20000));
    const QList<Message> page = run(s.bob->api.getMessages(chat->id, 1));
    QCOMPARE(page.size(), 1);
    const Message &note = page.first();
    QCOMPARE(note.contentType, u"audio"_qs);
    QCOMPARE(note.mediaMime, std::optional<QString>(u"audio/mp4"_qs));
    QVERIFY(note.mediaName && note.mediaName->endsWith(u".m4a"));
    QFile::remove(QDir(PrivateFiles::scratchFolder()).filePath(*note.mediaName));
    const QString url = *note.fullMediaUrl(s.server.apiUrl());
    const QByteArray bytes = download(url);
    QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp")); // an MPEG-4 file

    // Bob's voice note view, with the real player.
    const std::unique_ptr<AudioPlayerFactory> players =
        mivo_media_factories()->createAudioPlayerFactory();
    AudioContentViewModel played;
    played.setPlayerFactory(players.get());
    played.setUrl(url);
    played.toggle();
    QVERIFY(waitFor([&] { return played.duration() > 0; }, 15000));
    qInfo("voice note of %lld bytes plays for %lld ms (%s)", qint64(bytes.size()),
          played.duration(), qPrintable(played.timesText()));
    QVERIFY2(played.duration() >= 1400 && played.duration() <= 2600,
             qPrintable(QString::number(played.duration())));
    QVERIFY(waitFor([&] { return played.isPlaying() && played.position() > 0; }, 10000));
    // To the end, and from the start once more: the player asks the server for the file again,
    // from its first byte.
    QVERIFY(waitFor([&] { return !played.isPlaying(); }, 10000));
    const qint64 ended = played.position();
    played.toggle();
    QVERIFY(waitFor(
        [&] { return played.isPlaying() && played.position() > 0 && played.position() < ended; },
        10000));
}

QTEST_MAIN(TestMediaPlatform)
#include "tst_media_platform.moc"
