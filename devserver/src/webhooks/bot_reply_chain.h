#pragma once

#include <QHash>
#include <QString>

// Two bots that each answer every message would answer each other forever. Within one
// conversation, a run of bot messages may reach other bots' webhooks only a few times in a
// row; a message from a person starts a new run.
class BotReplyChain
{
public:
    static constexpr int MaxBotTurns = 3;

    // Records a new message; true when it may go to the webhooks of the conversation's bots.
    bool mayReachBots(const QString &conversationId, bool fromBot);

private:
    QHash<QString, int> m_botTurns; // conversation id -> bot messages since a person's
};
