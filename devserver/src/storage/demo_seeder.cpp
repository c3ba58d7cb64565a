/*
 * Loads a JSON seed into the database in one transaction, together with a meta flag that makes
 * later calls return early. Users go in first, then bots, then conversations with their messages,
 * because bots name an owner and conversations name members by user id. The first entry that is
 * refused stops the run with a reason in *error, and seedIfNeeded() rolls back. The bot,
 * conversation and message repositories are built on the Database's own connection, so their
 * writes belong to that transaction.
 */
#include "storage/demo_seeder.h"

#include "security/password_hasher.h"
#include "security/secrets.h"
#include "storage/bot_repository.h"
#include "storage/conversation_repository.h"
#include "storage/database.h"
#include "storage/json_fields.h"
#include "storage/message_repository.h"
#include "storage/user_repository.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {
const QString SeededKey = u"demo_seeded"_s;
}

DemoSeeder::DemoSeeder(Database &database, UserRepository &users, const PasswordHasher &hasher)
    : m_database(database), m_users(users), m_hasher(hasher)
{
}

// The caller must pass a non-null error that starts out empty: failure paths write through it
// unchecked, and the fallback text below is set only when nothing is in it yet.
bool DemoSeeder::seedIfNeeded(const QString &seedFile, QString *error)
{
    // Tested before the file is opened, so an already seeded database needs no seed file, and
    // later changes to that file have no effect on it. Any non-empty value counts as seeded.
    if (!m_database.metaValue(SeededKey).isEmpty())
        return true;
    QFile file(seedFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read seed file %1: %2"_s.arg(seedFile, file.errorString());
        return false;
    }
    QSqlDatabase db = m_database.connection();
    if (!db.transaction()) {
        *error = u"cannot start the seed transaction"_s;
        return false;
    }
    // The flag is written only after apply() succeeds and inside the same transaction, so a
    // rollback removes data and flag together and the next start tries again.
    if (!apply(file.readAll(), error) || !m_database.setMetaValue(SeededKey, u"1"_s)) {
        db.rollback();
        if (error->isEmpty())
            *error = u"cannot record that the seed was applied"_s;
        return false;
    }
    return db.commit();
}

