/*
 * Forwards bot requests to the REST client and holds only references to it and the platform, so
 * both must outlive this object.
 */
#include "bots_state.h"

#include "api_client.h"
#include "platform.h"
#include "server_address.h"

namespace mivo {

BotsState::BotsState(ApiClient &api, Platform &platform, QObject *parent)
    : QObject(parent), m_api(api), m_platform(platform)
{
}

QCoro::Task<QList<Bot>> BotsState::list()
{
    // Not a coroutine: the client's own task is handed on, so nothing here runs after the wait and
    // failures reach whoever awaits it.
    return m_api.getMyBots();
}

QCoro::Task<Bot> BotsState::get(QString botId)
{
    return m_api.getBot(std::move(botId));
}

QCoro::Task<Bot> BotsState::create(QString displayName, std::optional<QString> token,
                                   std::optional<QString> webhookSecret,
                                   std::optional<QString> webhookUrl)
{
    // Nothing is filtered here: an absent value and an empty string stay different on their way to
    // the client.
    return m_api.createBot(std::move(displayName), std::move(token), std::move(webhookSecret),
                           std::move(webhookUrl));
}

QCoro::Task<> BotsState::update(QString botId, QString token, QString webhookSecret,
                                QString webhookUrl)
{
    return m_api.updateBot(std::move(botId), std::move(token), std::move(webhookSecret),
                           std::move(webhookUrl));
}

QCoro::Task<> BotsState::regenerateToken(QString botId)
{
    // The answer's value is not used: the fetch that follows brings it with the other fields.
    co_await m_api.regenerateBotToken(std::move(botId));
}

QCoro::Task<> BotsState::regenerateSecret(QString botId)
{
    // Awaited rather than returned because this task carries no value; no member is touched after
    // the wait.
    co_await m_api.regenerateBotSecret(std::move(botId));
}

QCoro::Task<> BotsState::remove(QString botId)
{
    return m_api.deleteBot(std::move(botId));
}

QString BotsState::pictureAddress(const std::optional<QString> &avatarUrl) const
{
    // Resolved against the client's base URL at each call; no result becomes an empty string.
    return absoluteServerAddress(avatarUrl, m_api.baseUrl()).value_or(QString());
}

void BotsState::copy(const QString &text)
{
    m_platform.clipboard().setText(text);
}

} // namespace mivo
