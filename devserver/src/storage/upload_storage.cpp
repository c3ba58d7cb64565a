/*
 * Keeps uploaded bytes as files in one folder. store() picks a random name and returns it, and
 * read() and discard() accept only names of that shape before building a path. The size limit is
 * merely held for callers; store() does not compare against it.
 */
#include "storage/upload_storage.h"

#include "logging.h"
#include "security/private_files.h"
#include "security/secrets.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 MiB = 1024 * 1024;
}

UploadStorage::UploadStorage(QString folder, qint64 sizeLimit)
    : m_folder(std::move(folder)), m_sizeLimit(sizeLimit)
{
}

UploadStorage UploadStorage::nextToDatabase(const QString &databaseFile)
{
    qint64 limit = DefaultSizeLimit;
    bool ok = false;
    const qint64 configured = qEnvironmentVariable(SizeLimitEnvironmentVariable).toLongLong(&ok);
    // An unset, non-numeric, zero or negative setting leaves the default in force.
    if (ok && configured > 0)
        limit = configured;
    return UploadStorage(QFileInfo(databaseFile).absoluteDir().filePath(u"uploads"_s), limit);
}

QString UploadStorage::sizeLimitText() const
{
    // A limit of 26,214,400 divides evenly and reads "25 MB", while 1,500,000 reads "1500000
    // bytes".
    if (m_sizeLimit % MiB == 0)
        return u"%1 MB"_s.arg(m_sizeLimit / MiB);
    return u"%1 bytes"_s.arg(m_sizeLimit);
}

bool UploadStorage::isStoredName(const QString &name)
{
    if (name.size() != 32)
        return false;
    // Only lower-case digits pass, which also rules out slashes and dots, so an accepted name
    // cannot lead out of the folder.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

QString UploadStorage::pathOf(const QString &storedName) const
{
    return m_folder + u'/' + storedName;
}

std::optional<QString> UploadStorage::store(const QByteArray &bytes)
{
    if (!QDir().mkpath(m_folder) || !PrivateFiles::restrictFolder(m_folder)) {
        qCWarning(lcDevServer) << "cannot create the uploads folder" << m_folder;
        return std::nullopt;
    }
    const QString name = Secrets::newIdentifier();
    // QSaveFile writes to a temporary file and renames it on commit(). Returning early on an error
    // drops the temporary file, so a partial upload never appears under the final name.
    QSaveFile file(pathOf(name));
    // Set on the temporary file, so the file is never readable by others under its name.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcDevServer) << "cannot store an upload:" << file.errorString();
        return std::nullopt;
    }
    return name;
}

std::optional<QByteArray> UploadStorage::read(const QString &storedName) const
{
    if (!isStoredName(storedName))
        return std::nullopt;
    QFile file(pathOf(storedName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void UploadStorage::discard(const QString &storedName)
{
    if (isStoredName(storedName))
        QFile::remove(pathOf(storedName));
}
