#pragma once

#include "routes/api_router.h"
#include "routes/rate_window.h"

class ConversationRepository;
class PresenceNotifier;
class RealtimeHub;
class UserRepository;

// /api/conversations: the caller's list, one conversation with its members, starting a direct
// chat (or a group) and leaving. Only members see a conversation; to anyone else it does not
// exist (404).
class ConversationRoutes
{
public:
    ConversationRoutes(ConversationRepository &conversations, UserRepository &users,
                       RealtimeHub &hub, PresenceNotifier &presence);

    // New conversations per account: far more than a person starts, far fewer than a script
    // that fills other people's lists (and pushes to their devices) would like.
    static constexpr RateWindow::Policy CreationLimit{.limit = 30,
                                                      .window = std::chrono::minutes(10)};

    void registerOn(ApiRouter &router);

    // A conversation that does not exist and one the caller is not a member of get the same
    // answer, so nobody learns which conversations exist.
    static ApiResponse notFound();

private:
    ApiResponse list(const ApiRequest &request) const;
    ApiResponse detail(const ApiRequest &request) const;
    ApiResponse create(const ApiRequest &request);
    ApiResponse leave(const ApiRequest &request);

    ApiResponse openDirect(const QString &callerId, const QString &otherId);
    ApiResponse createGroup(const QString &callerId, const QString &name,
                            const QStringList &otherIds);
    // 429 with the wait when the caller has started too many conversations lately.
    std::optional<ApiResponse> creationHeldBack(const QString &callerId) const;
    // Tells these users' live connections that the conversation is now in their list.
    QJsonObject announce(const QString &conversationId, const QStringList &recipients);

    ConversationRepository &m_conversations;
    UserRepository &m_users;
    RealtimeHub &m_hub;
    PresenceNotifier &m_presence;
    RateWindow m_creations{CreationLimit};
};
