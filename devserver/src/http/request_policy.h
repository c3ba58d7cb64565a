#pragma once

#include "http/host_allow_list.h"
#include "http/request_head.h"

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

// How large a body may be announced; a larger one is refused before it is read.
struct BodyLimits
{
    qint64 json = 1024 * 1024;
    qint64 upload = 25 * 1024 * 1024; // POST /api/upload, whose body is the file
    QString uploadText = QStringLiteral("25 MB");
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

    explicit RequestPolicy(HostAllowList hosts = {}, BodyLimits limits = {})
        : m_hosts(std::move(hosts)), m_limits(std::move(limits))
    {
    }

    Verdict judge(const RequestHead &head) const;

    // The header block (request line to blank line) may not be longer than this.
    static constexpr qsizetype HeaderBlockLimit = 16 * 1024;
    static constexpr auto WebSocketPath = "/ws";
    static constexpr auto UploadPath = "/api/upload";

private:
    HostAllowList m_hosts;
    BodyLimits m_limits;
};
