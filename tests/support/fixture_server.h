#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <map>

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
    void enqueueJson(int status, const QByteArray &body)
    {
        enqueue({status, "application/json", body});
    }
    // An answer kept for the next request to exactly this target ("/path?query"); such answers
    // go before the general queue.
    void enqueueFor(const QByteArray &target, int status, const QByteArray &body)
    {
        m_answersByTarget[target].push_back({status, "application/json", body});
    }
    const QList<Request> &requests() const { return m_requests; }

    // While held, requests are recorded but not answered; release answers them in arrival order.
    void hold() { m_held = true; }
    void release();
    // Answers the request that has waited longest; the others stay held.
    void releaseFirst();
    // From now on every request arrives and its connection is cut without an answer, the held
    // ones first: answers lost on the way back.
    void dropAnswers();
    qsizetype waiting() const { return m_waiting.size(); }

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    std::deque<Answer> m_answers;
    std::map<QByteArray, std::deque<Answer>> m_answersByTarget;
    QList<Request> m_requests;
    bool m_held = false;
    bool m_dropping = false;
    QList<QPointer<QTcpSocket>> m_waiting;
};

} // namespace mivo::test
