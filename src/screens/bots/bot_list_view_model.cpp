/*
 * Fetches the user's bots through BotsState, offers them to QML as rows, and creates new ones.
 * Loading and creating run as coroutines that check a QPointer to this object after each wait,
 * since it may be destroyed meanwhile. open() and activated() work as a pair through m_detailOpen:
 * the first marks that a bot's screen covers the list, the second reloads once on return.
 */
#include "bot_list_view_model.h"

#include "failure_text.h"

#include <QVariantMap>

namespace mivo {

namespace {

// Trims an optional input: "  abc " becomes "abc", while blank text becomes nullopt, so it is
// passed on as not given rather than as an empty string.
std::optional<QString> given(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

void BotListViewModel::setBotsState(BotsState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT botsStateChanged();
}

// Built anew on each read; without a state the picture addresses are empty.
QVariantList BotListViewModel::rows() const
{
    QVariantList rows;
    for (const Bot &bot : m_bots) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), bot.id},
            {QStringLiteral("displayName"), bot.displayName},
            {QStringLiteral("avatarUrl"),
             m_state ? m_state->pictureAddress(bot.avatarUrl) : QString()},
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
    if (!m_state)
        co_return;
    m_loading = true;
    Q_EMIT botsChanged();
    QPointer self(this);
    // Tells a failure from an empty answer: an empty list replaces the old rows, nullopt leaves
    // them.
    std::optional<QList<Bot>> bots;
    try {
        bots = co_await m_state->list();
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

void BotListViewModel::open(const QString &botId)
{
    // Set before the signal, so it already holds if the receiver reacts at once.
    m_detailOpen = true;
    Q_EMIT detailRequested(botId);
}

void BotListViewModel::activated()
{
    if (!m_detailOpen)
        return;
    // Cleared first, so a later activation without a bot's screen in between does not reload.
    m_detailOpen = false;
    load();
}

bool BotListViewModel::create(const QString &name, const QString &token, const QString &secret,
                              const QString &webhookUrl)
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return false;
    createTask(trimmedName, given(token), given(secret), given(webhookUrl));
    // True means the request was started, not that the bot exists yet.
    return true;
}

// Parameters are taken by value because create() returns at the first wait, and references to its
// locals would then dangle.
QCoro::Task<> BotListViewModel::createTask(QString name, std::optional<QString> token,
                                           std::optional<QString> secret,
                                           std::optional<QString> webhookUrl)
{
    if (!m_state)
        co_return;
    QPointer self(this);
    try {
        const Bot bot = co_await m_state->create(name, token, secret, webhookUrl);
        // Checked again before open(), since a receiver of `created` may destroy this object.
        if (self)
            Q_EMIT created(bot.id);
        if (self)
            open(bot.id);
    } catch (const std::exception &failure) {
        if (self)
            Q_EMIT noticeRequested(userFacingError(failure));
    }
}

} // namespace mivo
