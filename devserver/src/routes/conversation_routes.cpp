/*
 * Lets people and bots read and leave their conversations, and lets people start new ones. A
 * creation request is validated completely, including every listed user, before it goes on to the
 * direct or the group path. Both paths ask the per-account creation limit before storing a
 * conversation and record it there only after it was stored. They finish in announce, which reads
 * the conversation back, pushes it to the users concerned and introduces the members' presence to
 * each other. The creation counts live in this object, so its requests share them.
 */
#include "routes/conversation_routes.h"

#include "realtime/presence_notifier.h"
#include "realtime/realtime_hub.h"
#include "storage/conversation_repository.h"
#include "storage/json_fields.h"
#include "storage/user_repository.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using Status = ApiResponse::Status;
using Method = QHttpServerRequest::Method;
using Access = ApiRouter::Access;

namespace {
constexpr int MaxGroupNameLength = 100;
} // namespace

ApiResponse ConversationRoutes::notFound()
{
    return ApiResponse::error(Status::NotFound, u"Conversation not found"_s);
}

ConversationRoutes::ConversationRoutes(ConversationRepository &conversations, UserRepository &users,
                                       RealtimeHub &hub, PresenceNotifier &presence)
    : m_conversations(conversations), m_users(users), m_hub(hub), m_presence(presence)
{
}

// Bots may list, read and leave conversations, but starting one is reserved for signed-in people.
void ConversationRoutes::registerOn(ApiRouter &router)
{
    router.add(Method::Get, u"/api/conversations"_s, Access::SignedInOrBot, this,
               &ConversationRoutes::list);
    router.add(Method::Post, u"/api/conversations"_s, Access::SignedIn, this,
               &ConversationRoutes::create);
    router.add(Method::Get, u"/api/conversations/:id"_s, Access::SignedInOrBot, this,
               &ConversationRoutes::detail);
    router.add(Method::Delete, u"/api/conversations/:id/members/:userId"_s, Access::SignedInOrBot,
               this, &ConversationRoutes::leave);
}

ApiResponse ConversationRoutes::list(const ApiRequest &request) const
{
    QJsonArray list;
    for (const ConversationRecord &conversation : m_conversations.listFor(request.session.userId))
        list.append(toJson(conversation));
    return ApiResponse::ok({{u"conversations"_s, list}});
}

ApiResponse ConversationRoutes::detail(const ApiRequest &request) const
{
    const QString id = request.param(u"id"_s);
    const auto conversation = m_conversations.find(id);
    if (!conversation || !m_conversations.isMember(id, request.session.userId))
        return notFound();
    // A bot may use this route too, so the member entries are built for the kind of reader that is
    // asking.
    const auto reader = request.session.bot ? DirectoryReader::Bot : DirectoryReader::Person;
    QJsonArray members;
    for (const UserRecord &member : m_users.membersOf(id))
        members.append(toDirectoryJson(member, reader));
    return ApiResponse::ok({{u"conversation"_s, toJson(*conversation)}, {u"members"_s, members}});
}

