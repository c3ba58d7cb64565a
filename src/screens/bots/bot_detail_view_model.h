#pragma once

#include "bot.h"
#include "bots_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <optional>

namespace mivo {

// One bot of the signed-in user: its credentials and webhook, the two lines that configure the
// agent tool with them, and its deletion. The three fields hold what the user typed until the
// next fetch replaces them with the server's values.
class BotDetailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::BotsState *bots READ botsState WRITE setBotsState NOTIFY inputsChanged)
    Q_PROPERTY(QString botId MEMBER m_botId NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY botChanged)
    Q_PROPERTY(bool hasBot READ hasBot NOTIFY botChanged)
    Q_PROPERTY(QString title READ title NOTIFY botChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY botChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY botChanged)
    Q_PROPERTY(QString tokenCommand READ tokenCommand NOTIFY botChanged)
    Q_PROPERTY(QString secretCommand READ secretCommand NOTIFY botChanged)
    Q_PROPERTY(QString token MEMBER m_token NOTIFY fieldsChanged)
    Q_PROPERTY(QString secret MEMBER m_secret NOTIFY fieldsChanged)
    Q_PROPERTY(QString webhookUrl MEMBER m_webhookUrl NOTIFY fieldsChanged)

public:
    using QObject::QObject;

    BotsState *botsState() const { return m_state; }
    void setBotsState(BotsState *state)
    {
        m_state = state;
        Q_EMIT inputsChanged();
    }
    bool loading() const { return m_loading; }
    bool hasBot() const { return m_bot.has_value(); }
    // The bot's name, or "Bot Settings" while there is none.
    QString title() const;
    QString displayName() const;
    QString avatarUrl() const;
    // Built from the stored values of the last fetch, not from the fields.
    QString tokenCommand() const;
    QString secretCommand() const;

    Q_INVOKABLE void load();
    // Sends all three fields, trimmed, empty ones included.
    Q_INVOKABLE void save();
    // Asked after the user confirmed: the old value stops working at once.
    Q_INVOKABLE void regenerateToken();
    Q_INVOKABLE void regenerateSecret();
    Q_INVOKABLE void deleteBot();
    // Puts the text on the clipboard and says so, after the label.
    Q_INVOKABLE void copy(const QString &text, const QString &label);

Q_SIGNALS:
    void inputsChanged();
    void botChanged();
    void fieldsChanged();
    void noticeRequested(const QString &text);
    // The bot is gone: the screen closes.
    void deleted();

private:
    enum class Credential
    {
        Token,
        Secret
    };

    QCoro::Task<> loadTask();
    QCoro::Task<> saveTask();
    QCoro::Task<> regenerateTask(Credential credential);
    QCoro::Task<> deleteTask();

    QPointer<BotsState> m_state;
    QString m_botId;
    std::optional<Bot> m_bot;
    QString m_token;
    QString m_secret;
    QString m_webhookUrl;
    bool m_loading = true;
};

} // namespace mivo
