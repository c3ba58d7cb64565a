// Pictures, files and voice notes from the composer through the real QML to the development
// server, with the platform's pickers and microphone faked; and a voice note in its bubble.
#include "media_download.h"
#include "private_files.h"
#include "tst_chat_screen_session.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace mivo;
using namespace mivo::test;

namespace {

// The file closes when this returns, so its bytes are on disk before a picker hands it out. It
// lives only as long as the folder, so the caller keeps dir in scope until the upload is finished.
PickedFile writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return {path, name};
}

// The last message the server holds for Bob in this chat.
std::optional<Message> newestForBob(ChatSession &s, const QString &conversationId)
{
    // A page of one message is enough. Pages run from oldest to newest, so last() is the newest,
    // and an empty chat gives nullopt instead of reaching into an empty list.
    const QList<Message> page = run(s.bob->api.getMessages(conversationId, 1));
    return page.isEmpty() ? std::nullopt : std::optional<Message>(page.last());
}

// Opens the attachment sheet and waits until it has slid fully into view.
QObject *openAttachments(ChatSession &s)
{
    // Every failure comes back as nullptr, so the QVERIFY in the calling test fails at its own
    // line. QVERIFY cannot stand here, because it leaves with a plain return and this function has
    // a value to return.
    if (!s.tap(u"attachButton"_qs))
        return nullptr;
    auto *sheet = s.ui.window()->findChild<QObject *>(u"attachSheet"_qs);
    if (!sheet || !waitFor([sheet] { return sheet->property("opened").toBool(); }))
        return nullptr;
    return sheet;
}

// Counts what has reached the participant's own list, not what the server holds. A test that
// expects zero must therefore first allow time for a stray message to arrive.
int messagesOfType(const Participant &p, const QString &contentType)
{
    return int(std::count_if(p.messages.begin(), p.messages.end(),
                             [&](const Message &m) { return m.contentType == contentType; }));
}

} // namespace

// Each test builds its own ChatSession, so no messages, fakes or server settings carry over from
// one to the next. The scratch folder is the exception: it lies outside the session, so files
// there can outlive a test.
class TestComposerMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attachmentArrivesWithItsTypeNameAndMime_data();
    void attachmentArrivesWithItsTypeNameAndMime();
    void voiceNoteIsSentAndTheFileGoes();
    void cancelledOrAbandonedRecordingSendsNothing();
    void refusedMicrophoneOnlyShowsANotice();
    void uploadOverTheServersLimitShowsItsError();
    void voiceNotePlaysInItsBubble();
    void pastedPictureIsShownThenSent();
    void droppedFilesAreShownThenSentInOrder();
    void cameraPhotoIsPreviewedConfirmedThenSent();
    void cameraThatFailsOnlySaysSo();
};

// Each row names the sheet entry to tap, the picked file's name, and the type and MIME the server
// should end up with. The capitals check that the ending is matched without regard to case while
// the name itself is kept: Beach.PNG stays Beach.PNG but counts as image/png.
void TestComposerMedia::attachmentArrivesWithItsTypeNameAndMime_data()
{
    // Names and types must match the QFETCH lines of the test, which look columns up by name while
    // it runs. The plain literals below fit because QTest turns a const char * into a QString.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("mime");

    QTest::newRow("picture in capitals") << "photoLibrary"
                                         << "Beach.PNG"
                                         << "image"
                                         << "image/png";
    // A .heic name is expected to go out as image/jpeg. The test writes JPEG data for this row, so
    // the bytes agree with the MIME and not with the ending.
    QTest::newRow("heic picture") << "photoLibrary"
                                  << "IMG_0042.heic"
                                  << "image"
                                  << "image/jpeg";
    QTest::newRow("text file") << "file"
                               << "notes.TXT"
                               << "file"
                               << "text/plain";
    // An ending with no known type falls back to the general binary MIME, and the file is still
    // sent.
    QTest::newRow("unknown file") << "file"
                                  << "backup.RAR"
                                  << "file"
                                  << "application/octet-stream";
}

