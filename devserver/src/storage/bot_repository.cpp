/*
 * Stores each bot as two linked rows, a users row with role 'bot' for the account and a bots row
 * for its token and webhook, and answers the queries that manage, sign in and notify bots.
 * create() and update() refuse a token whose digest another bot holds, and authenticate() finds
 * the row by that same digest. find() and listOwnedBy() share select(), which joins both rows into
 * a BotRecord.
 */
#include "storage/bot_repository.h"

#include "security/secrets.h"
#include "storage/sql_support.h"

#include <QDateTime>

using namespace Qt::StringLiterals;
using SqlSupport::nullable;
using SqlSupport::optionalText;

namespace {

bool run(QSqlQuery &query)
{
    return SqlSupport::exec(query, "bots");
}

QString digest(const QString &token)
{
    return QString::fromLatin1(Secrets::tokenHash(token));
}

} // namespace

BotRepository::BotRepository(QSqlDatabase db) : m_db(std::move(db)) {}

bool BotRepository::tokenInUse(const QString &token, const QString &exceptBotId) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT user_id FROM bots WHERE token_hash = :hash"_s);
    query.bindValue(u":hash"_s, digest(token));
    if (!run(query))
        return true; // when in doubt, refuse
    // A bot may keep its own token: update() passes its id as the exception, while create() passes
    // an empty one so that a match with another bot counts.
    return query.next() && query.value(0).toString() != exceptBotId;
}

BotRepository::Result BotRepository::create(const NewBot &bot, BotRecord *created)
{
    if (tokenInUse(bot.token, QString()))
        return Result::TokenTaken;
    const QString id = bot.id.isEmpty() ? Secrets::newIdentifier() : bot.id;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    // The account row goes in first because the bots row refers to it through user_id.
    QSqlQuery user(m_db);
    user.prepare(u"INSERT INTO users (id, display_name, role, owner_id, created_at) "
                 u"VALUES (:id, :name, 'bot', :owner, :now)"_s);
    user.bindValue(u":id"_s, id);
    user.bindValue(u":name"_s, bot.displayName);
    user.bindValue(u":owner"_s, bot.ownerId);
    user.bindValue(u":now"_s, now);
    if (!run(user))
        return Result::Failed;

    QSqlQuery row(m_db);
    row.prepare(u"INSERT INTO bots (user_id, token, token_hash, webhook_url, webhook_secret, "
                u"created_at) VALUES (:id, :token, :hash, :url, :secret, :now)"_s);
    row.bindValue(u":id"_s, id);
    row.bindValue(u":token"_s, bot.token);
    row.bindValue(u":hash"_s, digest(bot.token));
    row.bindValue(u":url"_s, nullable(bot.webhookUrl));
    row.bindValue(u":secret"_s, bot.webhookSecret);
    row.bindValue(u":now"_s, now);
    if (!run(row)) {
        remove(id); // no half-made bot account stays behind
        return Result::Failed;
    }
    if (created) {
        // Reads the bot back so the caller gets the stored values, including the chosen id and
        // creation time.
        const auto stored = find(id);
        if (!stored)
            return Result::Failed;
        *created = *stored;
    }
    return Result::Ok;
}

// `where` becomes part of the SQL as it stands, so it must be fixed text containing the
// placeholder `bindName`; outside values go through `bindValue`. A failed query gives an empty
// list, the same as no match.
QList<BotRecord> BotRepository::select(const QString &where, const QString &bindName,
                                       const QString &bindValue) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT u.id, u.owner_id, u.display_name, u.avatar_url, b.token, "
                  u"b.webhook_url, b.webhook_secret, u.disabled, b.created_at "
                  u"FROM bots b JOIN users u ON u.id = b.user_id "_s +
                  where);
    query.bindValue(bindName, bindValue);
    QList<BotRecord> bots;
    if (!run(query))
        return bots;
    while (query.next()) {
        // Columns are read by position, so these indexes must follow the order of the SELECT list.
        bots.append(BotRecord{
            .id = query.value(0).toString(),
            .ownerId = query.value(1).toString(),
            .displayName = query.value(2).toString(),
            .avatarUrl = optionalText(query.value(3)),
            .token = query.value(4).toString(),
            .webhookUrl = optionalText(query.value(5)),
            .webhookSecret = query.value(6).toString(),
            .disabled = query.value(7).toBool(),
            .createdAt = query.value(8).toLongLong(),
        });
    }
    return bots;
}

