#pragma once

#include <QString>

#include <optional>

class UploadRepository;

// Which addresses may be stored as a picture or a file (avatars, media messages): only this
// server's own uploads, written the way it hands them out ("/uploads/<id>" or
// "/uploads/<id>/<name>"). Clients load these addresses as soon as they show them, so any other
// one would let a sender learn who opened a chat and from where, or make viewers read their own
// local files.
class UploadAddressRule
{
public:
    explicit UploadAddressRule(const UploadRepository &uploads) : m_uploads(uploads) {}

    // Why `url` may not be stored as `member` ("mediaUrl"), or nothing.
    std::optional<QString> problemWith(const QString &member, const QString &url) const;

    // The upload id when `url` has the shape of an address this server hands out: no scheme
    // or host, no query or fragment, no dot segments, a name part of URI-component characters.
    static std::optional<QString> uploadIdOf(const QString &url);

private:
    const UploadRepository &m_uploads;
};
