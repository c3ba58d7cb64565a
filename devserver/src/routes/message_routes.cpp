/*
 * Handles paging, posting, editing and deleting of messages. Each handler first checks that the
 * caller is a member of the conversation, taken from the path or from the stored message. post
 * only validates and then hands the message to m_commits; once the outcome is known, announce does
 * the push, the webhook call and the reply. edit and remove write through m_messages themselves
 * and push after the write has succeeded, so a failed write reaches no member. All pushes leave
 * through pushToMembers.
 */
#include "routes/message_routes.h"

#include "realtime/realtime_hub.h"
#include "routes/conversation_routes.h"
#include "routes/text_limits.h"
#include "routes/upload_address_rule.h"
#include "storage/conversation_repository.h"
#include "storage/json_fields.h"
#include "storage/message_commits.h"
#include "storage/message_repository.h"
#include "storage/upload_reclaimer.h"
#include "webhooks/webhook_delivery.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;
using Status = ApiResponse::Status;
using Method = QHttpServerRequest::Method;
using Access = ApiRouter::Access;

namespace {

// The same answer for an unknown id and for a message in a conversation the caller is not in, so
// the two cannot be told apart from outside.
ApiResponse messageNotFound()
{
    return ApiResponse::error(Status::NotFound, u"Message not found"_s);
}

// The trim is only a test for blank text. The value comes back as it was sent, so "  hi " keeps
// its spaces.
std::optional<QString> validContent(const QJsonObject &body)
{
    const auto content = JsonFields::text(body, u"content"_s);
    if (!content || content->trimmed().isEmpty())
        return std::nullopt;
    return content;
}

} // namespace

// Keeps references only, so all seven collaborators must outlive this object.
MessageRoutes::MessageRoutes(ConversationRepository &conversations, MessageRepository &messages,
                             MessageCommits &commits, RealtimeHub &hub, WebhookDelivery &webhooks,
                             UploadReclaimer &uploads, const UploadAddressRule &uploadAddresses)
    : m_conversations(conversations), m_messages(messages), m_commits(commits), m_hub(hub),
      m_webhooks(webhooks), m_uploads(uploads), m_uploadAddresses(uploadAddresses)
{
}

// All four routes admit bots as well as people. Who may touch which message is decided in the
// handlers, by membership and authorship.
void MessageRoutes::registerOn(ApiRouter &router)
{
    router.add(Method::Get, u"/api/conversations/:id/messages"_s, Access::SignedInOrBot, this,
               &MessageRoutes::list);
    router.add(Method::Post, u"/api/conversations/:id/messages"_s, Access::SignedInOrBot, this,
               &MessageRoutes::post);
    router.add(Method::Put, u"/api/messages/:id"_s, Access::SignedInOrBot, this,
               &MessageRoutes::edit);
    router.add(Method::Delete, u"/api/messages/:id"_s, Access::SignedInOrBot, this,
               &MessageRoutes::remove);
}

ApiResponse MessageRoutes::list(const ApiRequest &request) const
{
    const QString conversationId = request.param(u"id"_s);
    if (!m_conversations.isMember(conversationId, request.session.userId))
        return ConversationRoutes::notFound();

    const QUrlQuery query = request.http.query();
    MessagePage page;
    bool numeric = false;
    // A missing, non-numeric or overflowing limit leaves numeric false and gives the default. A
    // number is clamped instead of refused: 0 becomes 1, 500 becomes 200.
    const int limit = query.queryItemValue(u"limit"_s).toInt(&numeric);
    page.limit = numeric ? std::clamp(limit, 1, MaxPageSize) : DefaultPageSize;

    // An anchor must be a message of this conversation; a deleted one still marks its place.
    const auto anchor = [&](const QString &key, std::optional<MessagePosition> *out) {
        // An absent key counts as success and leaves that end of the page open; a key that is
        // present has to resolve.
        if (!query.hasQueryItem(key))
            return true;
        *out = m_messages.position(query.queryItemValue(key, QUrl::FullyDecoded));
        // Without the conversation check, the id of a message elsewhere would be accepted here and
        // so confirm that it exists.
        return *out && (*out)->conversationId == conversationId;
    };
    if (!anchor(u"before"_s, &page.before) || !anchor(u"after"_s, &page.after))
        return ApiResponse::error(Status::BadRequest, u"Unknown message id"_s);

    QJsonArray messages;
    for (const MessageRecord &message : m_messages.page(conversationId, page))
        messages.append(toJson(message));
    return ApiResponse::ok({{u"messages"_s, messages}});
}

