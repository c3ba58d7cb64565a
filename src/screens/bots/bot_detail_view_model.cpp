/*
 * Loads one bot through BotsState, keeps it beside three editable fields, and carries out the
 * user's actions on it. The invokable methods start coroutines and return at once; results come
 * back as signals. Saving and regenerating end in loadTask(), so the screen shows what the server
 * holds, while deleting ends in deleted(). A failed action becomes a notice, a failed load does
 * not. The object may be destroyed during any wait, so each coroutine checks a QPointer to itself
 * before touching members again.
 */
#include "bot_detail_view_model.h"

#include "config_command.h"
#include "failure_text.h"

namespace mivo {

QString BotDetailViewModel::title() const
{
    return m_bot ? m_bot->displayName : translatedText(QStringLiteral("botSettings"));
}

QString BotDetailViewModel::displayName() const
{
    return m_bot ? m_bot->displayName : QString();
}

// The state is held by a QPointer and may be gone while the bot is still here.
QString BotDetailViewModel::avatarUrl() const
{
    if (!m_bot || !m_state)
        return {};
    return m_state->pictureAddress(m_bot->avatarUrl);
}

// No bot and a bot without a token both pass an empty string.
QString BotDetailViewModel::tokenCommand() const
{
    return configCommand(QStringLiteral("botToken"),
                         m_bot ? m_bot->token.value_or(QString()) : QString());
}

QString BotDetailViewModel::secretCommand() const
{
    return configCommand(QStringLiteral("webhookSecret"),
                         m_bot ? m_bot->webhookSecret.value_or(QString()) : QString());
}

void BotDetailViewModel::load()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    loadTask();
}

QCoro::Task<> BotDetailViewModel::loadTask()
{
    if (!m_state)
        co_return;
    m_loading = true;
    // Also the change signal of `loading`, so it is sent before the wait and again after it.
    Q_EMIT botChanged();
    QPointer self(this);
    std::optional<Bot> fetched;
    try {
        fetched = co_await m_state->get(m_botId);
    } catch (const std::exception &) {
        // The bot and the fields stay as they were; with nothing fetched yet, "not found".
    }
    if (!self)
        co_return;
    if (fetched) {
        // The value is moved out of `fetched` here, so the fields below must read from m_bot.
        m_bot = std::move(fetched);
        m_token = m_bot->token.value_or(QString());
        m_secret = m_bot->webhookSecret.value_or(QString());
        m_webhookUrl = m_bot->webhookUrl.value_or(QString());
        Q_EMIT fieldsChanged();
    }
    // Reached after a failure too, so the waiting ends either way.
    m_loading = false;
    Q_EMIT botChanged();
}

void BotDetailViewModel::save()
{
    saveTask();
}

QCoro::Task<> BotDetailViewModel::saveTask()
{
    if (!m_state)
        co_return;
    QPointer self(this);
    try {
        // The trimmed copies are made before the wait, so typing during it does not alter what is
        // sent.
        co_await m_state->update(m_botId, m_token.trimmed(), m_secret.trimmed(),
                                 m_webhookUrl.trimmed());
    } catch (const std::exception &failure) {
        if (self)
            Q_EMIT noticeRequested(userFacingError(failure));
        // No reload here: what the user typed stays in the fields for another try.
        co_return;
    }
    if (!self)
        co_return;
    Q_EMIT noticeRequested(translatedText(QStringLiteral("saved")));
    co_await loadTask();
}

void BotDetailViewModel::regenerateToken()
{
    regenerateTask(Credential::Token);
}

void BotDetailViewModel::regenerateSecret()
{
    regenerateTask(Credential::Secret);
}

QCoro::Task<> BotDetailViewModel::regenerateTask(Credential credential)
{
    if (!m_state)
        co_return;
    QPointer self(this);
    try {
        // The new value comes with the fetch that follows, together with the other fields.
        if (credential == Credential::Token)
            co_await m_state->regenerateToken(m_botId);
        else
            co_await m_state->regenerateSecret(m_botId);
    } catch (const std::exception &failure) {
        if (self)
            Q_EMIT noticeRequested(userFacingError(failure));
        co_return;
    }
    // Unlike saving, success gives no notice; the reloaded value is the sign of it.
    if (self)
        co_await loadTask();
}

void BotDetailViewModel::deleteBot()
{
    deleteTask();
}

QCoro::Task<> BotDetailViewModel::deleteTask()
{
    if (!m_state)
        co_return;
    QPointer self(this);
    try {
        co_await m_state->remove(m_botId);
    } catch (const std::exception &failure) {
        if (self)
            Q_EMIT noticeRequested(userFacingError(failure));
        co_return;
    }
    if (!self)
        co_return;
    // Sent before deleted(), which closes the screen.
    Q_EMIT noticeRequested(translatedText(QStringLiteral("botDeleted")));
    Q_EMIT deleted();
}

void BotDetailViewModel::copy(const QString &text, const QString &label)
{
    if (!m_state)
        return;
    m_state->copy(text);
    // The label comes first, then a space and the translated phrase.
    Q_EMIT noticeRequested(label + u' ' + translatedText(QStringLiteral("copiedToClipboard")));
}

} // namespace mivo
