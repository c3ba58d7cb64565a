/*
 * Runs one ServerProcess with an HttpClient aimed at it, and wraps the API calls that tests
 * repeat. start() has to succeed before the request helpers are used, because they dereference the
 * two pointers without a check; finish() copes with a missing server. Failed requests come back as
 * an empty string, object or array, so callers test the value and not a status.
 */
#include "server_fixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

bool ServerFixture::start(QString *error, const QList<std::pair<QString, QString>> &environment,
                          const QStringList &arguments)
{
    m_server = std::make_unique<ServerProcess>();
    // Environment values go in before the launch, since a server that is already running would not
    // see them.
    for (const auto &[name, value] : environment)
        m_server->setEnvironmentValue(name, value);
    m_server->setExtraArguments(arguments);
    if (!m_server->start(error))
        return false;
    // The base URL carries the server's port, so the client is built after the launch.
    m_http = std::make_unique<HttpClient>(m_server->url(QString()));
    return true;
}

bool ServerFixture::finish()
{
    m_http.reset();
    // The answer is taken before the reset destroys the process object. Without a server, as on a
    // second finish(), it is false.
    const bool clean = m_server && m_server->stop();
    m_server.reset();
    return clean;
}

QString ServerFixture::login(const QString &phone)
{
    return m_http->login(Demo::CountryCode, phone, Demo::Password);
}

QString ServerFixture::addStranger(const QString &phone, QString *userId)
{
    *userId = m_server->addUser(u"+1"_s, phone, Demo::Password, u"Stranger"_s);
    // An empty id ends the call before any login, so both the token and *userId are empty.
    if (userId->isEmpty())
        return {};
    return m_http->login(u"+1"_s, phone, Demo::Password);
}

QJsonObject ServerFixture::postText(const QString &token, const QString &conversationId,
                                    const QString &text)
{
    const HttpResult result =
        m_http->post(u"/api/conversations/%1/messages"_s.arg(conversationId),
                     {{u"content"_s, text}, {u"contentType"_s, u"text"_s}}, token);
    return result.status == 201 ? result.body.value(u"message"_s).toObject() : QJsonObject();
}

QJsonArray ServerFixture::conversations(const QString &token)
{
    const HttpResult result = m_http->get(u"/api/conversations"_s, token);
    return result.status == 200 ? result.body.value(u"conversations"_s).toArray() : QJsonArray();
}

QJsonArray ServerFixture::messages(const QString &token, const QString &conversationId,
                                   const QString &query)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the id is not
    // replaced.
    const HttpResult result =
        m_http->get(u"/api/conversations/%1/messages?%2"_s.arg(conversationId, query), token);
    return result.status == 200 ? result.body.value(u"messages"_s).toArray() : QJsonArray();
}

QString ServerFixture::uploadFile(const QString &token, const QByteArray &name)
{
    // This Content-Type replaces the JSON one that send() sets first.
    const HttpResult result =
        m_http->send("POST", u"/api/upload"_s, token, QByteArray("\x89PNG\r\n"),
                     {{"Content-Type", "image/png"}, {"X-File-Name", name}});
    return result.body.value(u"file"_s).toObject().value(u"url"_s).toString();
}

QString ServerFixture::createGroup(const QString &token, const QString &name,
                                   const QStringList &others)
{
    const HttpResult result = m_http->post(u"/api/conversations"_s,
                                           {{u"type"_s, u"group"_s},
                                            {u"name"_s, name},
                                            {u"memberIds"_s, QJsonArray::fromStringList(others)}},
                                           token);
    return result.status == 201
               ? result.body.value(u"conversation"_s).toObject().value(u"id"_s).toString()
               : QString();
}

QStringList valuesOf(const QJsonArray &objects, const QString &key)
{
    // Order and length match the input: a missing or non-string value becomes "", so
    // [{"id":"a"},{}] with key "id" gives ["a",""].
    QStringList values;
    for (const QJsonValue &object : objects)
        values.append(object.toObject().value(key).toString());
    return values;
}
