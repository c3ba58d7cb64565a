#pragma once

#include "storage/user_record.h"

#include <QSqlDatabase>

#include <optional>

struct NewUser
{
    QString id; // empty: a random identifier is chosen
    QString countryCode;
    QString phone;
    QString displayName;
    QString role = QStringLiteral("member");
    QString passwordHash; // PasswordHasher's encoded form
};

struct ProfileChange
{
    std::optional<QString> displayName;
    bool changeAvatar = false;
    std::optional<QString> avatarUrl; // with changeAvatar: nullopt clears the avatar
};

class UserRepository
{
public:
    enum class CreateResult
    {
        Created,
        AlreadyExists,
        Failed
    };

    explicit UserRepository(QSqlDatabase db);

    std::optional<UserRecord> findById(const QString &id) const;
    std::optional<UserRecord> findByPhone(const QString &countryCode, const QString &phone) const;
    QString passwordHash(const QString &userId) const;
    // Every account, bots included: people first, then by name.
    QList<UserRecord> listAll() const;
    // The members of a conversation, in the order they joined.
    QList<UserRecord> membersOf(const QString &conversationId) const;

    CreateResult create(const NewUser &user, UserRecord *created = nullptr);
    bool updateProfile(const QString &userId, const ProfileChange &change);
    bool setPasswordHash(const QString &userId, const QString &passwordHash);
    bool setDisabled(const QString &userId, bool disabled);

private:
    QList<UserRecord> find(const QString &fromWhereOrder,
                           const QList<std::pair<QString, QString>> &bindings,
                           int limit = -1) const;
    std::optional<UserRecord> findOne(const QString &where,
                                      const QList<std::pair<QString, QString>> &bindings) const;

    QSqlDatabase m_db;
};
