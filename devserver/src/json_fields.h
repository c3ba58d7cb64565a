#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Readers for request bodies: a member counts only when it has the expected JSON type.
namespace JsonFields {

inline std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace JsonFields
