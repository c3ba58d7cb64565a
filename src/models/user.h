#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mivo {

// The signed-in account as the server describes it.
struct User
{
    QString id;
    QString countryCode;
    QString phone;
    QString displayName;
    std::optional<QString> avatarUrl;
    QString role = QStringLiteral("member");
    std::optional<QString> ownerId;

    // Throws DecodeError when "id" is missing or a present value is not text.
    static User fromJson(const QJsonObject &json);
    // The seven members in their fixed order, camel case, absent values as null.
    QByteArray toJson() const;

    bool operator==(const User &) const = default;
};

struct LoginResult
{
    User user;
    QString token;
};

} // namespace mivo
