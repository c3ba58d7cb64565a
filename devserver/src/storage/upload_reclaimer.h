#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

class UploadRepository;
class UploadStorage;

// Removes an uploaded file once nothing points at it any more, so deleting a message also
// deletes the picture or file it carried. Another message or an avatar may share the address,
// and then the file stays.
class UploadReclaimer
{
public:
    UploadReclaimer(QSqlDatabase db, UploadRepository &uploads, UploadStorage &storage);

    // Called after whatever held `mediaUrl` let go of it; addresses that are not one of our
    // uploads ("/uploads/<id>[/<name>]") are ignored.
    void release(const QString &mediaUrl);

    // The upload id in "/uploads/<id>" or "/uploads/<id>/<name>".
    static std::optional<QString> uploadIdOf(const QString &mediaUrl);

private:
    bool isReferenced(const QString &uploadId) const;

    QSqlDatabase m_db;
    UploadRepository &m_uploads;
    UploadStorage &m_storage;
};
