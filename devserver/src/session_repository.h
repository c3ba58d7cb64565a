#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// One signed-in device, or a bot: the account and the hash of the token it presents.
struct Session
{
    QString userId;
    QByteArray tokenHash;
    bool bot = false; // authenticated with a bot token (BotRepository), not a login session
};

class SessionRepository
{
public:
    explicit SessionRepository(QSqlDatabase db);

    // Issues a new bearer token for the user; returns an empty string on failure.
    QString create(const QString &userId);
    std::optional<Session> authenticate(const QString &token) const;
    bool revoke(const QByteArray &tokenHash);

private:
    QSqlDatabase m_db;
};
