#include "bot_list_view_model.h"

#include "api_client.h"
#include "failure_text.h"
#include "server_address.h"

#include <QVariantMap>

namespace mivo {

namespace {

std::optional<QString> given(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

void BotListViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

QVariantList BotListViewModel::bots() const
{
    const QString base = m_session ? m_session->api().baseUrl() : QString();
    QVariantList rows;
    for (const Bot &bot : m_bots) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), bot.id},
            {QStringLiteral("displayName"), bot.displayName},
            {QStringLiteral("avatarUrl"), absoluteServerAddress(bot.avatarUrl, base).value_or(QString())},
            {QStringLiteral("webhookConfigured"), bot.webhookConfigured},
        });
    }
    return rows;
}

void BotListViewModel::load()
{
    loadTask();
}

QCoro::Task<> BotListViewModel::loadTask()
{
    if (!m_session)
        co_return;
    m_loading = true;
    Q_EMIT botsChanged();
    QPointer self(this);
    std::optional<QList<Bot>> bots;
    try {
        bots = co_await m_session->api().getMyBots();
    } catch (const std::exception &) {
        // Pulling the list down again is the retry.
    }
    if (!self)
        co_return;
    if (bots)
        m_bots = std::move(*bots);
    m_loading = false;
    Q_EMIT botsChanged();
}

bool BotListViewModel::create(const QString &name, const QString &token, const QString &secret,
                              const QString &webhookUrl)
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return false;
    createTask(trimmedName, given(token), given(secret), given(webhookUrl));
    return true;
}

QCoro::Task<> BotListViewModel::createTask(QString name, std::optional<QString> token,
                                           std::optional<QString> secret,
                                           std::optional<QString> webhookUrl)
{
    if (!m_session)
        co_return;
    QPointer self(this);
    try {
        const Bot bot = co_await m_session->api().createBot(name, token, secret, webhookUrl);
        if (self)
            Q_EMIT created(bot.id);
    } catch (const std::exception &failure) {
        if (self)
            Q_EMIT noticeRequested(userFacingError(failure));
    }
}

} // namespace mivo
