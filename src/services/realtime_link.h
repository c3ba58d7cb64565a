#pragma once

#include "ws_client.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace mivo {

// Where screens reach the realtime client the home screen holds right now. The home screen
// replaces its client on every (re)connection it makes; whoever sends through this link always
// uses the current one, and nothing is sent while there is none.
class RealtimeLink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void setClient(WsClient *client)
    {
        m_client = client;
        Q_EMIT clientChanged();
    }
    WsClient *client() const { return m_client; }

    void sendTyping(const QString &conversationId) const
    {
        if (m_client)
            m_client->sendTyping(conversationId);
    }
    void sendRead(const QString &conversationId, const QString &messageId) const
    {
        if (m_client)
            m_client->sendRead(conversationId, messageId);
    }
    std::optional<QString> connectionId() const
    {
        return m_client ? m_client->connectionId() : std::nullopt;
    }

Q_SIGNALS:
    void clientChanged();

private:
    QPointer<WsClient> m_client;
};

} // namespace mivo