// Opens the sheet twice, once to dismiss it and once to pick, then compares the three views of the
// result: Bob's live list, the server's copy and Alice's own chat.
void TestComposerMedia::attachmentArrivesWithItsTypeNameAndMime()
{
    QFETCH(QString, row);
    QFETCH(QString, fileName);
    QFETCH(QString, contentType);
    QFETCH(QString, mime);

    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    QVERIFY(s.open(chat));
    QTemporaryDir dir;
    // Pictures are real ones, so that Alice's own bubble can draw them.
    QByteArray bytes = "bytes of " + fileName.toUtf8();
    // The picture is written over the text from position 0. That text is 18 or 22 bytes long,
    // shorter than the headers of either format, so none of it is left in the file.
    if (contentType == u"image") {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, mime == u"image/png" ? "PNG" : "JPEG");
    }
    const PickedFile picked = writeFile(dir, fileName, bytes);
    FakePlatform &platform = s.ui.platform();
    // Both pickers offer the same file, so the row tapped decides which one is used and the
    // expected type has to follow from that.
    platform.picker->images = {picked};
    platform.picker->files = {picked};

    // The chat may already hold messages, so the check at the end is made against this count and
    // not against a fixed number.
    const qsizetype held = s.ui.root().session()->chat().messages().size();
    // Escape closes the choices without picking anything.
    QObject *sheet = openAttachments(s);
    QVERIFY(sheet);
    QTest::keyClick(s.ui.window(), Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !sheet->property("visible").toBool(); }));
    // Neither picker may have been called by opening and dismissing the sheet.
    QCOMPARE(platform.picker->asked, 0);

    // The same object has to come back, since the wait after the tap still reads the sheet pointer
    // from the first opening.
    QVERIFY(openAttachments(s) == sheet);
    // No camera here: it is not offered.
    QVERIFY(!s.ui.find(u"camera"_qs));
    QVERIFY(s.tap(row));
    QVERIFY(waitFor([&] { return !sheet->property("visible").toBool(); }));

    // Waiting for Bob's copy first means the server must already hold the message when it is asked
    // for its newest one.
    QVERIFY(waitFor([&] { return s.bob->messages.size() == 1; }));
    const std::optional<Message> stored = newestForBob(s, chat->id);
    QVERIFY(stored);
    QCOMPARE(stored->contentType, contentType);
    QCOMPARE(stored->mediaName, std::optional<QString>(fileName));
    QCOMPARE(stored->mediaMime, std::optional<QString>(mime));
    QCOMPARE(s.bob->messages.first().id, stored->id);
    // The download has to equal the picked file byte for byte, so a picture that was encoded again
    // on the way would fail here even if it looked the same.
    QCOMPARE(download(*stored->fullMediaUrl(s.server.apiUrl())), bytes);
    // Alice sees it too, once.
    QVERIFY(s.ui.waitForItem(u"message_" + stored->id));
    // Exactly one more than before: a message listed both as sent and as received would give held
    // + 2.
    QCOMPARE(s.ui.root().session()->chat().messages().size(), held + 1);
}

