#pragma once

#include "routes/api_router.h"

class BotRepository;
class ConversationRepository;
class RealtimeHub;

// /api/bots: the caller's own bots. Another person's bot answers 404 as if it did not exist.
// Tokens and webhook secrets that are not given are generated (256 random bits each).
class BotRoutes
{
public:
    static constexpr int MinTokenLength = 16;
    static constexpr int MaxCredentialLength = 200;
    static constexpr int MaxNameLength = 64;
    static constexpr int MaxUrlLength = 2048;

    BotRoutes(BotRepository &bots, ConversationRepository &conversations, RealtimeHub &hub);

    void registerOn(ApiRouter &router);

private:
    ApiResponse list(const ApiRequest &request) const;
    ApiResponse get(const ApiRequest &request) const;
    ApiResponse create(const ApiRequest &request);
    ApiResponse update(const ApiRequest &request);
    ApiResponse remove(const ApiRequest &request);
    ApiResponse regenerateSecret(const ApiRequest &request);
    ApiResponse regenerateToken(const ApiRequest &request);

    bool ownsBot(const ApiRequest &request) const;

    BotRepository &m_bots;
    ConversationRepository &m_conversations;
    RealtimeHub &m_hub;
};
