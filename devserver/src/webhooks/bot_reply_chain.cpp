/*
 * Keeps a count of bot messages per conversation: three in a row pass, further ones are refused
 * until a person's message clears it.
 */
#include "webhooks/bot_reply_chain.h"

bool BotReplyChain::mayReachBots(const QString &conversationId, bool fromBot)
{
    if (!fromBot) {
        m_botTurns.remove(conversationId);
        return true;
    }
    int &turns = m_botTurns[conversationId];
    if (turns >= MaxBotTurns)
        return false;
    ++turns;
    return true;
}
