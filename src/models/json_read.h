#pragma once

#include "decode_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cmath>
#include <optional>

namespace mivo::json {

// Reading rules shared by every record: a fallback key is consulted only when the preferred one
// is absent or null, and a value present with the wrong JSON type fails the whole decoding.

inline QJsonValue pick(const QJsonObject &object, QStringView key, QStringView fallback = {})
{
    QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (!fallback.isEmpty())
            value = object.value(fallback);
    }
    return value;
}

inline std::optional<QString> optionalText(const QJsonObject &object, QStringView key,
                                           QStringView fallback = {})
{
    const QJsonValue value = pick(object, key, fallback);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw DecodeError(QStringLiteral("\"%1\" is not text").arg(key));
    return value.toString();
}

inline QString requiredText(const QJsonObject &object, QStringView key, QStringView fallback = {})
{
    auto value = optionalText(object, key, fallback);
    if (!value)
        throw DecodeError(QStringLiteral("\"%1\" is missing").arg(key));
    return *value;
}

inline QString textOr(const QJsonObject &object, QStringView key, QStringView fallback,
                      const QString &absent)
{
    return optionalText(object, key, fallback).value_or(absent);
}

// A JSON number truncated towards zero; none when absent or null. Numbers too large for
// milliseconds since the epoch fail like a value of the wrong type.
inline std::optional<qint64> optionalInteger(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        throw DecodeError(QStringLiteral("\"%1\" is not a number").arg(key));
    const double number = std::trunc(value.toDouble());
    if (!(std::abs(number) < 9.0e18))
        throw DecodeError(QStringLiteral("\"%1\" is out of range").arg(key));
    return static_cast<qint64>(number);
}

// The number 1 or the literal true; everything else, the text "1" included, is false.
inline bool flag(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return (value.isBool() && value.toBool()) || (value.isDouble() && value.toDouble() == 1.0);
}

inline QJsonObject requiredObject(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        throw DecodeError(QStringLiteral("\"%1\" is not an object").arg(key));
    return value.toObject();
}

inline QJsonArray requiredArray(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        throw DecodeError(QStringLiteral("\"%1\" is not an array").arg(key));
    return value.toArray();
}

// An array whose every element is an object; one element of another type fails the whole list.
inline QList<QJsonObject> objectList(const QJsonObject &object, QStringView key)
{
    QList<QJsonObject> objects;
    for (const QJsonValue &entry : requiredArray(object, key)) {
        if (!entry.isObject())
            throw DecodeError(QStringLiteral("an element of \"%1\" is not an object").arg(key));
        objects.append(entry.toObject());
    }
    return objects;
}

} // namespace mivo::json
