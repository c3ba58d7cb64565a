#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

struct UserRecord
{
    QString id;
    QString countryCode;
    QString phone;
    QString displayName;
    std::optional<QString> avatarUrl;
    QString role;
    std::optional<QString> ownerId;
    bool disabled = false;
};

// The account as the client sees it: the seven keys of its user record, absent values as null.
QJsonObject toJson(const UserRecord &user);
