/*
 * Takes in uploaded files and serves them back, whole or in part. upload stores the bytes first
 * and then a record with name, type and owner; serve goes from the record to the bytes. Name and
 * type are normalised on the way in, because serve later puts them into response headers. rangeOf
 * decides which of three answers a download gets: the full file, one slice or a refusal.
 */
#include "routes/upload_routes.h"

#include "storage/upload_repository.h"
#include "storage/upload_storage.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;
using Status = ApiResponse::Status;
using Method = QHttpServerRequest::Method;
using Access = ApiRouter::Access;

namespace {

const QString FallbackMime = u"application/octet-stream"_s;

// The characters encodeURIComponent leaves alone.
const QByteArray UnreservedExtras = "-_.!~*'()";

// Decoding comes first, so that an escaped control character such as %0A is caught by the filter.
// The result can be empty, for which upload puts in "file".
QString decodedFileName(const QByteArray &header)
{
    QString name = QUrl::fromPercentEncoding(header);
    // Control characters have no business in a name that is shown to people.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return name.trimmed().left(UploadRoutes::MaxFileNameLength);
}

// What a "Range" header asks of a file: all of it (no header, or one this server does not
// serve, such as several ranges), one part, or nothing it holds.
struct RangeRequest
{
    // Whole is the default, so an empty RangeRequest means "send everything".
    enum class Kind
    {
        Whole,
        Part,
        Unsatisfiable
    } kind = Kind::Whole;
    // Offsets of the first and last byte, both inclusive; they carry meaning only for Part.
    qint64 first = 0;
    qint64 last = 0;
};

RangeRequest rangeOf(const QByteArray &header, qint64 size)
{
    static const QRegularExpression single(uR"(^bytes=(\d*)-(\d*)$)"_s);
    const QRegularExpressionMatch match = single.match(QString::fromLatin1(header.trimmed()));
    // "bytes=-" fits the pattern with both numbers missing, hence the second test.
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return {};
    bool fine = true;
    qint64 first = 0;
    // Stays in force for an open range: "bytes=500-" runs to the end of the file.
    qint64 last = size - 1;
    // For 1000 bytes, "-200" gives 800 to 999, and "-5000" is held at 0 and so covers the whole
    // file.
    if (match.captured(1).isEmpty()) {
        // "-n": the last n bytes.
        first = qMax<qint64>(0, size - match.captured(2).toLongLong(&fine));
    } else {
        first = match.captured(1).toLongLong(&fine);
        // The second number is parsed only if the first was fine, as it would otherwise overwrite
        // the failure. An end past the file is cut: "900-5000" of 1000 bytes gives 900 to 999.
        if (fine && !match.captured(2).isEmpty())
            last = qMin(last, match.captured(2).toLongLong(&fine));
    }
    // Digits too large for qint64 end up here and are treated as if there were no range.
    if (!fine)
        return {};
    // "bytes=-0" lands here too, because its first byte equals the size.
    if (first > last || first >= size)
        return {RangeRequest::Kind::Unsatisfiable};
    return {RangeRequest::Kind::Part, first, last};
}

} // namespace

UploadRoutes::UploadRoutes(UploadRepository &uploads, UploadStorage &storage)
    : m_uploads(uploads), m_storage(storage)
{
}

void UploadRoutes::registerOn(ApiRouter &router)
{
    router.add(Method::Post, u"/api/upload"_s, Access::SignedInOrBot, this, &UploadRoutes::upload,
               ApiRouter::Body::Raw);
    // serve never reads :name. The file is found by id alone, so both forms of the address, with
    // whatever name, lead to the same file.
    router.add(Method::Get, u"/uploads/:id/:name"_s, Access::Public, this, &UploadRoutes::serve);
    router.add(Method::Get, u"/uploads/:id"_s, Access::Public, this, &UploadRoutes::serve);
}

QString UploadRoutes::urlFor(const QString &id, const QString &fileName)
{
    // A slash in the name becomes %2F, so "a/b.png" stays one path segment, "a%2Fb.png". The
    // characters left alone are those UploadAddressRule accepts in a name.
    QString segment = QString::fromLatin1(QUrl::toPercentEncoding(fileName, UnreservedExtras));
    // "." and ".." would be folded away by clients that normalise paths.
    if (segment.isEmpty() || segment == u"."_s || segment == u".."_s)
        segment = u"file"_s;
    return u"/uploads/"_s + id + u'/' + segment;
}