bool DemoSeeder::apply(const QByteArray &seed, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(seed, &parseError);
    if (!document.isObject()) {
        *error = u"seed file is not a JSON object: %1"_s.arg(parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    // A missing key, or one that is not an array, gives an empty array, so that section is skipped
    // without an error. The clock is read once, which gives all conversations and messages the
    // same base time.
    return addUsers(root.value(u"users"_s).toArray(), error) &&
           addBots(root.value(u"bots"_s).toArray(), error) &&
           addConversations(root.value(u"conversations"_s).toArray(),
                            QDateTime::currentMSecsSinceEpoch(), error);
}

bool DemoSeeder::addUsers(const QJsonArray &users, QString *error)
{
    for (const QJsonValue &value : users) {
        const QJsonObject entry = value.toObject();
        const auto countryCode = JsonFields::text(entry, u"countryCode"_s);
        const auto phone = JsonFields::text(entry, u"phone"_s);
        const auto password = JsonFields::text(entry, u"password"_s);
        const auto displayName = JsonFields::text(entry, u"displayName"_s);
        // An entry that is not a JSON object reads as an empty one and is refused here too, as are
        // null or non-string members.
        if (!countryCode || !phone || !password || !displayName) {
            *error = u"seed user needs countryCode, phone, password and displayName"_s;
            return false;
        }
        NewUser user{
            .id = entry.value(u"id"_s).toString(),
            .countryCode = *countryCode,
            .phone = *phone,
            .displayName = *displayName,
            .role = entry.value(u"role"_s).toString(u"member"_s),
            .passwordHash = m_hasher.hash(*password),
        };
        // Any result but Created, such as a clash with an existing account, ends the whole seeding
        // rather than skipping this user.
        if (m_users.create(user) != UserRepository::CreateResult::Created) {
            *error = u"cannot add seed user %1 %2"_s.arg(*countryCode, *phone);
            return false;
        }
    }
    return true;
}

bool DemoSeeder::addBots(const QJsonArray &bots, QString *error)
{
    BotRepository repository(m_database.connection());
    for (const QJsonValue &value : bots) {
        const QJsonObject entry = value.toObject();
        const auto owner = JsonFields::text(entry, u"owner"_s);
        const auto displayName = JsonFields::text(entry, u"displayName"_s);
        // The owner is looked up by user id and may come from this seed or already be in the
        // database. The order of the tests matters: *owner is read only once it is known to hold a
        // value.
        if (!owner || !displayName || !m_users.findById(*owner)) {
            *error = u"seed bot needs displayName and an existing owner"_s;
            return false;
        }
        const NewBot bot{
            .id = entry.value(u"id"_s).toString(),
            .ownerId = *owner,
            .displayName = *displayName,
            .token = Secrets::newToken(),
            .webhookSecret = Secrets::newToken(),
            .webhookUrl = JsonFields::text(entry, u"webhookUrl"_s),
        };
        if (repository.create(bot) != BotRepository::Result::Ok) {
            *error = u"cannot add seed bot %1"_s.arg(*displayName);
            return false;
        }
    }
    return true;
}

bool DemoSeeder::addConversations(const QJsonArray &conversations, qint64 now, QString *error)
{
    constexpr qint64 MinuteMs = 60 * 1000;
    ConversationRepository repository(m_database.connection());
    MessageRepository messages(m_database.connection());
    for (const QJsonValue &value : conversations) {
        const QJsonObject entry = value.toObject();
        QStringList members;
        for (const QJsonValue &member : entry.value(u"members"_s).toArray())
            members.append(member.toString());
        // The first listed message sets the conversation's start, so a history should be listed
        // oldest first. If it has minutesAgo 30, the conversation is created 31 minutes, or
        // 1,860,000 ms, before now; with no messages it is created one minute before now.
        const QJsonArray history = entry.value(u"messages"_s).toArray();
        // The conversation starts a little before its first message.
        const qint64 firstMinutesAgo =
            history.isEmpty() ? 0 : history.first().toObject().value(u"minutesAgo"_s).toInteger();
        const NewConversation conversation{
            .id = entry.value(u"id"_s).toString(),
            .type = entry.value(u"type"_s).toString(u"direct"_s),
            .name = JsonFields::text(entry, u"name"_s),
            .createdBy = members.value(0),
            .memberIds = members,
            .createdAt = now - (firstMinutesAgo + 1) * MinuteMs,
        };
        // With fewer than two members the repository is not called at all. This also covers an
        // empty list, for which createdBy above is just an empty string.
        const auto id = members.size() < 2 ? std::nullopt : repository.create(conversation);
        if (!id) {
            *error = u"cannot add seed conversation %1"_s.arg(conversation.id);
            return false;
        }
        for (const QJsonValue &line : history) {
            const QJsonObject m = line.toObject();
            // Tested for being a number rather than for its value, so 0 means edited right now,
            // while an absent member means never edited.
            const QJsonValue edited = m.value(u"editedMinutesAgo"_s);
            const NewMessage message{
                .id = {},
                .conversationId = *id,
                .senderId = m.value(u"from"_s).toString(),
                .content = m.value(u"content"_s).toString(),
                .contentType = m.value(u"contentType"_s).toString(u"text"_s),
                .mediaUrl = JsonFields::text(m, u"mediaUrl"_s),
                .mediaName = JsonFields::text(m, u"mediaName"_s),
                .mediaMime = JsonFields::text(m, u"mediaMime"_s),
                .createdAt = now - m.value(u"minutesAgo"_s).toInteger() * MinuteMs,
                .editedAt = edited.isDouble()
                                ? std::optional<qint64>(now - edited.toInteger() * MinuteMs)
                                : std::nullopt,
            };
            // Messages are inserted in file order, and that order decides between lines with the
            // same minutesAgo, since their createdAt is equal and paging then falls back to seq.
            if (!members.contains(message.senderId) || !messages.insert(message)) {
                *error = u"cannot add a seed message to %1"_s.arg(conversation.id);
                return false;
            }
        }
    }
    return true;
}