ApiResponse ConversationRoutes::create(const ApiRequest &request)
{
    const QString callerId = request.session.userId;
    const QJsonValue typeValue = request.body.value(u"type"_s);
    // Only an absent type defaults to direct. A null or a number turns into an empty text through
    // toString and is refused just below.
    const QString type = typeValue.isUndefined() ? u"direct"_s : typeValue.toString();
    if (type != u"direct"_s && type != u"group"_s)
        return ApiResponse::error(Status::BadRequest, u"type must be \"direct\" or \"group\""_s);

    const QJsonValue idsValue = request.body.value(u"memberIds"_s);
    // A group may omit memberIds and start with the caller alone; toArray then yields an empty
    // list and the loop does not run. An explicit null is not undefined, so it is refused for
    // groups as well.
    if (!idsValue.isArray() && !(type == u"group"_s && idsValue.isUndefined()))
        return ApiResponse::error(Status::BadRequest, u"memberIds must be a list of user ids"_s);
    // Ends up without the caller and without duplicates. If "a" calls with ["a", "b", "b"], the
    // list becomes ["b"], which still passes as a direct chat with one other user.
    QStringList otherIds;
    for (const QJsonValue &value : idsValue.toArray()) {
        if (!value.isString())
            return ApiResponse::error(Status::BadRequest,
                                      u"memberIds must be a list of user ids"_s);
        // The caller is always a member; listing them too changes nothing.
        if (value.toString() != callerId && !otherIds.contains(value.toString()))
            otherIds.append(value.toString());
    }
    // Everyone is checked before anything is written, so one unsuitable id refuses the whole
    // request. This also runs before an existing direct chat is looked up, so a chat with a
    // disabled user cannot be reopened this way.
    for (const QString &id : std::as_const(otherIds)) {
        const auto user = m_users.findById(id);
        if (!user)
            return ApiResponse::error(Status::NotFound, u"User not found"_s);
        if (user->disabled)
            return ApiResponse::error(Status::BadRequest, u"User is disabled"_s);
        // A bot posts to its webhook whatever reaches it, so only its owner decides where it
        // listens.
        if (user->role == u"bot"_s && user->ownerId != callerId)
            return ApiResponse::error(
                Status::Forbidden,
                u"Only a bot's owner can add it to a conversation or message it"_s);
    }

    if (type == u"direct"_s) {
        // Counted after the caller was filtered out, so a list holding only the caller's own id
        // gives 0 and nobody can open a direct chat with themselves.
        if (otherIds.size() != 1)
            return ApiResponse::error(Status::BadRequest,
                                      u"A direct conversation needs exactly one other user"_s);
        return openDirect(callerId, otherIds.first());
    }
    // Emptiness is judged on the trimmed name, the length on the name as sent: 99 characters with
    // a space on either side count as 101 and are refused.
    const auto name = JsonFields::text(request.body, u"name"_s);
    if (!name || name->trimmed().isEmpty() || name->size() > MaxGroupNameLength)
        return ApiResponse::error(
            Status::BadRequest,
            u"A group needs a name of at most %1 characters"_s.arg(MaxGroupNameLength));
    return createGroup(callerId, name->trimmed(), otherIds);
}

// Reuses the pair's existing conversation where there is one and answers 200; otherwise it creates
// one and answers 201. Reopening neither consults nor uses up the creation limit.
ApiResponse ConversationRoutes::openDirect(const QString &callerId, const QString &otherId)
{
    if (const auto existing = m_conversations.findDirect(callerId, otherId)) {
        // Whoever had left comes back; only they need to hear about it.
        QStringList rejoined;
        for (const QString &userId : {callerId, otherId}) {
            // Members are added before announce runs, because announce reads the member list to
            // introduce presence and has to find the returning user in it.
            if (!m_conversations.isMember(*existing, userId)) {
                if (!m_conversations.addMember(*existing, userId))
                    return ApiResponse::error(Status::InternalServerError,
                                              u"Could not open the conversation"_s);
                rejoined.append(userId);
            }
        }
        // When nobody had left, rejoined is empty and this only fetches the conversation for the
        // answer. An empty object means it has disappeared since findDirect.
        const QJsonObject conversation = announce(*existing, rejoined);
        if (conversation.isEmpty())
            return notFound();
        return ApiResponse::ok({{u"conversation"_s, conversation}});
    }

    if (auto heldBack = creationHeldBack(callerId))
        return std::move(*heldBack);
    NewConversation direct{.id = {},
                           .type = u"direct"_s,
                           .name = std::nullopt,
                           .createdBy = callerId,
                           .memberIds = {callerId, otherId},
                           .createdAt = 0};
    const auto id = m_conversations.create(direct);
    if (!id)
        return ApiResponse::error(Status::InternalServerError,
                                  u"Could not create the conversation"_s);
    // Recorded only after the conversation was stored, so refused and failed requests do not use
    // up the caller's allowance.
    m_creations.record(callerId, RateWindow::Clock::now());
    return ApiResponse::created({{u"conversation"_s, announce(*id, direct.memberIds)}});
}