ApiResponse MessageRoutes::post(const ApiRequest &request)
{
    const QString conversationId = request.param(u"id"_s);
    if (!m_conversations.isMember(conversationId, request.session.userId))
        return ConversationRoutes::notFound();

    NewMessage message;
    message.conversationId = conversationId;
    // The sender comes from the session, so a body cannot post in another user's name.
    message.senderId = request.session.userId;
    // Only a missing contentType means text. A value of another JSON type, such as 5, becomes an
    // empty string in toString and has to pass the check below like any other name.
    const QJsonValue type = request.body.value(u"contentType"_s);
    message.contentType = type.isUndefined() ? u"text"_s : type.toString();
    if (!MessageRules::isKnownContentType(message.contentType))
        return ApiResponse::error(Status::BadRequest,
                                  u"contentType must be text, image, audio or file"_s);
    // Media messages may come without any content at all; their caption is then empty (a
    // null QString would reach the NOT NULL column as NULL).
    bool contentNotText = false;
    // value_or hides why there was no text, so the flag is what separates content of the wrong
    // type, which is refused, from content that was left out.
    message.content = JsonFields::text(request.body, u"content"_s, &contentNotText).value_or(u""_s);
    if (contentNotText)
        return ApiResponse::error(Status::BadRequest, u"content must be a text"_s);
    // Counts UTF-16 code units, so an emoji outside the basic plane counts as two. Exactly 20000
    // still passes.
    if (message.content.size() > MaxContentLength)
        return ApiResponse::error(Status::BadRequest, u"Message is too long"_s);
    bool mediaNotText = false;
    // The three reads share one flag that is looked at once, after the last. This relies on a
    // later good value not clearing what an earlier bad one set.
    message.mediaUrl = JsonFields::text(request.body, u"mediaUrl"_s, &mediaNotText);
    message.mediaName = JsonFields::text(request.body, u"mediaName"_s, &mediaNotText);
    message.mediaMime = JsonFields::text(request.body, u"mediaMime"_s, &mediaNotText);
    if (mediaNotText)
        return ApiResponse::error(Status::BadRequest,
                                  u"mediaUrl, mediaName and mediaMime must be texts"_s);
    // The first problem in list order is the one reported, so a request with several overlong
    // fields hears about one at a time.
    for (const auto &problem :
         {TextLimits::tooLong(u"mediaUrl"_s, message.mediaUrl, TextLimits::Url),
          TextLimits::tooLong(u"mediaName"_s, message.mediaName, TextLimits::MediaName),
          TextLimits::tooLong(u"mediaMime"_s, message.mediaMime, TextLimits::Mime)}) {
        if (problem)
            return ApiResponse::error(Status::BadRequest, *problem);
    }

    // Text needs something visible in content. For the other types mediaUrl is tested for presence
    // before the address rule, because that call dereferences it.
    if (message.contentType == u"text"_s) {
        if (message.content.trimmed().isEmpty())
            return ApiResponse::error(Status::BadRequest, u"Message text must not be empty"_s);
    } else if (!message.mediaUrl) {
        return ApiResponse::error(Status::BadRequest,
                                  u"A media message needs a mediaUrl (from /api/upload)"_s);
    } else if (const auto problem =
                   m_uploadAddresses.problemWith(u"mediaUrl"_s, *message.mediaUrl)) {
        return ApiResponse::error(Status::BadRequest, *problem);
    }

    // The lambda holds this, the moved message and a copy of the bot flag, and nothing that points
    // into request, since it may run after this handler has returned. It is mutable so that
    // message and reply can be moved onwards.
    return ApiResponse::deferred([this, message = std::move(message),
                                  fromBot = request.session.bot](ApiResponse::Reply reply) mutable {
        m_commits.add(std::move(message),
                      [this, reply = std::move(reply), fromBot](const auto &stored) {
                          // announce is evaluated before reply is called, so the push is handed to
                          // the hub before the poster gets an answer.
                          reply(announce(stored, fromBot));
                      });
    });
}