void TestComposerMedia::voiceNoteIsSentAndTheFileGoes()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    QVERIFY(s.open(chat));
    FakeAudioRecorder &recorder = *s.ui.platform().recorder;

    QVERIFY(s.tap(u"micButton"_qs));
    QQuickItem *bar = s.ui.waitForItem(u"recordingBar"_qs);
    QVERIFY(bar);
    // The bar takes the place of the text field and the attach button, so nothing else can be sent
    // while recording.
    QVERIFY(!s.ui.find(u"messageField"_qs) && !s.ui.find(u"attachButton"_qs));
    QQuickItem *time = s.ui.find(u"recordingTime"_qs);
    QCOMPARE(time->property("text").toString(), u"Recording 0:00"_qs);
    // The clock is real, so the label needs a full second to change. The limit of 2500 ms leaves
    // room for a slow machine.
    QVERIFY(waitFor([&] { return time->property("text").toString() == u"Recording 0:01"; }, 2500));
    static const QRegularExpression named(u"^voice_\\d{13}\\.m4a$"_qs);
    // Taken while recording, because the name and path are needed again after the file has gone.
    // The later check calls QFile::exists with the path, since a QFileInfo may answer from what it
    // cached earlier.
    const QFileInfo file(recorder.path);
    // In a folder of the user's own, not the shared temporary folder.
    QCOMPARE(file.absolutePath(), QDir(PrivateFiles::scratchFolder()).absolutePath());
    // In Qt's permission flags 0x0070 is the group and 0x0007 everyone else, so the mask must
    // leave nothing. A folder with mode 0700 passes; 0750 would leave 0x0050 and fail.
    QCOMPARE(QFileInfo(file.absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
    QVERIFY2(named.match(file.fileName()).hasMatch(), qPrintable(file.fileName()));

    QVERIFY(s.tap(u"recordSend"_qs));
    QVERIFY(waitFor([&] { return !s.ui.find(u"recordingBar"_qs); }));
    QVERIFY(s.ui.find(u"messageField"_qs));
    QVERIFY(waitFor([&] { return s.bob->messages.size() == 1; }));
    const std::optional<Message> stored = newestForBob(s, chat->id);
    QVERIFY(stored);
    QCOMPARE(stored->contentType, u"audio"_qs);
    QCOMPARE(stored->mediaName, std::optional<QString>(file.fileName()));
    QCOMPARE(stored->mediaMime, std::optional<QString>(u"audio/mp4"_qs));
    QCOMPARE(download(*stored->fullMediaUrl(s.server.apiUrl())), recorder.content);
    // Once on the server, the recording is not left behind.
    QVERIFY(waitFor([&] { return !QFile::exists(file.filePath()); }));
    // Her own voice note plays in her window.
    QVERIFY(s.ui.waitForItem(u"message_" + stored->id));
    QVERIFY(s.part(stored->id, u"voicePlay"_qs));
}

void TestComposerMedia::cancelledOrAbandonedRecordingSendsNothing()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    QVERIFY(s.open(chat));
    FakeAudioRecorder &recorder = *s.ui.platform().recorder;

    QVERIFY(s.tap(u"micButton"_qs));
    QVERIFY(s.ui.waitForItem(u"recordingBar"_qs));
    // A copy, because the second recording below changes recorder.path. The check that the file
    // exists gives the later wait for its removal a meaning: without it, a file that was never
    // made would pass.
    const QString cancelled = recorder.path;
    QVERIFY(QFile::exists(cancelled));
    QVERIFY(s.tap(u"recordCancel"_qs));
    QVERIFY(waitFor([&] { return !QFile::exists(cancelled); }));
    QVERIFY(!recorder.recording);
    QVERIFY(s.ui.waitForItem(u"micButton"_qs));

    // Leaving the chat while recording ends it the same way.
    QVERIFY(s.tap(u"micButton"_qs));
    QVERIFY(s.ui.waitForItem(u"recordingBar"_qs));
    const QString abandoned = recorder.path;
    // A new recording must have a new name, or the two checks for removed files would look at the
    // same path.
    QVERIFY(abandoned != cancelled);
    QVERIFY(s.tap(u"backButton"_qs));
    QVERIFY(waitFor([&] { return !s.ui.find(u"chatScreen"_qs); }));
    QVERIFY(waitFor([&] { return !QFile::exists(abandoned); }));
    QVERIFY(!recorder.recording);

    // Bob's own text is the first and only thing that reaches him.
    s.bob->say(chat->id, u"Nothing from Alice?"_qs);
    // Bob's text serves as a marker, which avoids a fixed wait for something that should not
    // happen. A voice note sent by mistake would have come before it, and then the count or the
    // first content would be wrong.
    QVERIFY(waitFor([&] { return s.bob->messages.size() == 1; }));
    QCOMPARE(s.bob->messages.first().content, u"Nothing from Alice?"_qs);
}

