/*
 * Turns a file's address and name into a local path, and decides which links and file types may be
 * handed to the system. Callers get back a string, a cleaned URL or a yes or no, and do the
 * opening themselves. The root folder is the only state and matters only for paths; the link and
 * type checks depend on their argument alone.
 */
#include "media_files.h"

#include "private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

namespace mivo {

MediaFiles::MediaFiles(QString cacheRoot) : m_root(std::move(cacheRoot)) {}

MediaFiles MediaFiles::standard()
{
    return MediaFiles(PrivateFiles::downloadsFolder());
}

QString MediaFiles::pathFor(const QUrl &url, const QString &fileName) const
{
    // Half of the 64 hex digits, 128 bits, keeps the folder name short. The same encoded URL gives
    // the same folder, so a later call finds the earlier path again.
    const QByteArray key =
        QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(32);
    return m_root + u'/' + QString::fromLatin1(key) + u'/' + safeFileName(fileName);
}

// Replacement runs before the leading dots are stripped: "../a:b.txt" becomes ".._a_b.txt", then
// "_a_b.txt".
QString MediaFiles::safeFileName(const QString &fileName)
{
    QString name;
    name.reserve(fileName.size());
    for (const QChar c : fileName) {
        const bool unsafe = c.category() == QChar::Other_Control || c == u'/' || c == u'\\' ||
                            c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
                            c == u'>' || c == u'|';
        name.append(unsafe ? u'_' : c);
    }
    // No hidden files, no "." or "..", and nothing a file system refuses for its length.
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    name = name.trimmed().left(120);
    return name.isEmpty() ? QStringLiteral("file") : name;
}

bool MediaFiles::mayOpenLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A mailto URL has no host; its recipients are in the path, so that is what must be present.
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::optional<QUrl> MediaFiles::linkToOpen(const QString &target)
{
    if (target.trimmed().isEmpty())
        return std::nullopt;
    QUrl url(target.trimmed(), QUrl::StrictMode);
    // A target without a scheme can parse as a valid relative URL; mayOpenLink turns it down.
    if (!url.isValid() || !mayOpenLink(url))
        return std::nullopt;
    if (url.scheme().toLower() == u"mailto") {
        const QUrlQuery asked(url);
        QUrlQuery kept;
        // Values stay percent-encoded, so a %26 inside a body remains text and does not start
        // another item. A repeated key keeps its first value.
        for (const QString &key : {QStringLiteral("subject"), QStringLiteral("body")})
            if (asked.hasQueryItem(key))
                kept.addQueryItem(key, asked.queryItemValue(key, QUrl::FullyEncoded));
        url.setQuery(kept);
        url.setFragment(QString());
    }
    return url;
}

bool MediaFiles::opensInViewer(const QString &fileName)
{
    static const QStringList viewed = {
        // Documents and text.
        u"pdf"_qs,
        u"txt"_qs,
        u"md"_qs,
        u"csv"_qs,
        u"rtf"_qs,
        u"odt"_qs,
        u"ods"_qs,
        u"odp"_qs,
        u"odg"_qs,
        u"doc"_qs,
        u"docx"_qs,
        u"xls"_qs,
        u"xlsx"_qs,
        u"ppt"_qs,
        u"pptx"_qs,
        u"epub"_qs,
        u"log"_qs,
        // Pictures.
        u"png"_qs,
        u"jpg"_qs,
        u"jpeg"_qs,
        u"gif"_qs,
        u"webp"_qs,
        u"bmp"_qs,
        u"tif"_qs,
        u"tiff"_qs,
        u"heic"_qs,
        u"avif"_qs,
        // Sound and video.
        u"mp3"_qs,
        u"m4a"_qs,
        u"aac"_qs,
        u"ogg"_qs,
        u"oga"_qs,
        u"opus"_qs,
        u"wav"_qs,
        u"flac"_qs,
        u"mp4"_qs,
        u"m4v"_qs,
        u"mov"_qs,
        u"webm"_qs,
        u"mkv"_qs,
        u"avi"_qs,
        // Archives open in an archive viewer, never unpacked or run by opening them.
        u"zip"_qs,
    };
    // Only the part after the last dot counts: "report.pdf.exe" gives "exe" and is refused, as is
    // a name without a suffix.
    const QFileInfo file(fileName);
    return viewed.contains(file.suffix().toLower());
}

} // namespace mivo
