#pragma once

#include "message.h"

#include <QString>

namespace mivo::test {

// A message record for tests that never saw a server: an id in chat "c1", and only what the
// case names besides, so that a table row reads as the message it describes:
//   aMessage(u"b"_qs).from(u"u1"_qs).at(2).saying(u"hi"_qs)
class MessageBuilder
{
public:
    explicit MessageBuilder(const QString &id)
    {
        m_message.id = id;
        m_message.conversationId = QStringLiteral("c1");
    }

    MessageBuilder &in(const QString &conversationId)
    {
        m_message.conversationId = conversationId;
        return *this;
    }
    MessageBuilder &from(const QString &senderId)
    {
        m_message.senderId = senderId;
        return *this;
    }
    MessageBuilder &at(qint64 createdAt)
    {
        m_message.createdAt = createdAt;
        return *this;
    }
    MessageBuilder &saying(const QString &content)
    {
        m_message.content = content;
        return *this;
    }
    MessageBuilder &ofType(const QString &contentType)
    {
        m_message.contentType = contentType;
        return *this;
    }

    operator Message() const { return m_message; }

private:
    Message m_message;
};

inline MessageBuilder aMessage(const QString &id)
{
    return MessageBuilder(id);
}

} // namespace mivo::test
