#include "routes/upload_address_rule.h"

#include "storage/upload_repository.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<QString> UploadAddressRule::uploadIdOf(const QString &url)
{
    // The name part holds what encodeURIComponent leaves alone, and %XX escapes; that keeps
    // out "/", "?", "#", "\" and anything a client might fold into another path.
    static const QRegularExpression shape(
        uR"(^/uploads/([0-9a-f]{32})(?:/((?:[A-Za-z0-9\-_.!~*'()]|%[0-9A-Fa-f]{2})+))?$)"_s);
    const QRegularExpressionMatch match = shape.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(2);
    if (name == u"."_s || name == u".."_s)
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> UploadAddressRule::problemWith(const QString &member,
                                                      const QString &url) const
{
    const auto id = uploadIdOf(url);
    if (!id || !m_uploads.find(*id))
        return u"%1 must be the address of a file uploaded to this server (/uploads/...)"_s.arg(
            member);
    return std::nullopt;
}
