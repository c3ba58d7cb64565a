#pragma once

#include "demo_accounts.h"
#include "server_process.h"
#include "test_clients.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

// A freshly started server on its own data folder, for one test function: start() in init(),
// finish() in cleanup().
class ServerFixture
{
public:
    // `arguments` are server options such as {"--session-sweep", "50"}.
    bool start(QString *error, const QList<std::pair<QString, QString>> &environment = {},
               const QStringList &arguments = {});
    // Stops the server; true when it exited cleanly (no sanitizer report either).
    bool finish();

    HttpClient &http() { return *m_http; }
    ServerProcess &process() { return *m_server; }
    QString dataDir() const { return m_server->dataDir(); }
    QUrl wsUrl(const QString &token) const { return m_server->wsUrl(token); }

    // Signs a demo account in (by phone number) and returns its token.
    QString login(const QString &phone);
    // Adds a person who shares no conversation with anyone; returns their token.
    QString addStranger(const QString &phone, QString *userId);

    // Posts a text message and returns it ({} on failure).
    QJsonObject postText(const QString &token, const QString &conversationId, const QString &text);
    // The caller's conversation list, or [] on failure.
    QJsonArray conversations(const QString &token);
    // One page of a conversation's messages ("limit=..&before=.."), or [] on failure.
    QJsonArray messages(const QString &token, const QString &conversationId, const QString &query);
    // Uploads a small file and returns the address the server gave it ("" on failure).
    QString uploadFile(const QString &token, const QByteArray &name = "picture.png");
    // Creates a group of the caller and these users; returns its id.
    QString createGroup(const QString &token, const QString &name, const QStringList &others);

private:
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<HttpClient> m_http;
};

// A list of the values of `key` in an array of objects, e.g. the ids of some messages.
QStringList valuesOf(const QJsonArray &objects, const QString &key);
