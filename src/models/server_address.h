#pragma once

#include <QString>

#include <optional>

namespace mivo {

// An address the server handed out (media, avatars) made absolute: as it is when it starts with
// "http", else joined to the REST base URL (trailing slashes dropped, server paths begin with
// "/"); none when there is no address.
inline std::optional<QString> absoluteServerAddress(const std::optional<QString> &address,
                                                    const QString &baseUrl)
{
    if (!address || address->isEmpty())
        return std::nullopt;
    if (address->startsWith(u"http"))
        return *address;
    QString base = baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + *address;
}

} // namespace mivo
