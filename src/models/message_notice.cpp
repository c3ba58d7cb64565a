/*
 * Sorts a pushed JSON object into a removal, an edit or a whole message, testing the marks in that
 * order.
 */
#include "message_notice.h"

#include "decode_error.h"
#include "json_read.h"

#include <QJsonValue>

namespace mivo {

namespace {

// Stricter than json::flag: the number 1 does not count.
bool marked(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    return value.isBool() && value.toBool();
}

QString noticeId(const QJsonObject &json)
{
    const QJsonValue id = json.value(u"id");
    if (!id.isString())
        throw DecodeError(QStringLiteral("a message notice without a text \"id\""));
    return id.toString();
}

} // namespace

MessageNotice decodeMessageNotice(const QJsonObject &json)
{
    if (marked(json, u"_deleted"))
        return MessageRemoval{noticeId(json)};
    if (marked(json, u"_updated")) {
        MessageEdit edit{noticeId(json), {}, 0};
        // Read directly because optionalText would accept null: here null throws, and only an
        // absent member gives empty text. A null "edited_at" still becomes 0.
        const QJsonValue content = json.value(u"content");
        if (!content.isUndefined() && !content.isString())
            throw DecodeError(QStringLiteral("\"content\" is not text"));
        edit.content = content.toString();
        edit.editedAt = json::optionalInteger(json, u"edited_at").value_or(0);
        return edit;
    }
    return Message::fromJson(json);
}

} // namespace mivo
