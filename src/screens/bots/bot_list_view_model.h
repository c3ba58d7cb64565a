#pragma once

#include "bot.h"
#include "session.h"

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
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY botsChanged)
    // Per bot, in the server's order: id, displayName, avatarUrl, webhookConfigured.
    Q_PROPERTY(QVariantList bots READ bots NOTIFY botsChanged)

public:
    using QObject::QObject;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    bool loading() const { return m_loading; }
    QVariantList bots() const;

    // Overlapping loads are allowed: the last answer wins, the first one ends the waiting.
    // A failure keeps the list as it was, without a word.
    Q_INVOKABLE void load();
    // False (and nothing sent) when the name is blank: the dialog stays open. Otherwise the bot
    // is made in the background; `created` names it, or a notice tells why not.
    Q_INVOKABLE bool create(const QString &name, const QString &token, const QString &secret,
                            const QString &webhookUrl);

Q_SIGNALS:
    void sessionChanged();
    void botsChanged();
    void created(const QString &botId);
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> createTask(QString name, std::optional<QString> token,
                             std::optional<QString> secret, std::optional<QString> webhookUrl);

    QPointer<Session> m_session;
    QList<Bot> m_bots;
    bool m_loading = true;
};

} // namespace mivo
