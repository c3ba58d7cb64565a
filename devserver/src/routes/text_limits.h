#pragma once

#include <QString>

#include <optional>

// Longest texts the server stores from a request, in UTF-16 code units (what QString::size()
// counts). Nothing a client sends is stored without one of these or a tighter rule.
namespace TextLimits {

inline constexpr int DisplayName = 64;
inline constexpr int Url = 2048;
inline constexpr int MediaName = 255;
inline constexpr int Mime = 255;

// "mediaName must be at most 255 characters" when `value` is longer than `limit`.
inline std::optional<QString> tooLong(const QString &member, const std::optional<QString> &value,
                                      int limit)
{
    if (!value || value->size() <= limit)
        return std::nullopt;
    return QStringLiteral("%1 must be at most %2 characters").arg(member).arg(limit);
}

} // namespace TextLimits