QString UploadRoutes::normalizedMime(const QByteArray &contentType)
{
    static const QRegularExpression pattern(
        uR"(^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*(\s*;[ -~]*)?$)"_s);
    const QString text = QString::fromLatin1(contentType).trimmed();
    // Parameters may hold printable ASCII only, so a line break inside them sends the whole value
    // to the fallback.
    if (text.size() > 200 || !pattern.match(text).hasMatch())
        return FallbackMime;
    const qsizetype semicolon = text.indexOf(u';');
    if (semicolon < 0)
        return text.toLower();
    // Only type and subtype are lowercased, since parameter values can depend on case: "Text/Plain
    // ; charset=UTF-8" becomes "text/plain; charset=UTF-8".
    return text.left(semicolon).trimmed().toLower() + text.mid(semicolon);
}

ApiResponse UploadRoutes::upload(const ApiRequest &request)
{
    const QByteArray bytes = request.http.body();
    if (bytes.isEmpty())
        return ApiResponse::error(Status::BadRequest, u"The file is empty"_s);
    if (bytes.size() > m_storage.sizeLimit())
        return ApiResponse::error(Status::PayloadTooLarge,
                                  u"File too large (limit %1)"_s.arg(m_storage.sizeLimitText()));

    QString fileName = decodedFileName(ApiRouter::header(request.http, "X-File-Name"));
    if (fileName.isEmpty())
        fileName = u"file"_s;
    const auto storedName = m_storage.store(bytes);
    if (!storedName)
        return ApiResponse::error(Status::InternalServerError, u"Could not store the file"_s);

    // The name given by the storage doubles as the public id; lookups use id and reads use
    // storedName.
    const UploadRecord record{
        .id = *storedName,
        .ownerId = request.session.userId,
        .fileName = fileName,
        .mime = normalizedMime(ApiRouter::header(request.http, "Content-Type")),
        .size = bytes.size(),
        .storedName = *storedName,
        .createdAt = QDateTime::currentMSecsSinceEpoch(),
    };
    // Without a record nothing here could reach the stored bytes again, so they are discarded
    // before the error is returned.
    if (!m_uploads.insert(record)) {
        m_storage.discard(*storedName);
        return ApiResponse::error(Status::InternalServerError, u"Could not store the file"_s);
    }
    return ApiResponse::created({{u"file"_s, QJsonObject{
                                                 {u"url"_s, urlFor(record.id, fileName)},
                                                 {u"name"_s, fileName},
                                                 {u"mime"_s, record.mime},
                                                 {u"size"_s, double(record.size)},
                                             }}});
}

ApiResponse UploadRoutes::serve(const ApiRequest &request) const
{
    const auto record = m_uploads.find(request.param(u"id"_s));
    // A record whose bytes cannot be read gets the same answer as an unknown id.
    const auto bytes = record ? m_storage.read(record->storedName) : std::nullopt;
    if (!bytes)
        return ApiResponse::error(Status::NotFound, u"File not found"_s);
    const QByteArray encodedName = QUrl::toPercentEncoding(record->fileName, UnreservedExtras);
    QList<ApiResponse::Header> headers{
        {"X-Content-Type-Options", "nosniff"},
        // Whatever type the uploader claimed, the file never runs as a page of this origin.
        {"Content-Security-Policy", "default-src 'none'; sandbox"},
        {"Content-Disposition", "inline; filename*=UTF-8''" + encodedName},
        {"Cache-Control", "private, max-age=31536000, immutable"},
        // Media players fetch parts of a file to seek in it, and give up on a server that
        // cannot answer them.
        {"Accept-Ranges", "bytes"},
    };
    const QByteArray total = QByteArray::number(bytes->size());
    const RangeRequest range = rangeOf(ApiRouter::header(request.http, "Range"), bytes->size());
    if (range.kind == RangeRequest::Kind::Unsatisfiable) {
        // The refusal has no body but names the full size, so the client can ask again with a
        // range that fits.
        headers.append({"Content-Range", "bytes */" + total});
        ApiResponse refused = ApiResponse::bytes({}, record->mime.toLatin1(), headers);
        refused.status = Status::RequestRangeNotSatisfiable;
        return refused;
    }
    if (range.kind == RangeRequest::Kind::Whole)
        return ApiResponse::bytes(*bytes, record->mime.toLatin1(), headers);
    headers.append({"Content-Range", "bytes " + QByteArray::number(range.first) + '-' +
                                         QByteArray::number(range.last) + '/' + total});
    // The +1 is there because last is inclusive: 0 to 99 is 100 bytes, announced as "bytes
    // 0-99/1000" for a file of 1000.
    ApiResponse part = ApiResponse::bytes(bytes->mid(range.first, range.last - range.first + 1),
                                          record->mime.toLatin1(), headers);
    part.status = Status::PartialContent;
    return part;
}
