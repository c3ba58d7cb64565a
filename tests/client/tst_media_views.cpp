// What the picture, file and link views decide: the icon for a file, which link targets may
// reach the system, where fetched files go, and how the full-window picture fits and zooms.
#include "file_content_view_model.h"
#include "image_viewer_view_model.h"
#include "media_files.h"

#include <QTest>

using namespace mivo;

// Checks the decisions behind the media views by calling them directly, with no server and no
// window of its own. Five of the tests come in pairs: a slot ending in _data fills a table, and Qt
// Test runs the slot of the same name once per row. Columns are fetched by name and type, so
// renaming or retyping one means changing both slots. The last test has no table: it takes one
// viewer through a sequence in which each expectation depends on the calls before it.
class TestMediaViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconForFile_data();
    void iconForFile();
    void onlyWebAndMailLinksOpen_data();
    void onlyWebAndMailLinksOpen();
    void mailLinksKeepOnlySubjectAndBody_data();
    void mailLinksKeepOnlySubjectAndBody();
    void fetchedFilesStayInTheirFolder_data();
    void fetchedFilesStayInTheirFolder();
    void onlyViewableFilesAreOpened_data();
    void onlyViewableFilesAreOpened();
    void viewerFitsAndZoomsWithinBounds();
};

void TestMediaViews::iconForFile_data()
{
    // A blank mime or name means that half is unknown, so such a row proves that the other half is
    // enough alone.
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    // Extensions match in any case, and a missing type does not stop the name from deciding.
    QTest::newRow("PDF by name in capitals") << ""
                                             << "REPORT.PDF"
                                             << "picture_as_pdf";
    // The name has no extension here, so only the type can give this icon.
    QTest::newRow("pdf by type") << "application/pdf"
                                 << "x"
                                 << "picture_as_pdf";
    QTest::newRow("word by type") << "application/msword"
                                  << ""
                                  << "description";
    QTest::newRow("docx") << ""
                          << "a.docx"
                          << "description";
    QTest::newRow("csv") << ""
                         << "data.csv"
                         << "table_chart";
    QTest::newRow("excel type") << "application/vnd.ms-excel"
                                << ""
                                << "table_chart";
    QTest::newRow("pptx") << ""
                          << "deck.pptx"
                          << "slideshow";
    // text/html also starts with "text/", so the code icon has to be chosen before the general
    // text one; the other order would give "article".
    QTest::newRow("html type is code, not article") << "text/html"
                                                    << ""
                                                    << "code";
    QTest::newRow("htm name") << ""
                              << "page.htm"
                              << "code";
    QTest::newRow("plain text type") << "text/plain"
                                     << ""
                                     << "article";
    QTest::newRow("md name") << ""
                             << "notes.md"
                             << "article";
    // "tar" counts only when it comes from the type: this name falls through to the generic icon,
    // while application/x-tar in the next row is an archive.
    QTest::newRow("tar name alone is generic") << ""
                                               << "backup.tar"
                                               << "insert_drive_file";
    QTest::newRow("tar in the type is an archive") << "application/x-tar"
                                                   << ""
                                                   << "folder_zip";
    QTest::newRow("rar name") << ""
                              << "a.rar"
                              << "folder_zip";
    // Both halves say something here and they disagree; the type is asked first.
    QTest::newRow("type wins over name") << "application/pdf"
                                         << "a.zip"
                                         << "picture_as_pdf";
    QTest::newRow("nothing known") << ""
                                   << ""
                                   << "insert_drive_file";
}

void TestMediaViews::iconForFile()
{
    QFETCH(QString, mime);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QCOMPARE(FileContentViewModel::iconForFile(mime, name), icon);
}

void TestMediaViews::onlyWebAndMailLinksOpen_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://example.com/a?b=c" << true;
    QTest::newRow("http") << "http://example.com" << true;
    QTest::newRow("mailto") << "mailto:bob@example.com" << true;
    // Schemes are case-insensitive, so capitals must not get a web address refused.
    QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("custom handler") << "steam://run/1" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    // Without a scheme there is nothing to resolve the path against, so it is refused and not
    // completed into an address.
    QTest::newRow("relative path") << "docs/readme" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "   " << false;
    // An allowed scheme is not enough: a web address must also name a host.
    QTest::newRow("web scheme without host") << "https://" << false;
    QTest::newRow("not an address") << "http://exa mple.com" << false;
}

void TestMediaViews::onlyWebAndMailLinksOpen()
{
    QFETCH(QString, target);
    QFETCH(bool, opens);
    // Only whether there is a result is compared here; what the resulting address looks like is
    // the subject of the mail table.
    QCOMPARE(MediaFiles::linkToOpen(target).has_value(), opens);
}

void TestMediaViews::mailLinksKeepOnlySubjectAndBody_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("opened");
    QTest::newRow("plain") << "mailto:bob@example.com"
                           << "mailto:bob@example.com";
    // The escapes must survive. %26 is an ampersand inside the body; if it were decoded, the body
    // would end after "a" and a new parameter would begin.
    QTest::newRow("subject and body") << "mailto:bob@example.com?subject=Hi%20there&body=a%26b"
                                      << "mailto:bob@example.com?subject=Hi%20there&body=a%26b";
    // The recipient and subject stay while cc, bcc and attach are dropped, though the subject
    // comes last: the query is filtered, not cut off at the first unwanted parameter.
    QTest::newRow("hidden copies and attachment")
        << "mailto:bob@example.com?cc=eve@evil.example&bcc=eve@evil.example&attach=/etc/"
           "passwd&subject=Hi"
        << "mailto:bob@example.com?subject=Hi";
    QTest::newRow("fragment") << "mailto:bob@example.com#x"
                              << "mailto:bob@example.com";
    // The trimming is for mail addresses only; a web address keeps its query and fragment.
    QTest::newRow("web link untouched") << "https://example.com/a?b=c#d"
                                        << "https://example.com/a?b=c#d";
}

