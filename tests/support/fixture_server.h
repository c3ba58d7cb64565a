#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

#include <deque>

namespace mivo::test {

// An HTTP server on loopback that answers each request with the next canned answer, exactly as
// given, and records every request as it arrived on the wire.
class FixtureServer : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body = "{}";
        QByteArray reason = "OK";
    };
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers; // in wire order
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    FixtureServer();

    QString baseUrl() const;
    // An address on loopback where nothing listens.
    static QString closedUrl();
    void enqueue(Answer answer) { m_answers.push_back(std::move(answer)); }
    void enqueueJson(int status, const QByteArray &body) { enqueue({status, "application/json", body}); }
    const QList<Request> &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    std::deque<Answer> m_answers;
    QList<Request> m_requests;
};

} // namespace mivo::test
