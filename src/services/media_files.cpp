#include "media_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mivo {

MediaFiles::MediaFiles(QString cacheRoot) : m_root(std::move(cacheRoot)) {}

MediaFiles MediaFiles::standard()
{
    return MediaFiles(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                      + QStringLiteral("/files"));
}

QString MediaFiles::pathFor(const QUrl &url, const QString &fileName) const
{
    const QByteArray key =
        QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(32);
    return m_root + u'/' + QString::fromLatin1(key) + u'/' + safeFileName(fileName);
}

QString MediaFiles::safeFileName(const QString &fileName)
{
    QString name;
    name.reserve(fileName.size());
    for (const QChar c : fileName) {
        const bool unsafe = c.category() == QChar::Other_Control || c == u'/' || c == u'\\'
                         || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
                         || c == u'>' || c == u'|';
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
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::optional<QUrl> MediaFiles::linkToOpen(const QString &target)
{
    if (target.trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !mayOpenLink(url))
        return std::nullopt;
    return url;
}

bool MediaFiles::runsWhenOpened(const QString &fileName)
{
    static const QStringList programs = {
        u"desktop"_qs, u"sh"_qs,   u"bash"_qs, u"zsh"_qs,  u"csh"_qs,   u"run"_qs,    u"bin"_qs,
        u"appimage"_qs, u"exe"_qs, u"com"_qs,  u"bat"_qs,  u"cmd"_qs,   u"scr"_qs,    u"pif"_qs,
        u"msi"_qs,     u"vbs"_qs,  u"vbe"_qs,  u"js"_qs,   u"jse"_qs,   u"wsf"_qs,    u"ps1"_qs,
        u"lnk"_qs,     u"jar"_qs,  u"app"_qs,  u"command"_qs, u"tool"_qs, u"pkg"_qs,  u"dmg"_qs,
        u"deb"_qs,     u"rpm"_qs,  u"py"_qs,   u"pl"_qs,   u"rb"_qs,    u"reg"_qs,    u"hta"_qs,
        u"cpl"_qs,     u"workflow"_qs, u"terminal"_qs, u"webloc"_qs, u"url"_qs, u"inetloc"_qs,
    };
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return programs.contains(suffix);
}

} // namespace mivo
