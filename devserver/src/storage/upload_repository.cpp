/*
 * Reads and writes rows of the uploads table and never touches the files themselves. Whoever
 * stores or discards a file has to keep the row in step with it.
 */
#include "storage/upload_repository.h"

#include "storage/sql_support.h"

using namespace Qt::StringLiterals;

UploadRepository::UploadRepository(QSqlDatabase db) : m_db(std::move(db)) {}

// All fields come from the caller, including id and creation time; nothing is generated or checked
// here. False means the row was not written.
bool UploadRepository::insert(const UploadRecord &upload)
{
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO uploads (id, owner_id, file_name, mime, size, stored_name, "
                  u"created_at) VALUES (:id, :owner, :name, :mime, :size, :stored, :at)"_s);
    query.bindValue(u":id"_s, upload.id);
    query.bindValue(u":owner"_s, upload.ownerId);
    query.bindValue(u":name"_s, upload.fileName);
    query.bindValue(u":mime"_s, upload.mime);
    query.bindValue(u":size"_s, upload.size);
    query.bindValue(u":stored"_s, upload.storedName);
    query.bindValue(u":at"_s, upload.createdAt);
    return SqlSupport::exec(query, "uploads");
}

std::optional<UploadRecord> UploadRepository::find(const QString &id) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT id, owner_id, file_name, mime, size, stored_name, created_at "
                  u"FROM uploads WHERE id = :id"_s);
    query.bindValue(u":id"_s, id);
    // A failed query and an unknown id both give nullopt, so callers cannot tell them apart; only
    // the failure is logged.
    if (!SqlSupport::exec(query, "uploads") || !query.next())
        return std::nullopt;
    return UploadRecord{
        .id = query.value(0).toString(),
        .ownerId = query.value(1).toString(),
        .fileName = query.value(2).toString(),
        .mime = query.value(3).toString(),
        .size = query.value(4).toLongLong(),
        .storedName = query.value(5).toString(),
        .createdAt = query.value(6).toLongLong(),
    };
}

// True means the DELETE ran, so removing an id that has no row also succeeds.
bool UploadRepository::remove(const QString &id)
{
    QSqlQuery query(m_db);
    query.prepare(u"DELETE FROM uploads WHERE id = :id"_s);
    query.bindValue(u":id"_s, id);
    return SqlSupport::exec(query, "uploads");
}