void TestComposerMedia::refusedMicrophoneOnlyShowsANotice()
{
    ChatSession s;
    QVERIFY(s.start());
    QVERIFY(s.open(s.directWithBob()));
    // Set before the tap, so that the first attempt to record is the one refused.
    s.ui.platform().recorder->permitted = false;

    QVERIFY(s.tap(u"micButton"_qs));
    QVERIFY(waitFor([&] { return s.noticeText() == u"Microphone unavailable"; }));
    QVERIFY(!s.ui.find(u"recordingBar"_qs));
    // An empty path shows that the recorder was never given a file to write.
    QVERIFY(s.ui.platform().recorder->path.isEmpty());

    // A recorder that takes the microphone but writes nothing: said, and nothing is sent.
    s.ui.platform().recorder->permitted = true;
    s.ui.platform().recorder->content.clear();
    // The first notice must be gone before the next attempt, so that the text read afterwards can
    // only come from that attempt. It stays up for a while, hence the longer limit.
    QVERIFY(waitFor([&] { return !s.ui.find(u"chatNotice"_qs); }, 6000));
    QVERIFY(s.tap(u"micButton"_qs));
    QVERIFY(s.tap(u"recordSend"_qs));
    QVERIFY(waitFor([&] { return s.noticeText() == u"Recording failed"; }));
    // There is no event for a message that is not sent, so this gives a wrong one a moment to
    // reach Bob before his list is counted.
    QTest::qWait(200);
    QVERIFY(!s.session()->chat().isSending());
    QCOMPARE(messagesOfType(*s.bob, u"audio"_qs), 0);
    // Clears away whatever the recorder left at its path. If the file has already gone, remove()
    // just returns false.
    QFile::remove(s.ui.platform().recorder->path);
}

void TestComposerMedia::uploadOverTheServersLimitShowsItsError()
{
    // The limit travels in the server's environment, which a process receives when it is launched,
    // so it has to be set before start().
    ChatSession s([](ServerProcess &server) {
        server.setEnvironmentValue(u"MIVO_DEVSERVER_UPLOAD_LIMIT"_qs, u"16"_qs);
    });
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    QVERIFY(s.open(chat));
    QTemporaryDir dir;
    // 17 bytes against a limit of 16: the smallest file that is over it.
    s.ui.platform().picker->files = {writeFile(dir, u"big.pdf"_qs, QByteArray(17, 'x'))};
    const qsizetype held = s.ui.root().session()->chat().messages().size();
    // May be nullopt if the chat is empty. Comparing the optionals later covers both cases, and
    // also catches a message that replaced the newest one.
    const std::optional<Message> newest = newestForBob(s, chat->id);

    QVERIFY(openAttachments(s));
    QVERIFY(s.tap(u"file"_qs));
    QVERIFY(waitFor([&] { return s.noticeText() == u"File too large (limit 16 bytes)"; }));
    // A failed upload must also end the sending state, or the attach button checked next could
    // stay disabled.
    QVERIFY(waitFor([&] { return !s.session()->chat().isSending(); }));
    QVERIFY(s.ui.find(u"attachButton"_qs)->isEnabled());
    QCOMPARE(s.ui.root().session()->chat().messages().size(), held);
    QCOMPARE(newestForBob(s, chat->id), newest);
    QVERIFY(s.bob->messages.isEmpty());
}

