// Feeds arbitrary bytes to the development server's decoding of a client's realtime text frame
// (ClientFrame), the step every frame from a connection goes through before anything acts on
// it. Besides crashes and sanitizer reports, a decoded frame must hold what its kind promises,
// and writing it back as JSON must decode to the same frame.
#include "realtime/client_frame.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
QByteArray encode(const ClientFrame &frame)
{
    QJsonObject object;
    switch (frame.kind) {
    case ClientFrame::Kind::Ping:
        object.insert(u"type"_s, u"ping"_s);
        break;
    case ClientFrame::Kind::Typing:
        object.insert(u"type"_s, u"typing"_s);
        object.insert(u"conversationId"_s, frame.conversationId);
        break;
    case ClientFrame::Kind::Read:
        object.insert(u"type"_s, u"read"_s);
        object.insert(u"conversationId"_s, frame.conversationId);
        object.insert(u"messageId"_s, frame.messageId);
        break;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto frame = ClientFrame::decode(bytes);
    if (!frame)
        return 0;
    switch (frame->kind) {
    case ClientFrame::Kind::Ping:
        if (!frame->conversationId.isEmpty() || !frame->messageId.isEmpty())
            std::abort();
        break;
    case ClientFrame::Kind::Typing:
        if (frame->conversationId.isEmpty() || !frame->messageId.isEmpty())
            std::abort();
        break;
    case ClientFrame::Kind::Read:
        if (frame->conversationId.isEmpty() || frame->messageId.isEmpty())
            std::abort();
        break;
    }
    // A "\ud800" escape decodes to a lone surrogate, which UTF-8 cannot carry back; no member
    // id looks like that, so such a frame goes no further than the membership check.
    if (!frame->conversationId.isValidUtf16() || !frame->messageId.isValidUtf16())
        return 0;
    const auto again = ClientFrame::decode(encode(*frame));
    if (!again || !(*again == *frame))
        std::abort();
    return 0;
}
