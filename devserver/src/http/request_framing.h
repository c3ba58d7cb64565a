#pragma once

#include "http/request_policy.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Follows one connection's byte stream request by request (header block, then as many body
// bytes as Content-Length says) and has the policy judge every header block as soon as it is
// complete, so a keep-alive connection's later requests are judged too. After a WebSocket
// upgrade the stream is frames and is no longer followed.
class RequestFraming
{
public:
    explicit RequestFraming(const RequestPolicy &policy) : m_policy(policy) {}

    // The next bytes of the stream. Returns the refusal when they break a rule; once refused,
    // every later call returns the same refusal.
    std::optional<Refusal> feed(QByteArrayView bytes);
    bool upgraded() const { return m_state == State::Upgraded; }

private:
    enum class State
    {
        Head,
        Body,
        Upgraded,
        Refused
    };

    // Takes bytes into the header block; returns how many it used.
    qsizetype takeHead(QByteArrayView bytes);
    void judge(QByteArrayView block);

    const RequestPolicy &m_policy;
    State m_state = State::Head;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    std::optional<Refusal> m_refusal;
};
