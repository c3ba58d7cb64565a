#pragma once

#include "desktop_notifier.h"
#include "message.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace mivo {

class Session;

// Desktop notices for one signed-in session: a notice for each message that comes in live
// where the user is not looking, one per conversation (a newer message replaces the notice),
// taken down once the chat is in view. Clicking a notice opens its chat.
class MessageAlerts : public QObject
{
    Q_OBJECT

public:
    MessageAlerts(Session &session, DesktopNotifier &notifier, QObject *parent = nullptr);
    // Notices of a session that has ended would open chats of a login that is gone.
    ~MessageAlerts() override;

    // A message that came in over the realtime connection, after the stores took it.
    void handleLiveMessage(const Message &message);
    // The open chat or the window's focus changed: a chat now in view needs no notice.
    void handleViewChanged();
    // Takes every notice down.
    void withdrawAll();

Q_SIGNALS:
    // A notice was clicked: the window should come to the front.
    void windowRequested();

private:
    void activate(const QString &conversationId);

    Session &m_session;
    QPointer<DesktopNotifier> m_notifier;
    // Conversations with a notice up.
    QSet<QString> m_shown;
    // Messages already announced: a message delivered twice is announced once.
    QSet<QString> m_announced;
};

} // namespace mivo
