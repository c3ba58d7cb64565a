/*
 * Deletes an upload when its last reference is gone. release() extracts the id from the address,
 * asks isReferenced() whether a live message or an avatar still uses it, then removes the table
 * row and finally the file. The caller must have cleared its own reference first, or that
 * reference keeps the file.
 */
#include "storage/upload_reclaimer.h"

#include "storage/sql_support.h"
#include "storage/upload_repository.h"
#include "storage/upload_storage.h"

using namespace Qt::StringLiterals;

UploadReclaimer::UploadReclaimer(QSqlDatabase db, UploadRepository &uploads, UploadStorage &storage)
    : m_db(std::move(db)), m_uploads(uploads), m_storage(storage)
{
}

std::optional<QString> UploadReclaimer::uploadIdOf(const QString &mediaUrl)
{
    static const QString Prefix = u"/uploads/"_s;
    if (!mediaUrl.startsWith(Prefix))
        return std::nullopt;
    // For "/uploads/<id>/cat.png" the prefix is cut off and the part before the next slash is
    // taken, leaving the id alone.
    const QString id = mediaUrl.mid(Prefix.size()).section(u'/', 0, 0);
    // Ids are made like stored names: 32 hex digits, so they are safe inside a LIKE pattern.
    return UploadStorage::isStoredName(id) ? std::optional(id) : std::nullopt;
}

bool UploadReclaimer::isReferenced(const QString &uploadId) const
{
    const QString bare = u"/uploads/"_s + uploadId;
    QSqlQuery query(m_db);
    query.prepare(
        u"SELECT 1 FROM messages WHERE deleted_at IS NULL AND "
        u"(media_url = :bare OR media_url LIKE :named) "
        u"UNION ALL SELECT 1 FROM users WHERE avatar_url = :bare OR avatar_url LIKE :named "
        u"LIMIT 1"_s);
    query.bindValue(u":bare"_s, bare);
    query.bindValue(u":named"_s, QString(bare + u"/%"_s));
    // When in doubt, keep the file.
    return !SqlSupport::exec(query, "upload references") || query.next();
}

void UploadReclaimer::release(const QString &mediaUrl)
{
    const auto id = uploadIdOf(mediaUrl);
    if (!id || isReferenced(*id))
        return;
    // The record is read before its row is deleted because the stored name is needed afterwards.
    // If the delete fails, the file stays.
    const auto upload = m_uploads.find(*id);
    if (!upload || !m_uploads.remove(*id))
        return;
    m_storage.discard(upload->storedName);
}
