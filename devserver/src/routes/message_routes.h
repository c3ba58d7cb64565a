#pragma once

#include "routes/api_router.h"

class ConversationRepository;
class MessageRepository;
class RealtimeHub;
class UploadAddressRule;
class UploadReclaimer;
class WebhookDelivery;

// Messages: paging a conversation's history, posting, editing and deleting. Every change is
// pushed as a "message" event to every live connection of every member (the author's own
// included); new messages also go to the conversation's bots.
class MessageRoutes
{
public:
    static constexpr int DefaultPageSize = 50;
    static constexpr int MaxPageSize = 200;
    static constexpr int MaxContentLength = 20000; // characters

    MessageRoutes(ConversationRepository &conversations, MessageRepository &messages,
                  RealtimeHub &hub, WebhookDelivery &webhooks, UploadReclaimer &uploads,
                  const UploadAddressRule &uploadAddresses);

    void registerOn(ApiRouter &router);

private:
    ApiResponse list(const ApiRequest &request) const;
    ApiResponse post(const ApiRequest &request);
    ApiResponse edit(const ApiRequest &request);
    ApiResponse remove(const ApiRequest &request);

    void pushToMembers(const QString &conversationId, const QJsonObject &message);

    ConversationRepository &m_conversations;
    MessageRepository &m_messages;
    RealtimeHub &m_hub;
    WebhookDelivery &m_webhooks;
    UploadReclaimer &m_uploads;
    const UploadAddressRule &m_uploadAddresses;
};
