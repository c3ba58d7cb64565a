#include "storage/schema.h"

using namespace Qt::StringLiterals;

namespace Schema {

const QList<QStringList> &migrations()
{
    static const QList<QStringList> all = {
        // 1: accounts and sessions, plus the tables that conversations, messages, uploads and
        // bots will fill.
        {
            uR"(CREATE TABLE meta (
                key TEXT PRIMARY KEY,
                value TEXT NOT NULL))"_s,

            // Bots are users with role 'bot', no phone or password, and an owner.
            uR"(CREATE TABLE users (
                id TEXT PRIMARY KEY,
                country_code TEXT,
                phone TEXT,
                display_name TEXT NOT NULL,
                avatar_url TEXT,
                role TEXT NOT NULL DEFAULT 'member',
                owner_id TEXT REFERENCES users(id) ON DELETE CASCADE,
                password_hash TEXT,
                disabled INTEGER NOT NULL DEFAULT 0,
                created_at INTEGER NOT NULL,
                UNIQUE (country_code, phone)))"_s,
            u"CREATE INDEX users_by_owner ON users(owner_id)"_s,

            // Only the SHA-256 of a bearer token is kept.
            uR"(CREATE TABLE sessions (
                token_hash TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                created_at INTEGER NOT NULL))"_s,
            u"CREATE INDEX sessions_by_user ON sessions(user_id)"_s,

            // direct_key is "<smaller user id>|<larger user id>" for direct chats, so one pair
            // of people never gets two direct conversations.
            uR"(CREATE TABLE conversations (
                id TEXT PRIMARY KEY,
                type TEXT NOT NULL CHECK (type IN ('direct', 'group')),
                name TEXT,
                avatar_url TEXT,
                direct_key TEXT UNIQUE,
                created_by TEXT REFERENCES users(id) ON DELETE SET NULL,
                created_at INTEGER NOT NULL))"_s,

            uR"(CREATE TABLE conversation_members (
                conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                role TEXT NOT NULL DEFAULT 'member',
                joined_at INTEGER NOT NULL,
                last_read_message_id TEXT,
                PRIMARY KEY (conversation_id, user_id)))"_s,
            u"CREATE INDEX members_by_user ON conversation_members(user_id)"_s,

            // seq gives messages a total order for paging with before/after ids; deleted
            // messages keep their row (deleted_at set) so paging stays stable.
            uR"(CREATE TABLE messages (
                seq INTEGER PRIMARY KEY AUTOINCREMENT,
                id TEXT NOT NULL UNIQUE,
                conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
                sender_id TEXT REFERENCES users(id) ON DELETE SET NULL,
                content TEXT NOT NULL DEFAULT '',
                content_type TEXT NOT NULL DEFAULT 'text',
                media_url TEXT,
                media_name TEXT,
                media_mime TEXT,
                created_at INTEGER NOT NULL,
                edited_at INTEGER,
                deleted_at INTEGER))"_s,
            u"CREATE INDEX messages_by_conversation ON messages(conversation_id, seq)"_s,

            // Uploaded bytes live in files under the data folder; this is their index.
            uR"(CREATE TABLE uploads (
                id TEXT PRIMARY KEY,
                owner_id TEXT REFERENCES users(id) ON DELETE SET NULL,
                file_name TEXT NOT NULL,
                mime TEXT NOT NULL,
                size INTEGER NOT NULL,
                stored_name TEXT NOT NULL,
                created_at INTEGER NOT NULL))"_s,

            // The bot's own account is its users row; the owner can read the token back, so
            // it is stored as issued.
            uR"(CREATE TABLE bots (
                user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                token TEXT NOT NULL UNIQUE,
                webhook_url TEXT,
                webhook_secret TEXT,
                created_at INTEGER NOT NULL))"_s,
        },
        // 2: bot tokens are looked up by digest (then compared in constant time), and message
        // pages are cut by (created_at, seq).
        {
            u"ALTER TABLE bots ADD COLUMN token_hash TEXT"_s,
            u"CREATE UNIQUE INDEX bots_by_token_hash ON bots(token_hash)"_s,
            u"CREATE INDEX messages_by_time ON messages(conversation_id, created_at, seq)"_s,
        },
        // 3: a session ends after a stretch without use. Sessions from before this step count
        // as used now: their age says nothing about when they were last used, and judging
        // them by it would sign everyone out on upgrade.
        {
            u"ALTER TABLE sessions ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0"_s,
            u"UPDATE sessions SET last_used_at = CAST(strftime('%s', 'now') AS INTEGER) * 1000"_s,
        },
    };
    return all;
}

} // namespace Schema