// Does not look for an existing group: the same name and members sent twice make two groups, each
// counting towards the limit.
ApiResponse ConversationRoutes::createGroup(const QString &callerId, const QString &name,
                                            const QStringList &otherIds)
{
    if (auto heldBack = creationHeldBack(callerId))
        return std::move(*heldBack);
    // create has already taken the caller out of otherIds, so putting them in front cannot list
    // them twice: "a" with ["b", "c"] gives ["a", "b", "c"].
    const NewConversation group{.id = {},
                                .type = u"group"_s,
                                .name = name,
                                .createdBy = callerId,
                                .memberIds = QStringList{callerId} + otherIds,
                                .createdAt = 0};
    const auto id = m_conversations.create(group);
    if (!id)
        return ApiResponse::error(Status::InternalServerError,
                                  u"Could not create the conversation"_s);
    m_creations.record(callerId, RateWindow::Clock::now());
    return ApiResponse::created({{u"conversation"_s, announce(*id, group.memberIds)}});
}

std::optional<ApiResponse> ConversationRoutes::creationHeldBack(const QString &callerId) const
{
    const auto wait = m_creations.waitFor(callerId, RateWindow::Clock::now());
    if (!wait)
        return std::nullopt;
    // The numbers in the message come from the policy and follow it when it changes. The cast
    // drops fractions, so a window of 90 seconds would be reported as 1 minute.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(CreationLimit.window);
    ApiResponse response = ApiResponse::error(
        Status::TooManyRequests,
        u"Too many new conversations (at most %1 in %2 minutes). Try again in %3 seconds."_s.arg(
            QString::number(CreationLimit.limit), QString::number(minutes.count()),
            QString::number(wait->count())));
    // Carries the same count as the message, in the whole seconds that Retry-After expects, so a
    // client can wait without parsing the text.
    response.headers.append({"Retry-After", QByteArray::number(qint64(wait->count()))});
    return response;
}

QJsonObject ConversationRoutes::announce(const QString &conversationId,
                                         const QStringList &recipients)
{
    // Read back from storage so that the push and the HTTP answer carry the same conversation. If
    // it is gone, nothing is sent and the empty object tells the caller so.
    const auto conversation = m_conversations.find(conversationId);
    if (!conversation)
        return {};
    const QJsonObject json = toJson(*conversation);
    // Only the recipients get the conversation itself, but presence is introduced to all members:
    // when one user rejoins a direct chat, the one who stayed is included too.
    m_hub.sendToUsers(recipients,
                      {{u"type"_s, u"conversation_created"_s}, {u"conversation"_s, json}});
    // New companions learn whether the others are online.
    if (!recipients.isEmpty())
        m_presence.introduce(m_conversations.memberIds(conversationId));
    return json;
}

ApiResponse ConversationRoutes::leave(const ApiRequest &request)
{
    const QString id = request.param(u"id"_s);
    const QString callerId = request.session.userId;
    // Membership comes before the check of the userId in the path. In the other order an outsider
    // could get 403 instead of the answer used for conversations that do not exist.
    if (!m_conversations.isMember(id, callerId))
        return notFound();
    if (request.param(u"userId"_s) != callerId)
        return ApiResponse::error(Status::Forbidden,
                                  u"You can only remove yourself from a conversation"_s);
    // Must precede the look at the remaining members, which decides whether the conversation is
    // deleted. In a group of two, the first to leave keeps it alive and the second empties it.
    if (!m_conversations.removeMember(id, callerId))
        return ApiResponse::error(Status::InternalServerError,
                                  u"Could not leave the conversation"_s);
    // Nobody can reach a conversation without members any more.
    if (m_conversations.memberIds(id).isEmpty())
        m_conversations.remove(id);
    // Addressed to the leaver alone, so their live connections can drop the conversation; the
    // remaining members get no message from here.
    m_hub.sendToUser(callerId, {{u"type"_s, u"conversation_removed"_s}, {u"conversationId"_s, id}});
    return ApiResponse::ok({{u"ok"_s, true}});
}