void TestComposerMedia::voiceNotePlaysInItsBubble()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    // The content need not be sound, since the player is a fake that decodes nothing. The note is
    // sent before Alice opens the chat, so her bubble is built from history and not from a live
    // message.
    const UploadResult stored =
        run(s.bob->api.uploadFile("not really sound", u"voice_1.m4a"_qs, u"audio/mp4"_qs));
    ApiClient::MediaAttachment media{stored.url, stored.name, stored.mime};
    const Message note = run(s.bob->api.sendMessage(chat->id, QString(), u"audio"_qs, media));
    QVERIFY(s.open(chat));
    FakeAudioPlayerFactory &players = *s.ui.platform().players;

    QQuickItem *button = nullptr;
    QVERIFY(waitFor([&] { return (button = s.part(note.id, u"voicePlay"_qs)) != nullptr; }));
    QQuickItem *times = s.part(note.id, u"voiceTimes"_qs);
    QQuickItem *progress = s.part(note.id, u"voiceProgress"_qs);
    QCOMPARE(button->property("name").toString(), u"play_circle_filled"_qs);
    QCOMPARE(times->property("text").toString(), u"0:00 / 0:00"_qs);
    QCOMPARE(players.made.size(), 0); // nothing is loaded until it is played

    s.ui.click(button);
    QVERIFY(waitFor([&] { return players.made.size() == 1; }));
    FakeAudioPlayer *player = players.made.first();
    // stored.url holds only the part after the server's address, so the full address has to be put
    // together before the player gets it.
    QCOMPARE(player->calls, QStringList{u"play " + s.network.httpUrl() + stored.url});
    // Position and length are in milliseconds: 3000 of 12000 shows as 0:03 / 0:12, and 3000 /
    // 12000 gives the bar its 0.25. The first argument says that it is playing, which turns the
    // button into pause.
    player->report(true, 3000, 12'000);
    QCOMPARE(button->property("name").toString(), u"pause_circle_filled"_qs);
    QCOMPARE(times->property("text").toString(), u"0:03 / 0:12"_qs);
    QCOMPARE(progress->property("value").toReal(), 0.25);
    s.ui.click(button);
    QCOMPARE(player->calls.last(), u"pause"_qs);

    // Leaving the chat lets the player go, which stops it.
    QVERIFY(s.tap(u"backButton"_qs));
    // Counts the players still alive, not those made, so it shows that the player was destroyed.
    // The player pointer above must not be used after this.
    QVERIFY(waitFor([&] { return players.alive() == 0; }));
}

// The confirmation for a paste or a drop, once it has opened.
QObject *pendingDialog(ChatSession &s)
{
    // The dialog can be found even while it is closed, so finding it proves nothing; the opened
    // property has to turn true.
    auto *dialog = s.ui.window()->findChild<QObject *>(u"pendingDialog"_qs);
    if (!dialog || !waitFor([dialog] { return dialog->property("opened").toBool(); }))
        return nullptr;
    return dialog;
}

// The camera's preview, once it has opened.
QObject *cameraPreview(ChatSession &s)
{
    auto *dialog = s.ui.window()->findChild<QObject *>(u"cameraPreview"_qs);
    if (!dialog || !waitFor([dialog] { return dialog->property("opened").toBool(); }))
        return nullptr;
    return dialog;
}

// The steps run strictly left to right and stop at the first that fails. The fake camera must be
// marked available beforehand, because otherwise the sheet has no camera row to tap.
bool openCamera(ChatSession &s)
{
    return openAttachments(s) && s.tap(u"camera"_qs) && cameraPreview(s);
}

