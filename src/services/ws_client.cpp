#include "ws_client.h"

#include "api_errors.h"
#include "client_log.h"
#include "message_notice.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <array>

namespace mivo {

namespace {

struct TimerDeleteLater
{
    void operator()(QTimer *timer) const { timer->deleteLater(); }
};

class QtTimer final : public WsTimer
{
public:
    QtTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> fire)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeating);
        m_timer->setInterval(interval);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(fire));
        m_timer->start();
    }
    ~QtTimer() override
    {
        // The owner may let go of the timer from inside its own tick: silence it now and free
        // it once the tick has returned.
        m_timer->stop();
        QObject::disconnect(m_timer.get(), nullptr, nullptr, nullptr);
    }

private:
    std::unique_ptr<QTimer, TimerDeleteLater> m_timer;
};

class QtTimerSource final : public WsTimerSource
{
public:
    std::unique_ptr<WsTimer> start(std::chrono::milliseconds interval, bool repeating,
                                   std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(interval, repeating, std::move(fire));
    }
};

// A member that a callback needs: none when absent, null or of another JSON type, all of which
// drop the event.
std::optional<QString> text(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QJsonObject> object(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

template<class... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template<class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

void WsClient::DeleteLater::operator()(QObject *object) const
{
    // A socket may be released from inside one of its own signals; deleting it there would pull
    // it out from under the code that is emitting.
    object->deleteLater();
}

std::chrono::seconds WsClient::reconnectDelay(int attempts)
{
    static constexpr std::array<int, 6> delays = {1, 2, 4, 8, 16, 30};
    return std::chrono::seconds(delays[std::clamp(attempts, 0, int(delays.size()) - 1)]);
}

WsClient::WsClient(QString baseUrl, QString token, QObject *parent)
    : WsClient(std::move(baseUrl), std::move(token), std::make_shared<QtTimerSource>(), parent)
{
}

WsClient::WsClient(QString baseUrl, QString token, std::shared_ptr<WsTimerSource> timers,
                   QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_token(std::move(token)),
      m_timers(std::move(timers))
{
}

WsClient::~WsClient()
{
    m_stopped = true;
    cleanup();
}

void WsClient::connect()
{
    if (m_stopped)
        return;
    // Also cancels a pending attempt; a second connect() replaces the connection, never leaks it.
    cleanup();

    // The token is percent-encoded so a token cannot change the address.
    const QUrl url(m_baseUrl + QStringLiteral("/ws?token=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(m_token)));
    if (!url.isValid()) {
        scheduleReconnect();
        return;
    }

    m_channel.reset(new QWebSocket);
    QWebSocket *socket = m_channel.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &WsClient::onData);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, &WsClient::heardFromServer);
    QObject::connect(socket, &QWebSocket::pong, this, &WsClient::heardFromServer);
    // Qt 6.4 still calls the error signal error(), overloaded with the getter.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this] { onClose(std::nullopt); });
    QObject::connect(socket, &QWebSocket::disconnected, this,
                     [this, socket] { onClose(static_cast<int>(socket->closeCode())); });

    m_pingTimer = m_timers->start(PingInterval, true, [this] { ping(); });

    // Last, because a failure to start can be reported from inside open() itself, and that
    // report has already cleaned up and scheduled the next attempt.
    socket->open(url);
}

bool WsClient::isOpen() const
{
    return m_channel && m_channel->state() == QAbstractSocket::ConnectedState;
}

void WsClient::ping()
{
    if (!isOpen())
        return;
    send(OrderedJsonObject{{QStringLiteral("type"), QStringLiteral("ping")}});
    // A connection can die without a word (a sleeping laptop, a dropped route): the socket then
    // looks open for many minutes. Every conforming server answers a control ping at once.
    m_channel->ping();
    if (!m_pongDeadline) {
        m_pongDeadline = m_timers->start(PongTimeout, false, [this] {
            qCWarning(lcClient) << "realtime connection silent after a ping; reconnecting";
            onClose(std::nullopt);
        });
    }
}

void WsClient::stop()
{
    m_stopped = true;
    cleanup();
}

void WsClient::sendTyping(const QString &conversationId)
{
    send({{QStringLiteral("type"), QStringLiteral("typing")},
          {QStringLiteral("conversationId"), conversationId}});
}

void WsClient::sendRead(const QString &conversationId, const QString &messageId)
{
    send({{QStringLiteral("type"), QStringLiteral("read")},
          {QStringLiteral("conversationId"), conversationId},
          {QStringLiteral("messageId"), messageId}});
}

void WsClient::scheduleReconnect()
{
    if (m_stopped)
        return;
    cancelReconnect();
    const auto delay = reconnectDelay(m_reconnectAttempts);
    ++m_reconnectAttempts;
    m_reconnectTimer = m_timers->start(delay, false, [this] { connect(); });
    Q_EMIT reconnectScheduled(delay);
}

void WsClient::cancelReconnect()
{
    m_reconnectTimer.reset();
}

void WsClient::send(const OrderedJsonObject &frame)
{
    // Until the handshake is done there is nowhere to send to; frames are dropped, not queued.
    if (!isOpen())
        return;
    m_channel->sendTextMessage(QString::fromUtf8(frame.toJson()));
}

void WsClient::onData(const QString &frameText)
{
    heardFromServer();
    const QJsonDocument document = QJsonDocument::fromJson(frameText.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject event = document.object();
    const QString type = event.value(QLatin1String("type")).toString();

    // Every signal is emitted last: a receiver may stop or even delete this client.
    if (type == QLatin1String("connected")) {
        const QJsonValue id = event.value(QLatin1String("connectionId"));
        if (!id.isString() && !id.isNull() && !id.isUndefined())
            return;
        m_reconnectAttempts = 0;
        m_connectionId = id.isString() ? std::optional(id.toString()) : std::nullopt;
        Q_EMIT connected();
    } else if (type == QLatin1String("message")) {
        if (const auto message = object(event, u"message"))
            routeMessage(*message);
    } else if (type == QLatin1String("typing")) {
        const auto conversationId = text(event, u"conversationId");
        const auto userId = text(event, u"userId");
        if (conversationId && userId)
            Q_EMIT typingReceived(*conversationId, *userId);
    } else if (type == QLatin1String("presence")) {
        const auto userId = text(event, u"userId");
        const auto status = text(event, u"status");
        if (userId && status)
            Q_EMIT presenceReceived(*userId, *status);
    } else if (type == QLatin1String("read")) {
        const auto conversationId = text(event, u"conversationId");
        const auto userId = text(event, u"userId");
        const auto messageId = text(event, u"messageId");
        if (conversationId && userId && messageId)
            Q_EMIT readReceived(*conversationId, *userId, *messageId);
    } else if (type == QLatin1String("conversation_created")) {
        if (const auto conversation = object(event, u"conversation"))
            routeConversation(*conversation);
    } else if (type == QLatin1String("conversation_removed")) {
        if (const auto conversationId = text(event, u"conversationId"))
            Q_EMIT conversationRemoved(*conversationId);
    }
    // "pong" and anything unknown are ignored.
}

void WsClient::routeMessage(const QJsonObject &json)
{
    MessageNotice notice;
    try {
        notice = decodeMessageNotice(json);
    } catch (const DecodeError &error) {
        qCWarning(lcClient) << "message event dropped:" << error.what();
        return;
    }
    std::visit(Overloaded{
                   [this](const Message &message) { Q_EMIT messageReceived(message); },
                   [this](const MessageEdit &edit) {
                       Q_EMIT messageEdited(edit.id, edit.content, edit.editedAt);
                   },
                   [this](const MessageRemoval &removal) { Q_EMIT messageDeleted(removal.id); },
               },
               notice);
}

void WsClient::routeConversation(const QJsonObject &json)
{
    Conversation conversation;
    try {
        conversation = Conversation::fromJson(json);
    } catch (const DecodeError &error) {
        qCWarning(lcClient) << "conversation event dropped:" << error.what();
        return;
    }
    Q_EMIT conversationCreated(conversation);
}

void WsClient::onClose(std::optional<int> closeCode)
{
    cleanup();
    if (closeCode == KickedCloseCode) {
        m_stopped = true;
        Q_EMIT kicked();
        return;
    }
    scheduleReconnect();
    Q_EMIT connectionLost();
}

void WsClient::cleanup()
{
    m_pingTimer.reset();
    m_pongDeadline.reset();
    cancelReconnect();
    if (!m_channel)
        return;
    // Unsubscribe first: a socket that reported an error also reports its end, and one failure
    // must lead to one reconnection only.
    QObject::disconnect(m_channel.get(), nullptr, this, nullptr);
    if (m_channel->state() == QAbstractSocket::ConnectedState)
        m_channel->close();
    else
        m_channel->abort();
    m_channel.reset();
}

} // namespace mivo
