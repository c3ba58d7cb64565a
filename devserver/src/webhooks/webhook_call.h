#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// One signed POST to one webhook. The name is resolved first and every address it has is
// checked (WebhookAddressRules); the request then goes to the checked address itself, so a name
// that resolves differently a moment later (DNS rebinding) cannot send it elsewhere. The whole
// delivery, lookup included, has a hard deadline, and an answer body past a limit ends it:
// nothing a bot's endpoint does can keep it, or the server's memory, for long.
class WebhookCall : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Delivered,      // a 2xx answer
        Failed,         // no such host, refused, an error status
        Refused,        // the address is not allowed for webhooks
        TimedOut,       // the deadline passed
        AnswerTooLarge, // the answer body passed its limit
    };
    Q_ENUM(Outcome)

    struct Limits
    {
        std::chrono::milliseconds deadline{10'000};
        qint64 maxAnswerBytes = 64 * 1024;
    };
    using Done = std::function<void(QList<QHostAddress>)>;
    // Looks a name up; calls `done` (never after `context` is gone) with its addresses.
    using Resolver = std::function<void(const QString &host, QObject *context, Done done)>;

    struct Request
    {
        QUrl url;
        QByteArray signature;
        QByteArray body;
    };

    WebhookCall(QNetworkAccessManager &network, const Resolver &resolver, Request request,
                Limits limits, QObject *parent = nullptr);

    void start();

Q_SIGNALS:
    // Emitted once; the call deletes itself afterwards.
    void finished(WebhookCall::Outcome outcome);

private:
    void resolved(const QList<QHostAddress> &addresses);
    void post(const QHostAddress &address);
    void answerArrived();
    void end(Outcome outcome);

    QNetworkAccessManager &m_network;
    Resolver m_resolver;
    Request m_request;
    Limits m_limits;
    QTimer m_deadline;
    QPointer<QNetworkReply> m_reply;
    qint64 m_answerBytes = 0;
    bool m_ended = false;
};