// Runs as the commit callback of post. An empty stored means the message was not saved: the poster
// gets an error, and neither members nor webhooks are told.
ApiResponse MessageRoutes::announce(const std::optional<MessageRecord> &stored, bool fromBot)
{
    if (!stored)
        return ApiResponse::error(Status::InternalServerError, u"Could not send the message"_s);
    // Built once, so the poster's answer and the pushed event carry the same object.
    const QJsonObject json = toJson(*stored);
    pushToMembers(stored->conversationId, json);
    m_webhooks.messagePosted(*stored, fromBot);
    return ApiResponse::created({{u"message"_s, json}});
}

ApiResponse MessageRoutes::edit(const ApiRequest &request)
{
    const auto message = m_messages.find(request.param(u"id"_s));
    // Membership counts even for the author: someone who has left the conversation gets "not
    // found" for their own old message.
    if (!message || !m_conversations.isMember(message->conversationId, request.session.userId))
        return messageNotFound();
    // Members may be told "forbidden", as they are allowed to see the message anyway.
    if (message->senderId != request.session.userId)
        return ApiResponse::error(Status::Forbidden, u"You can only edit your own messages"_s);
    if (message->contentType != u"text"_s)
        return ApiResponse::error(Status::BadRequest, u"Only text messages can be edited"_s);
    const auto content = validContent(request.body);
    if (!content)
        return ApiResponse::error(Status::BadRequest, u"Message text must not be empty"_s);
    if (content->size() > MaxContentLength)
        return ApiResponse::error(Status::BadRequest, u"Message is too long"_s);

    // Taken once, so the stored row and the pushed event agree on the time.
    const qint64 editedAt = QDateTime::currentMSecsSinceEpoch();
    if (!m_messages.edit(message->id, *content, editedAt))
        return ApiResponse::error(Status::InternalServerError, u"Could not edit the message"_s);
    // Sends just the changed fields, with _updated to set it apart from a new message.
    // Milliseconds since the epoch are far below 2^53, so the double holds them exactly.
    pushToMembers(message->conversationId, {{u"_updated"_s, true},
                                            {u"id"_s, message->id},
                                            {u"conversation_id"_s, message->conversationId},
                                            {u"content"_s, *content},
                                            {u"edited_at"_s, double(editedAt)}});
    return ApiResponse::ok({{u"ok"_s, true}});
}

ApiResponse MessageRoutes::remove(const ApiRequest &request)
{
    const auto message = m_messages.find(request.param(u"id"_s));
    if (!message || !m_conversations.isMember(message->conversationId, request.session.userId))
        return messageNotFound();
    if (message->senderId != request.session.userId)
        return ApiResponse::error(Status::Forbidden, u"You can only delete your own messages"_s);
    if (!m_messages.markDeleted(message->id, QDateTime::currentMSecsSinceEpoch()))
        return ApiResponse::error(Status::InternalServerError, u"Could not delete the message"_s);
    // Comes after the deletion is stored. In the other order a failed delete could leave a message
    // in place whose file had already been given up.
    if (message->mediaUrl)
        m_uploads.release(*message->mediaUrl);
    // Carries the ids and the _deleted mark but none of the removed content.
    pushToMembers(message->conversationId, {{u"_deleted"_s, true},
                                            {u"id"_s, message->id},
                                            {u"conversation_id"_s, message->conversationId}});
    return ApiResponse::ok({{u"ok"_s, true}});
}

void MessageRoutes::pushToMembers(const QString &conversationId, const QJsonObject &message)
{
    // Members are looked up at the time of the push, so the list reflects the conversation as it
    // is now, not as it was when the request came in.
    m_hub.sendToUsers(m_conversations.memberIds(conversationId),
                      {{u"type"_s, u"message"_s}, {u"message"_s, message}});
}
