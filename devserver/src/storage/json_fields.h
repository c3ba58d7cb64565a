#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// How JSON members are read from request bodies and seed files, and how absent values are
// written into answers.
namespace JsonFields {

// A text member. A null member reads like an absent one, so clients may send either for "not
// given"; both give std::nullopt. A member of any other JSON type gives std::nullopt as well
// and, when `wrongType` is given, sets *wrongType to true. *wrongType is never set back to
// false, so one flag can collect the answer for several members read in a row.
inline std::optional<QString> text(const QJsonObject &object, const QString &key,
                                   bool *wrongType = nullptr)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (wrongType && !value.isUndefined() && !value.isNull())
        *wrongType = true;
    return std::nullopt;
}

// Absent values are written as null, never left out, so every record always has all its keys.
inline QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Times are milliseconds since the epoch, which JSON carries as numbers.
inline QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(double(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace JsonFields
