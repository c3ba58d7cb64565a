#pragma once

#include "message.h"

#include <QJsonObject>
#include <QString>

#include <variant>

namespace mivo {

// A message's text was changed by its sender.
struct MessageEdit
{
    QString id;
    QString content;
    qint64 editedAt = 0;

    bool operator==(const MessageEdit &) const = default;
};

// A message was deleted by its sender.
struct MessageRemoval
{
    QString id;

    bool operator==(const MessageRemoval &) const = default;
};

// What a pushed "message" event says: a new message, or a notice about one already sent.
using MessageNotice = std::variant<Message, MessageEdit, MessageRemoval>;

// Only a JSON true marks a notice ("_deleted" before "_updated"); anything else is a new message.
// A notice's id must be text; an edit's "content" is text or absent (empty) and its "edited_at"
// a number or absent (0). Throws DecodeError otherwise.
MessageNotice decodeMessageNotice(const QJsonObject &json);

} // namespace mivo
