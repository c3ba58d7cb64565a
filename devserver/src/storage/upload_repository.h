#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

struct UploadRecord
{
    QString id; // random; also the stored file's name
    QString ownerId;
    QString fileName; // the name the uploader gave, kept as data only
    QString mime;
    qint64 size = 0;
    QString storedName; // file name inside the uploads folder, chosen by the server
    qint64 createdAt = 0;
};

// The uploads table: the index of the files in the uploads folder.
class UploadRepository
{
public:
    explicit UploadRepository(QSqlDatabase db);

    bool insert(const UploadRecord &upload);
    std::optional<UploadRecord> find(const QString &id) const;
    bool remove(const QString &id);

private:
    QSqlDatabase m_db;
};