void TestComposerMedia::pastedPictureIsShownThenSent()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    QVERIFY(s.open(chat));
    QQuickItem *field = s.ui.find(u"messageField"_qs);
    s.ui.type(field, u"plain words"_qs);
    // The key press goes to the window, which passes it to whatever has focus, so a paste sent too
    // early would miss the field.
    QVERIFY(waitFor([field] { return field->hasActiveFocus(); }));

    // Text on the clipboard is the field's own business: no question asked.
    s.ui.platform().clipboard->setText(u"more words"_qs);
    QTest::keyClick(s.ui.window(), Qt::Key_V, Qt::ControlModifier);
    // No dialog should appear, so there is nothing to wait for except a short time in which a
    // wrong one would have opened.
    QTest::qWait(100);
    QVERIFY(
        !s.ui.window()->findChild<QObject *>(u"pendingDialog"_qs)->property("visible").toBool());
    // Puts the text back after the paste, so that the comparison at the end has a known value
    // whatever the field did with the clipboard.
    field->setProperty("text", u"plain words"_qs);

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    s.ui.platform().clipboard->setImage(picture);

    // Declined: nothing goes, and what was typed stays.
    QTest::keyClick(s.ui.window(), Qt::Key_V, Qt::ControlModifier);
    QObject *dialog = pendingDialog(s);
    QVERIFY(dialog);
    QVERIFY(s.ui.waitForItem(u"pendingPreview"_qs)->isVisible());
    QCOMPARE(s.ui.find(u"pendingName_0"_qs)->property("text").toString(), u"image.png"_qs);
    QVERIFY(s.tap(u"pendingCancel"_qs));
    // The dialog must be fully gone before the next paste, or the wait for its opening could be
    // met by the one just declined.
    QVERIFY(waitFor([dialog] { return !dialog->property("visible").toBool(); }));

    QTest::keyClick(s.ui.window(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(pendingDialog(s));
    QVERIFY(s.tap(u"pendingSend"_qs));
    QVERIFY(waitFor([&] { return s.bob->messages.size() == 1; }));
    const std::optional<Message> stored = newestForBob(s, chat->id);
    QVERIFY(stored);
    QCOMPARE(stored->contentType, u"image"_qs);
    QCOMPARE(stored->mediaMime, std::optional<QString>(u"image/png"_qs));
    QImage received;
    QVERIFY(received.loadFromData(download(*stored->fullMediaUrl(s.server.apiUrl()))));
    // The app encodes the clipboard picture itself, so there is no source file to compare bytes
    // with. Decoding it and comparing the size, 64 by 48, is the check instead.
    QCOMPARE(received.size(), picture.size());
    QCOMPARE(field->property("text").toString(), u"plain words"_qs);
    // The pasted picture's file was the user's alone, and is gone once sent.
    QVERIFY(waitFor([] {
        return QDir(PrivateFiles::scratchFolder())
            .entryList({u"pasted-*"_qs}, QDir::Files)
            .isEmpty();
    }));
    // Gives a second copy time to arrive, so that a picture sent twice does not pass.
    QTest::qWait(300);
    QCOMPARE(s.bob->messages.size(), 1);
}

void TestComposerMedia::droppedFilesAreShownThenSentInOrder()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    QVERIFY(s.open(chat));
    QTemporaryDir dir;
    QByteArray pictureBytes;
    {
        QBuffer buffer(&pictureBytes);
        buffer.open(QIODevice::WriteOnly);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(&buffer, "PNG");
    }
    // The folder in second place is to be left out without disturbing the rest: four addresses
    // give three files, numbered 0 to 2, so plan.pdf appears as pendingName_2.
    const QList<QUrl> dropped{
        QUrl::fromLocalFile(writeFile(dir, u"view.png"_qs, pictureBytes).path),
        QUrl::fromLocalFile(dir.path()),
        QUrl::fromLocalFile(writeFile(dir, u"notes.txt"_qs, "notes").path),
        QUrl::fromLocalFile(writeFile(dir, u"plan.pdf"_qs, "%PDF").path)};
    QQuickItem *composer = s.ui.find(u"chatInput"_qs);

    // A drop of nothing that can be sent asks nothing.
    QVariant taken;
    // A function written in QML takes and returns QVariant when called from C++, so both the list
    // and the answer are wrapped. The answer says whether the drop was accepted.
    QVERIFY(QMetaObject::invokeMethod(
        composer, "dropFiles", Q_RETURN_ARG(QVariant, taken),
        Q_ARG(QVariant, QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(dir.path())}))));
    QVERIFY(!taken.toBool());

    QVERIFY(QMetaObject::invokeMethod(composer, "dropFiles", Q_RETURN_ARG(QVariant, taken),
                                      Q_ARG(QVariant, QVariant::fromValue(dropped))));
    QVERIFY(taken.toBool());
    QVERIFY(pendingDialog(s));
    QVERIFY(!s.ui.find(u"pendingPreview"_qs)); // files, not one picture: nothing to preview
    QCOMPARE(s.ui.find(u"pendingName_2"_qs)->property("text").toString(), u"plan.pdf"_qs);
    QVERIFY(s.tap(u"pendingSend"_qs));

    QVERIFY(waitFor([&] { return s.bob->messages.size() == 3; }));
    const QList<Message> page = run(s.bob->api.getMessages(chat->id, 3));
    // Checked before the entries are read by index, as a shorter page would be read past its end.
    QCOMPARE(page.size(), 3);
    // A missing name becomes an empty string, which shows up as a plain mismatch in the
    // comparison; reading an empty optional directly would be undefined.
    const QStringList names{page[0].mediaName.value_or(QString()),
                            page[1].mediaName.value_or(QString()),
                            page[2].mediaName.value_or(QString())};
    QCOMPARE(names, (QStringList{u"view.png"_qs, u"notes.txt"_qs, u"plan.pdf"_qs}));
    QCOMPARE(page[0].contentType, u"image"_qs);
    QCOMPARE(page[2].contentType, u"file"_qs);
}

