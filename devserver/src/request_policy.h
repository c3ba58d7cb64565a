#pragma once

#include "host_allow_list.h"
#include "request_head.h"

#include <QByteArray>
#include <QString>

#include <optional>

// An answer given before Qt reads the request; the connection closes after it.
struct Refusal
{
    int status = 400;
    QString message;

    // The whole answer: status line, headers, {"error": message}.
    QByteArray toHttp() const;
};

// What the server accepts in a request's header block, judged before any of the body is read.
class RequestPolicy
{
public:
    struct Verdict
    {
        std::optional<Refusal> refusal;
        qint64 bodyLength = 0;
        bool webSocketUpgrade = false; // what follows is WebSocket frames, not HTTP
    };

    explicit RequestPolicy(HostAllowList hosts = {}) : m_hosts(std::move(hosts)) {}

    Verdict judge(const RequestHead &head) const;

    // The header block (request line to blank line) may not be longer than this.
    static constexpr qsizetype HeaderBlockLimit = 16 * 1024;
    static constexpr auto WebSocketPath = "/ws";

private:
    HostAllowList m_hosts;
};
