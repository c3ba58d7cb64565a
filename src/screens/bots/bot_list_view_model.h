#pragma once

#include "bot.h"
#include "bots_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace mivo {

// The signed-in user's bots, as the server last listed them, and the making of new ones.
class BotListViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::BotsState *bots READ botsState WRITE setBotsState NOTIFY botsStateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY botsChanged)
    // Per bot, in the server's order: id, displayName, avatarUrl, webhookConfigured.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY botsChanged)

public:
    using QObject::QObject;

    BotsState *botsState() const { return m_state; }
    void setBotsState(BotsState *state);
    bool loading() const { return m_loading; }
    QVariantList rows() const;

    // Overlapping loads are allowed: the last answer wins, the first one ends the waiting.
    // A failure keeps the list as it was, without a word.
    Q_INVOKABLE void load();
    // False (and nothing sent) when the name is blank: the dialog stays open. Otherwise the bot
    // is made in the background; `created` names it, or a notice tells why not.
    Q_INVOKABLE bool create(const QString &name, const QString &token, const QString &secret,
                            const QString &webhookUrl);
    // Opens a bot's screen over the list (`detailRequested`); a bot just made opens too.
    Q_INVOKABLE void open(const QString &botId);
    // The list is on top again: back from a bot's screen it loads afresh, since the bot may
    // have changed there; shown for any other reason it stays as it is.
    Q_INVOKABLE void activated();

Q_SIGNALS:
    void botsStateChanged();
    void botsChanged();
    void created(const QString &botId);
    // The screen pushes the bot's screen.
    void detailRequested(const QString &botId);
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> createTask(QString name, std::optional<QString> token,
                             std::optional<QString> secret, std::optional<QString> webhookUrl);

    QPointer<BotsState> m_state;
    QList<Bot> m_bots;
    bool m_loading = true;
    // Set while a bot's screen is open over the list.
    bool m_detailOpen = false;
};

} // namespace mivo