std::optional<BotRecord> BotRepository::find(const QString &botId) const
{
    const auto bots = select(u"WHERE u.id = :id"_s, u":id"_s, botId);
    return bots.isEmpty() ? std::nullopt : std::optional<BotRecord>(bots.first());
}

QList<BotRecord> BotRepository::listOwnedBy(const QString &ownerId) const
{
    // The rowid settles the order of bots created in the same millisecond.
    return select(u"WHERE u.owner_id = :owner ORDER BY b.created_at, u.rowid"_s, u":owner"_s,
                  ownerId);
}

bool BotRepository::nameTaken(const QString &ownerId, const QString &displayName) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT 1 FROM users "
                  u"WHERE owner_id = :owner AND role = 'bot' AND display_name = :name"_s);
    query.bindValue(u":owner"_s, ownerId);
    query.bindValue(u":name"_s, displayName);
    // A failed query counts as taken, so an error blocks the name instead of letting a duplicate
    // through.
    return !run(query) || query.next();
}

BotRepository::Result BotRepository::update(const QString &botId, const BotChange &change)
{
    // Checked first because an UPDATE that matches no row still succeeds and would be reported as
    // Ok.
    if (!find(botId))
        return Result::NotFound;
    if (change.token && tokenInUse(*change.token, botId))
        return Result::TokenTaken;

    QStringList assignments;
    // The token and its digest must change together: authenticate() finds the row by one and then
    // compares the other.
    if (change.token)
        assignments << u"token = :token"_s << u"token_hash = :hash"_s;
    if (change.webhookSecret)
        assignments << u"webhook_secret = :secret"_s;
    if (change.changeWebhookUrl)
        assignments << u"webhook_url = :url"_s;
    // With nothing to set, the UPDATE would have an empty SET list, which is a syntax error.
    if (assignments.isEmpty())
        return Result::Ok;

    QSqlQuery query(m_db);
    query.prepare(u"UPDATE bots SET "_s + assignments.join(u", "_s) + u" WHERE user_id = :id"_s);
    // Values are bound under the same conditions that added their placeholders. A new token and
    // URL give SET token = :token, token_hash = :hash, webhook_url = :url, and :secret is then not
    // bound.
    if (change.token) {
        query.bindValue(u":token"_s, *change.token);
        query.bindValue(u":hash"_s, digest(*change.token));
    }
    if (change.webhookSecret)
        query.bindValue(u":secret"_s, *change.webhookSecret);
    if (change.changeWebhookUrl)
        query.bindValue(u":url"_s, nullable(change.webhookUrl));
    query.bindValue(u":id"_s, botId);
    return run(query) ? Result::Ok : Result::Failed;
}

bool BotRepository::remove(const QString &botId)
{
    QSqlQuery query(m_db);
    // The role condition keeps this from deleting a person's account when given its id. True means
    // the statement ran, even if no row matched.
    query.prepare(u"DELETE FROM users WHERE id = :id AND role = 'bot'"_s);
    query.bindValue(u":id"_s, botId);
    return run(query);
}

std::optional<Session> BotRepository::authenticate(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    const QByteArray hash = Secrets::tokenHash(token);
    QSqlQuery query(m_db);
    query.prepare(u"SELECT b.user_id, b.token FROM bots b JOIN users u ON u.id = b.user_id "
                  u"WHERE b.token_hash = :hash AND u.disabled = 0"_s);
    query.bindValue(u":hash"_s, QString::fromLatin1(hash));
    if (!run(query) || !query.next())
        return std::nullopt;
    if (!Secrets::constantTimeEquals(query.value(1).toString().toUtf8(), token.toUtf8()))
        return std::nullopt;
    return Session{query.value(0).toString(), hash, true};
}

QList<WebhookTarget> BotRepository::webhookTargets(const QString &conversationId) const
{
    QSqlQuery query(m_db);
    // Picks the conversation's enabled bots that have a webhook; a NULL or empty URL means there
    // is nowhere to deliver.
    query.prepare(u"SELECT b.user_id, b.webhook_url, b.webhook_secret FROM conversation_members m "
                  u"JOIN bots b ON b.user_id = m.user_id JOIN users u ON u.id = b.user_id "
                  u"WHERE m.conversation_id = :conversation AND u.disabled = 0 "
                  u"AND b.webhook_url IS NOT NULL AND b.webhook_url <> ''"_s);
    query.bindValue(u":conversation"_s, conversationId);
    QList<WebhookTarget> targets;
    if (!run(query))
        return targets;
    while (query.next()) {
        targets.append({query.value(0).toString(), QUrl(query.value(1).toString()),
                        query.value(2).toString().toUtf8()});
    }
    return targets;
}
