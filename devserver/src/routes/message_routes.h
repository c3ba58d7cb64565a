#pragma once

#include "routes/api_router.h"
#include "storage/message_record.h"

#include <optional>

class ConversationRepository;
class MessageCommits;
class MessageRepository;
class RealtimeHub;
class UploadAddressRule;
class UploadReclaimer;
class WebhookDelivery;

// Messages: paging a conversation's history, posting, editing and deleting. Every change is
// pushed as a "message" event to every live connection of every member (the author's own
// included); new messages also go to the conversation's bots. A new message is answered and
// pushed only once its transaction has committed (MessageCommits), so nobody hears of a message
// that a crash could still take back.
class MessageRoutes
{
public:
    static constexpr int DefaultPageSize = 50;
    static constexpr int MaxPageSize = 200;
    static constexpr int MaxContentLength = 20000; // characters

    MessageRoutes(ConversationRepository &conversations, MessageRepository &messages,
                  MessageCommits &commits, RealtimeHub &hub, WebhookDelivery &webhooks,
                  UploadReclaimer &uploads, const UploadAddressRule &uploadAddresses);

    void registerOn(ApiRouter &router);

private:
    ApiResponse list(const ApiRequest &request) const;
    ApiResponse post(const ApiRequest &request);
    ApiResponse edit(const ApiRequest &request);
    ApiResponse remove(const ApiRequest &request);
    ApiResponse announce(const std::optional<MessageRecord> &stored, bool fromBot);

    void pushToMembers(const QString &conversationId, const QJsonObject &message);

    ConversationRepository &m_conversations;
    MessageRepository &m_messages;
    MessageCommits &m_commits;
    RealtimeHub &m_hub;
    WebhookDelivery &m_webhooks;
    UploadReclaimer &m_uploads;
    const UploadAddressRule &m_uploadAddresses;
};