void TestComposerMedia::cameraPhotoIsPreviewedConfirmedThenSent()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    QVERIFY(s.open(chat));
    FakePhotoCamera &camera = *s.ui.platform().camera;
    camera.available = true;
    camera.frame = QImage(160, 120, QImage::Format_RGB32);
    camera.frame.fill(Qt::darkGreen);
    // The still is larger than the preview's frames, as a camera's is.
    QImage still(640, 480, QImage::Format_RGB32);
    still.fill(Qt::darkYellow);
    camera.still = still;
    const QDir scratch(PrivateFiles::scratchFolder());
    // The scratch folder may hold photos from before this test. They are noted here and subtracted
    // later, so that only the photo taken in this run is looked at.
    const QStringList earlier = scratch.entryList({u"photo_*"_qs});

    // Cancelled: the camera goes off and nothing is sent.
    QVERIFY(openCamera(s));
    QQuickItem *take = s.ui.waitForItem(u"cameraTake"_qs);
    // Take becomes usable only once a frame has arrived. The same button item serves every later
    // opening, so the pointer is kept.
    QVERIFY(waitFor([take] { return take->isEnabled(); }));
    QCOMPARE(s.ui.find(u"cameraFrame"_qs)->property("image").value<QImage>(), camera.frame);
    QVERIFY(s.tap(u"cameraCancel"_qs));
    QVERIFY(waitFor([&] { return camera.preview.isNull(); }));
    QCOMPARE(camera.opened, 1);

    // Taken, then taken again from the question: the first photo is thrown away.
    QVERIFY(openCamera(s));
    QVERIFY(waitFor([take] { return take->isEnabled(); }));
    QVERIFY(s.tap(u"cameraTake"_qs));
    QVERIFY(pendingDialog(s));
    // The camera is already off while the question is being asked, not only after the answer.
    QVERIFY(camera.preview.isNull());
    QVERIFY(s.ui.waitForItem(u"pendingPreview"_qs)->isVisible());
    static const QRegularExpression named(u"^photo_\\d{13}\\.jpg$"_qs);
    QVERIFY(named.match(s.ui.find(u"pendingName_0"_qs)->property("text").toString()).hasMatch());
    QStringList firstPhotos = scratch.entryList({u"photo_*"_qs});
    for (const QString &old : earlier)
        firstPhotos.removeAll(old);
    QCOMPARE(firstPhotos.size(), 1);
    QVERIFY(s.tap(u"pendingRetake"_qs));
    QVERIFY(cameraPreview(s));
    // One opening was cancelled, one took the first photo and this one is the retake, which makes
    // three.
    QCOMPARE(camera.opened, 3);
    QVERIFY(!scratch.exists(firstPhotos.first()));

    QVERIFY(waitFor([take] { return take->isEnabled(); }));
    QVERIFY(s.tap(u"cameraTake"_qs));
    QVERIFY(pendingDialog(s));
    QVERIFY(s.tap(u"pendingSend"_qs));
    QVERIFY(waitFor([&] { return s.bob->messages.size() == 1; }));
    const std::optional<Message> stored = newestForBob(s, chat->id);
    QVERIFY(stored);
    QCOMPARE(stored->contentType, u"image"_qs);
    QCOMPARE(stored->mediaMime, std::optional<QString>(u"image/jpeg"_qs));
    // The still itself, as a JPEG of quality 85.
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    QVERIFY(writer.write(still));
    // Equal bytes show that the 640 by 480 still was sent and not the 160 by 120 preview frame,
    // and that it was encoded only once, at this quality.
    QCOMPARE(download(*stored->fullMediaUrl(s.server.apiUrl())), expected);
}

