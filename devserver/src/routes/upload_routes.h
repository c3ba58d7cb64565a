#pragma once

#include "routes/api_router.h"

class UploadRepository;
class UploadStorage;

// POST /api/upload takes the file as the raw request body, its type in "Content-Type" and its
// name, percent-encoded UTF-8, in "X-File-Name". GET /uploads/<id>/<name> serves it back
// without a token: the 128-bit random id is what keeps it private.
class UploadRoutes
{
public:
    static constexpr int MaxFileNameLength = 255; // characters

    UploadRoutes(UploadRepository &uploads, UploadStorage &storage);

    void registerOn(ApiRouter &router);

    // The address of a stored file: "/uploads/<id>/<name as a URI component>".
    static QString urlFor(const QString &id, const QString &fileName);
    // A valid "type/subtype" (parameters kept), or "application/octet-stream".
    static QString normalizedMime(const QByteArray &contentType);

private:
    ApiResponse upload(const ApiRequest &request);
    ApiResponse serve(const ApiRequest &request) const;

    UploadRepository &m_uploads;
    UploadStorage &m_storage;
};