void TestMediaViews::mailLinksKeepOnlySubjectAndBody()
{
    QFETCH(QString, target);
    QFETCH(QString, opened);
    const std::optional<QUrl> url = MediaFiles::linkToOpen(target);
    // A failed QVERIFY leaves the function, so the empty optional is not dereferenced below.
    QVERIFY(url);
    // The default formatting would show %20 as a space, and the comparison with the escaped text
    // would fail.
    QCOMPARE(url->toString(QUrl::FullyEncoded), opened);
}

void TestMediaViews::fetchedFilesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "report.pdf"
                           << "report.pdf";
    // Slashes become underscores and leading dots go: "../../.bashrc" ends as "_.._.bashrc". Dots
    // further in stay, being plain characters once no separator is left.
    QTest::newRow("climbing out") << "../../.bashrc"
                                  << "_.._.bashrc";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "_etc_passwd";
    QTest::newRow("hidden") << ".profile"
                            << "profile";
    // Nothing remains once the leading dots are gone, so the fixed name "file" is used, as for an
    // empty name.
    QTest::newRow("dots only") << ".."
                               << "file";
    QTest::newRow("empty") << ""
                           << "file";
    QTest::newRow("control characters") << "a\nb\tc"
                                        << "a_b_c";
    // The colon and both backslashes are each replaced, on every platform, hence two underscores
    // after the C.
    QTest::newRow("windows separators") << "C:\\x\\y.txt"
                                        << "C__x_y.txt";
    QTest::newRow("unicode kept") << "見積書.pdf"
                                  << "見積書.pdf";
}

void TestMediaViews::fetchedFilesStayInTheirFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    const MediaFiles files(u"/cache/files"_qs);
    const QString path = files.pathFor(QUrl(u"http://h/uploads/1/x"_qs), name);
    // The closing slash matters: without it a sibling such as /cache/files2 would pass too.
    QVERIFY(path.startsWith(u"/cache/files/"));
    QCOMPARE(path.section(u'/', -1), stored);
    // /cache/files/folder/name has four slashes; a fifth would mean that the name had opened a
    // folder of its own.
    QCOMPARE(path.count(u'/'), 4); // root, one folder per address, the file
    // Another address never shares the folder.
    QVERIFY(files.pathFor(QUrl(u"http://h/uploads/2/x"_qs), name) != path);
}

void TestMediaViews::onlyViewableFilesAreOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opens");
    QTest::newRow("picture") << "photo.jpg" << true;
    QTest::newRow("document") << "report.pdf" << true;
    QTest::newRow("upper-case") << "SCAN.PDF" << true;
    QTest::newRow("sound") << "voice.m4a" << true;
    QTest::newRow("launcher") << "game.desktop" << false;
    QTest::newRow("script in capitals") << "INSTALL.SH" << false;
    QTest::newRow("windows program") << "setup.exe" << false;
    QTest::newRow("web page") << "invoice.html" << false;
    // Being a picture is not enough to be opened; formats that can carry scripts are refused like
    // the web page above.
    QTest::newRow("drawing that can hold scripts") << "logo.svg" << false;
    QTest::newRow("disk image") << "app.iso" << false;
    QTest::newRow("java web start") << "app.jnlp" << false;
    // The last extension decides, so the .jpg in the middle does not help.
    QTest::newRow("double extension") << "photo.jpg.sh" << false;
    // A name that tells nothing about its kind is refused, not tried.
    QTest::newRow("no extension") << "README" << false;
    QTest::newRow("hidden") << ".bashrc" << false;
}

void TestMediaViews::onlyViewableFilesAreOpened()
{
    QFETCH(QString, name);
    QFETCH(bool, opens);
    QCOMPARE(MediaFiles::opensInViewer(name), opens);
}

void TestMediaViews::viewerFitsAndZoomsWithinBounds()
{
    ImageViewerViewModel viewer;
    viewer.setViewportSize({800, 600});
    // 4000 x 3000 in an 800 x 600 window is scaled by 0.2 both ways, which fills it exactly.
    viewer.setNaturalSize({4000, 3000});
    QCOMPARE(viewer.displaySize(), QSizeF(800, 600)); // scaled down to the window
    // The factor multiplies the current zoom and the result is clamped: 1 x 10 stops at 4, and the
    // fitted 800 x 600 becomes 3200 x 2400.
    viewer.zoomBy(10);
    QCOMPARE(viewer.zoom(), 4.0);
    QCOMPARE(viewer.displaySize(), QSizeF(3200, 2400));
    // 4 x 0.01 would be 0.04; the lower bound holds it at 0.5.
    viewer.zoomBy(0.01);
    QCOMPARE(viewer.zoom(), 0.5);
    viewer.zoomBy(-1); // nonsense is ignored
    QCOMPARE(viewer.zoom(), 0.5);

    // A small picture keeps its own size; a new picture starts unzoomed.
    viewer.setNaturalSize({200, 100});
    // The zoom was 0.5 before the new size arrived. Had it been kept, the small picture would show
    // at 100 x 50.
    QCOMPARE(viewer.zoom(), 1.0);
    QCOMPARE(viewer.displaySize(), QSizeF(200, 100));
}

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestMediaViews)
#include "tst_media_views.moc"
