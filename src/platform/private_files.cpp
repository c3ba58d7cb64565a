/*
 * Works out where the user's private files go and narrows folders and files to their owner. Paths
 * are derived anew at each call from the environment and the cache location, and nothing is
 * remembered. Asking for a folder also creates it, so even isScratch() may make the scratch
 * folder.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <unistd.h>

namespace mivo {

namespace {

constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString cacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// A link is refused even when it leads to a folder the user owns, as the other checks would follow
// it.
bool ownedFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid();
}

} // namespace

bool PrivateFiles::makePrivateFolder(const QString &folder)
{
    // mkpath also succeeds for a folder that already exists, so the owner is checked after it and
    // before permissions change.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !ownedFolder(folder))
        return false;
    return QFile::setPermissions(folder, ownerOnlyFolder);
}

void PrivateFiles::makePrivateFile(const QString &path)
{
    QFile::setPermissions(path, ownerOnlyFile);
}

QString PrivateFiles::scratchFolder()
{
    // The runtime folder is the user's own by definition (and emptied at logout); it is used
    // only when it really is.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && ownedFolder(runtime)) {
        const QString folder = QDir(runtime).filePath(QStringLiteral("mivo"));
        if (makePrivateFolder(folder))
            return QDir(folder).absolutePath();
    }
    const QString fallback = cacheRoot() + QStringLiteral("/scratch");
    return makePrivateFolder(fallback) ? QDir(fallback).absolutePath() : QString();
}

QString PrivateFiles::newScratchPath(const QString &prefix, const QString &suffix)
{
    const QString folder = scratchFolder();
    if (folder.isEmpty())
        return {};
    // The random part is 32 hex digits: "a-" and ".jpg" give "a-", the digits, then ".jpg".
    return QDir(folder).filePath(prefix + QUuid::createUuid().toString(QUuid::Id128) + suffix);
}

bool PrivateFiles::isScratch(const QString &path)
{
    const QString folder = scratchFolder();
    const QFileInfo file(path);
    // Only files directly in the folder count, not those in its subfolders.
    return !folder.isEmpty() && file.isFile() && !file.isSymLink() &&
           file.absoluteDir() == QDir(folder);
}

QString PrivateFiles::downloadsFolder()
{
    const QString folder = cacheRoot() + QStringLiteral("/files");
    makePrivateFolder(folder);
    return folder;
}

void PrivateFiles::removeDownloads()
{
    // The folder itself goes too; downloadsFolder() makes it again when next asked.
    QDir(cacheRoot() + QStringLiteral("/files")).removeRecursively();
}

} // namespace mivo
