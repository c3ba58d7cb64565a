#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

// Small conversions shared by the repositories. Every query binds its values; nothing here
// builds SQL from input.
namespace SqlSupport {

inline std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

inline std::optional<qint64> optionalInteger(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

inline QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// Runs a prepared query; a failure is logged under `what` and answered with false.
bool exec(QSqlQuery &query, const char *what);

} // namespace SqlSupport
