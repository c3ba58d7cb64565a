#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// One text frame a client sends over its realtime connection, decoded:
//   {"type":"ping"}
//   {"type":"typing","conversationId":"..."}
//   {"type":"read","conversationId":"...","messageId":"..."}
// Members beyond these are ignored. Anything else (not JSON, not an object, an unknown type, a
// missing, empty or mistyped member) decodes to nothing: the server ignores such a frame
// without an answer and keeps the connection open. Whether the sender may speak about that
// conversation is not judged here.
struct ClientFrame
{
    enum class Kind
    {
        Ping,
        Typing,
        Read,
    };

    Kind kind = Kind::Ping;
    QString conversationId; // typing and read
    QString messageId;      // read

    static std::optional<ClientFrame> decode(QByteArrayView utf8);

    bool operator==(const ClientFrame &) const = default;
};
