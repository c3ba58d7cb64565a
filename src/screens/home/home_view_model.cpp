#include "home_view_model.h"

#include "api_errors.h"
#include "mivo_app.h"

#include <QGuiApplication>
#include <QJsonValue>
#include <QPointer>

#include <cmath>

namespace mivo {

namespace {

// Only the JSON literal true marks a notice; "true" or 1 do not.
bool marked(const QJsonObject &object, QStringView marker)
{
    const QJsonValue value = object.value(marker);
    return value.isBool() && value.toBool();
}

} // namespace

HomeViewModel::HomeViewModel(QObject *parent)
    : QObject(parent), m_app(*MivoApp::instance()), m_lastState(qGuiApp->applicationState())
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &HomeViewModel::handleApplicationState);
}

HomeViewModel::~HomeViewModel()
{
    dropClient();
}

void HomeViewModel::setSelectedTab(int tab)
{
    if (tab < 0 || tab >= tabCount || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
}

void HomeViewModel::start()
{
    if (m_started)
        return;
    m_started = true;
    loadAndConnect();
}

QCoro::Task<> HomeViewModel::loadAndConnect()
{
    QPointer self(this);
    co_await m_app.conversations().loadConversations();
    if (self)
        connectWebSocket();
}

void HomeViewModel::dropClient()
{
    if (!m_wsClient)
        return;
    m_wsClient->stop();
    m_wsClient.reset();
    m_app.realtime().setClient(nullptr);
}

void HomeViewModel::connectWebSocket()
{
    const std::optional<QString> token = m_app.auth().token();
    if (!token)
        return;
    dropClient();
    m_wsClient.reset(new WsClient(m_app.settings().wsUrl, *token));
    WsClient *client = m_wsClient.get();
    // With this object as the receiver, events that arrive after the screen closed are dropped.
    connect(client, &WsClient::messageReceived, this, &HomeViewModel::routeMessage);
    connect(client, &WsClient::typingReceived, this,
            [this](const QString &conversationId, const QString &userId) {
                m_app.chat().setTyping(conversationId, userId);
            });
    connect(client, &WsClient::presenceReceived, this,
            [this](const QString &userId, const QString &status) {
                m_app.presence().setStatus(userId, status);
            });
    connect(client, &WsClient::readReceived, this,
            [this](const QString &conversationId, const QString &userId, const QString &messageId) {
                m_app.chat().setReadReceipt(conversationId, userId, messageId);
            });
    connect(client, &WsClient::conversationCreated, this, [this](const QJsonObject &object) {
        try {
            m_app.conversations().addConversationFromJson(object);
        } catch (const DecodeError &) {
        }
    });
    connect(client, &WsClient::conversationRemoved, this, [this](const QString &conversationId) {
        m_app.conversations().removeConversation(conversationId);
    });
    connect(client, &WsClient::connected, this, &HomeViewModel::resynchronise);
    connect(client, &WsClient::kicked, this, &HomeViewModel::logout);
    m_app.realtime().setClient(client);
    client->connect();
}

void HomeViewModel::resynchronise()
{
    m_app.conversations().loadConversations();
    ChatState &chat = m_app.chat();
    if (chat.currentConversationId() && !chat.messages().isEmpty())
        chat.syncNewMessages();
}

void HomeViewModel::routeMessage(const QJsonObject &object)
{
    const QJsonValue id = object.value(u"id");
    if (marked(object, u"_deleted")) {
        if (id.isString())
            m_app.chat().removeMessage(id.toString());
        return;
    }
    if (marked(object, u"_updated")) {
        const QJsonValue content = object.value(u"content");
        const QJsonValue editedAt = object.value(u"edited_at");
        if (!id.isString() || !(content.isUndefined() || content.isString())
            || !(editedAt.isUndefined() || editedAt.isDouble()))
            return;
        const double edited = std::trunc(editedAt.toDouble(0));
        if (!(std::abs(edited) < 9.0e18))
            return;
        m_app.chat().updateMessage(id.toString(), content.toString(), qint64(edited));
        return;
    }
    Message message;
    try {
        message = Message::fromJson(object);
    } catch (const DecodeError &) {
        return;
    }
    m_app.chat().addMessage(message);
    m_app.conversations().updateFromMessage(message);
}

void HomeViewModel::handleApplicationState(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = std::exchange(m_lastState, state);
    if (state != Qt::ApplicationActive || previous == Qt::ApplicationActive || !m_started)
        return;
    connectWebSocket();
    m_app.conversations().loadConversations();
}

void HomeViewModel::logout()
{
    dropClient();
    m_app.auth().logout();
    m_app.chat().closeConversation();
    m_app.showLogin();
}

} // namespace mivo
