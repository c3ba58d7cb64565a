#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <optional>

// The uploads folder inside the data folder. Files are stored under names this class makes
// up (32 hex digits); nothing a client sends ever becomes part of a path.
class UploadStorage
{
public:
    static constexpr qint64 DefaultSizeLimit = 25 * 1024 * 1024;
    // Hidden setting for tests: the size limit in bytes.
    static constexpr const char *SizeLimitEnvironmentVariable = "MIVO_DEVSERVER_UPLOAD_LIMIT";

    UploadStorage(QString folder, qint64 sizeLimit);
    // The "uploads" folder next to the database file, with the limit from the environment.
    static UploadStorage nextToDatabase(const QString &databaseFile);

    qint64 sizeLimit() const { return m_sizeLimit; }
    // "25 MB", or a byte count for limits that are not whole megabytes.
    QString sizeLimitText() const;

    // Writes the bytes under a new random name; returns that name.
    std::optional<QString> store(const QByteArray &bytes);
    std::optional<QByteArray> read(const QString &storedName) const;
    void discard(const QString &storedName);

    static bool isStoredName(const QString &name);

private:
    QString pathOf(const QString &storedName) const;

    QString m_folder;
    qint64 m_sizeLimit;
};
