#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <optional>

// One signed-in device, or a bot: the account and the hash of the token it presents.
struct Session
{
    QString userId;
    QByteArray tokenHash;
    bool bot = false; // authenticated with a bot token (BotRepository), not a login session
};

// Login sessions. A session works until it is revoked, its account is disabled, or nobody has
// used it for IdleLifetime.
class SessionRepository
{
public:
    static constexpr std::chrono::days IdleLifetime{30};
    // A use is written down at most this often per session, so most requests only read.
    static constexpr std::chrono::minutes UseRecordInterval{1};

    enum class RevokeResult
    {
        Revoked,
        NotFound, // no such session: never issued, or already ended
        Failed
    };

    explicit SessionRepository(QSqlDatabase db);

    // Issues a new bearer token for the user; returns an empty string on failure.
    QString create(const QString &userId);
    // The session behind a token if it still works, which counts as a use of it.
    std::optional<Session> authenticate(const QString &token);
    // Whether the session still works, without counting as a use.
    bool isActive(const QByteArray &tokenHash) const;
    RevokeResult revoke(const QByteArray &tokenHash);
    // Ends every session of the account but `keep` (none kept when empty).
    bool revokeAllOf(const QString &userId, const QByteArray &keep = {});

private:
    struct ActiveSession
    {
        QString userId;
        qint64 lastUsedAt = 0;
    };

    std::optional<ActiveSession> findActive(const QByteArray &tokenHash, qint64 now) const;
    void recordUse(const QByteArray &tokenHash, qint64 now);

    QSqlDatabase m_db;
};