void TestComposerMedia::cameraThatFailsOnlySaysSo()
{
    ChatSession s;
    QVERIFY(s.start());
    QVERIFY(s.open(s.directWithBob()));
    FakePhotoCamera &camera = *s.ui.platform().camera;
    // The camera is there but has no frame set, which keeps the preview in its starting state
    // until the test shows one by hand.
    camera.available = true;

    // No picture yet: it says it is starting, and nothing can be taken.
    QVERIFY(openCamera(s));
    QQuickItem *status = s.ui.waitForItem(u"cameraStatus"_qs);
    QVERIFY(status);
    QCOMPARE(status->property("text").toString(), u"Starting the camera..."_qs);
    QVERIFY(!s.ui.find(u"cameraTake"_qs)->isEnabled());

    // It shows, then stops working: said in the preview, and Take is no longer offered.
    QImage frame(160, 120, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    camera.preview->show(frame);
    QVERIFY(waitFor([&] { return s.ui.find(u"cameraTake"_qs)->isEnabled(); }));
    camera.preview->fail();
    // The line is looked up afresh on every try and may be null for a moment, so nothing relies on
    // the status item found earlier.
    QVERIFY(waitFor([&] {
        QQuickItem *line = s.ui.find(u"cameraStatus"_qs);
        return line && line->property("text").toString() == u"The camera could not be used";
    }));
    QVERIFY(!s.ui.find(u"cameraTake"_qs)->isEnabled());

    // A photo the camera could not take is said the same way, and nothing is asked or sent.
    QVERIFY(s.tap(u"cameraCancel"_qs));
    QVERIFY(waitFor([&] { return camera.preview.isNull(); }));
    // Only the frame is set and the still is left empty. The preview therefore works and Take is
    // enabled, but taking the photo fails.
    camera.frame = frame;
    QVERIFY(openCamera(s));
    QVERIFY(waitFor([&] { return s.ui.find(u"cameraTake"_qs)->isEnabled(); }));
    QVERIFY(s.tap(u"cameraTake"_qs));
    QVERIFY(waitFor([&] {
        QQuickItem *line = s.ui.find(u"cameraStatus"_qs);
        return line && line->property("text").toString() == u"The camera could not be used";
    }));
    QVERIFY(
        !s.ui.window()->findChild<QObject *>(u"pendingDialog"_qs)->property("visible").toBool());
    QVERIFY(s.tap(u"cameraCancel"_qs));
    QVERIFY(waitFor([&] { return camera.preview.isNull(); }));
}

// The .moc file is included after this because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QTEST_MAIN(TestComposerMedia)
#include "tst_composer_media.moc"
