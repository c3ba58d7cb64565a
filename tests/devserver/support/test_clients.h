#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

#include <optional>

// Every wait below has a deadline; nothing sleeps for a fixed time.
constexpr int WaitTimeoutMs = 10000;

struct HttpResult
{
    int status = 0; // 0: no HTTP answer at all
    QJsonObject body;
    bool bodyIsObject = false;
    QByteArray raw;

    QList<std::pair<QByteArray, QByteArray>> headers;

    QString error() const { return body.value(QStringLiteral("error")).toString(); }
    // The first header of that name, compared without regard to case.
    QByteArray header(QByteArrayView name) const;
};

using RawHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Blocking REST calls through QNetworkAccessManager, for test code only.
class HttpClient
{
public:
    explicit HttpClient(QUrl base) : m_base(std::move(base)) {}

    // "Content-Type: application/json" is sent unless `headers` names another type.
    HttpResult send(const QByteArray &method, const QString &path, const QString &token = {},
                    const std::optional<QByteArray> &body = std::nullopt,
                    const RawHeaders &headers = {});
    HttpResult get(const QString &path, const QString &token = {});
    HttpResult post(const QString &path, const QJsonObject &body, const QString &token = {});
    HttpResult put(const QString &path, const QJsonObject &body, const QString &token);
    HttpResult del(const QString &path, const QString &token);

    // Signs in and returns the token, or an empty string.
    QString login(const QString &countryCode, const QString &phone, const QString &password);

private:
    QUrl m_base;
    QNetworkAccessManager m_network;
};

// Sends one request exactly as given (no URL normalisation) and returns the answer's status
// and body. `target` is the request target, e.g. "/api/users/%75-alice".
HttpResult rawHttpRequest(quint16 port, const QByteArray &method, const QByteArray &target,
                          const QString &token, const QByteArray &body);

// A WebSocket client that records every frame and how the connection ended.
class RecordingSocket : public QObject
{
    Q_OBJECT

public:
    explicit RecordingSocket(const QUrl &url);

    // Waits for the server's "connected" frame; returns its connectionId or an empty string.
    QString waitConnected();
    // Waits until a frame of this type arrives after `from` frames; returns it.
    std::optional<QJsonObject> waitForFrame(const QString &type, qsizetype from = 0);
    // The frames of this type received so far, after the first `from` frames.
    QList<QJsonObject> framesOfType(const QString &type, qsizetype from = 0) const;
    // A ping answered by a pong: every frame the server sent this socket before handling the
    // ping has arrived by then. Tests use it to show that a frame did NOT come.
    bool sync();
    bool waitClosed();

    void sendJson(const QJsonObject &object);
    void sendText(const QString &text);

    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return m_closed; }
    int closeCode() const { return m_closeCode; }
    const QList<QJsonObject> &frames() const { return m_frames; }

private:
    QWebSocket m_socket;
    QList<QJsonObject> m_frames;
    bool m_closed = false;
    int m_closeCode = -1;
};
