// Pictures and files in the open chat, against the development server: a picture is shown
// fitted and opens the full-window view; a file is fetched into the cache and handed to the
// system; a program is never handed over, only its folder.
#include "tst_chat_screen_session.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace mivo;
using namespace mivo::test;

namespace {

// Bob uploads a file and sends it into the chat as a message of `contentType`.
Message bobSends(ChatSession &s, const QString &conversationId, const QString &path,
                 const QString &name, const QString &mime, const QString &contentType)
{
    const UploadResult stored = run(s.bob->api.uploadFileFromPath(path, name, mime));
    ApiClient::MediaAttachment media{stored.url, stored.name, stored.mime};
    return run(s.bob->api.sendMessage(conversationId, QString(), contentType, media));
}

} // namespace

class TestMediaScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void pictureIsFittedAndOpensTheViewer();
    void fileIsFetchedAndHandedToTheSystem();
    void onlyWebLinksInMessagesReachTheSystem();

private:
    QTemporaryDir m_files;
};

void TestMediaScreen::pictureIsFittedAndOpensTheViewer()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    QImage wide(1200, 600, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const QString path = m_files.filePath(u"wide.png"_qs);
    QVERIFY(wide.save(path));
    const Message picture =
        bobSends(s, chat->id, path, u"wide.png"_qs, u"image/png"_qs, u"image"_qs);
    QVERIFY(s.open(chat));

    QQuickItem *shown = nullptr;
    QVERIFY(waitFor([&] {
        shown = s.part(picture.id, u"imagePicture"_qs);
        return shown && shown->isVisible();
    }));
    // Decoded at most 240 wide, the aspect kept, not at the photo's 1200 x 600.
    QCOMPARE(shown->width(), 240.0);
    QCOMPARE(shown->height(), 120.0);

    s.ui.click(shown);
    QQuickItem *viewer = nullptr;
    QVERIFY(waitFor([&] {
        viewer = s.ui.find(u"viewerPicture"_qs);
        return viewer && viewer->property("status").toInt() == 1; // Image.Ready
    }));
    // Full resolution here, scaled down to the window.
    QVERIFY(viewer->width() > 240 && viewer->width() <= s.ui.window()->width());
    QTest::keyClick(s.ui.window(), Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !s.ui.find(u"viewerPicture"_qs); }));
}

void TestMediaScreen::fileIsFetchedAndHandedToTheSystem()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    const QString notes = m_files.filePath(u"notes.txt"_qs);
    const QString script = m_files.filePath(u"setup.sh"_qs);
    for (const QString &path : {notes, script}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("contents of " + path.toUtf8());
    }
    const Message text =
        bobSends(s, chat->id, notes, u"notes.txt"_qs, u"text/plain"_qs, u"file"_qs);
    const Message program =
        bobSends(s, chat->id, script, u"setup.sh"_qs, u"application/x-sh"_qs, u"file"_qs);
    QVERIFY(s.open(chat));
    QList<QUrl> &opened = s.ui.platform().urlOpener->opened;

    QVERIFY(s.part(text.id, u"fileName"_qs));
    QCOMPARE(s.part(text.id, u"fileName"_qs)->property("text").toString(), u"notes.txt"_qs);
    QCOMPARE(s.part(text.id, u"fileIcon"_qs)->property("name").toString(), u"article"_qs);
    s.ui.click(s.part(text.id, u"fileContent"_qs));
    QVERIFY(waitFor([&] { return opened.size() == 1; }));
    QFile fetched(opened.first().toLocalFile());
    QVERIFY(opened.first().isLocalFile());
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), "contents of " + notes.toUtf8());

    // A script would run rather than open: its folder is shown instead.
    s.ui.click(s.part(program.id, u"fileContent"_qs));
    QVERIFY(waitFor([&] { return opened.size() == 2; }));
    const QFileInfo shownFolder(opened.last().toLocalFile());
    QVERIFY(shownFolder.isDir());
    QVERIFY(QFileInfo::exists(shownFolder.filePath() + u"/setup.sh"));
}

void TestMediaScreen::onlyWebLinksInMessagesReachTheSystem()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    const QStringList targets = {u"javascript:alert(document.cookie)"_qs, u"file:///etc/passwd"_qs,
                                 u"steam://run/1"_qs, u"https://example.com/ok"_qs};
    QList<Message> sent;
    for (const QString &target : targets)
        sent << s.bob->say(chat->id, u"[open this link please](" + target + u")");
    QVERIFY(s.open(chat));
    QList<QUrl> &opened = s.ui.platform().urlOpener->opened;

    // Each message is the link alone, so its first words are where the link would be.
    for (const Message &message : std::as_const(sent)) {
        QQuickItem *markdown = nullptr;
        QVERIFY(waitFor([&] { return (markdown = s.part(message.id, u"messageMarkdown"_qs)); }));
        s.ui.click(markdown, QPointF(12, markdown->height() / 2));
    }
    QVERIFY(waitFor([&] { return !opened.isEmpty(); }));
    QTest::qWait(200);
    QCOMPARE(opened, QList<QUrl>{QUrl(u"https://example.com/ok"_qs)});
}

QTEST_MAIN(TestMediaScreen)
#include "tst_media_screen.moc"
