#pragma once

#include "auth_state.h"
#include "bots_state.h"
#include "chat_state.h"
#include "contact.h"
#include "contacts_state.h"
#include "conversation_state.h"
#include "devices_state.h"
#include "drafts.h"
#include "message_alerts.h"
#include "message_files.h"
#include "presence_state.h"
#include "profile_state.h"
#include "reading_marks.h"
#include "wake_detector.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace mivo {

class ApiClient;
class HistoryStore;
class Platform;
class WsClient;
class WsTimerSource;

// What a login calls out to, outliving every login: the server's REST interface and the
// platform's facilities.
struct SessionServices
{
    ApiClient &api;
    Platform &platform;
};

// One signed-in login, from sign-in to logout or kick. It owns everything of that account held
// in memory: the conversation list, the open chat, presence, contacts, reading marks, alerts,
// the history and the one realtime connection, and the account's bots, devices, profile and
// fetched files as the screens reach them. It routes every pushed event into its stores,
// resynchronises them after each "connected", and offers the screens what they do on the
// user's behalf. Ending the login means letting go of it, so nothing of one account can show
// under the next. Screens get it from whoever creates them and never outlive it by design: the
// window drops every signed-in screen when it ends.
class Session : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application root at sign-in")
    Q_PROPERTY(mivo::AuthState *auth READ authPointer CONSTANT)
    Q_PROPERTY(mivo::ConversationState *conversations READ conversationsPointer CONSTANT)
    Q_PROPERTY(mivo::ChatState *chat READ chatPointer CONSTANT)
    Q_PROPERTY(mivo::PresenceState *presence READ presencePointer CONSTANT)
    Q_PROPERTY(mivo::ContactsState *contacts READ contactsPointer CONSTANT)
    Q_PROPERTY(mivo::BotsState *bots READ botsPointer CONSTANT)
    Q_PROPERTY(mivo::DevicesState *devices READ devicesPointer CONSTANT)
    Q_PROPERTY(mivo::ProfileState *profile READ profilePointer CONSTANT)
    Q_PROPERTY(mivo::MessageFiles *files READ filesPointer CONSTANT)
    // Messages of others not yet seen, over all conversations.
    Q_PROPERTY(int unreadTotal READ unreadTotal NOTIFY unreadTotalChanged)
    // The realtime connection was lost and is not back yet.
    Q_PROPERTY(bool connectionDown READ connectionDown NOTIFY connectionStateChanged)

public:
    // How long changes of the unread total are gathered before they are announced: a frame.
    static constexpr std::chrono::milliseconds unreadGathering{16};

    // For the user `auth` has signed in; `auth` outlives the session, which ends the login
    // there. `history` is what this device keeps of the account (none: nothing is kept): the
    // stores show it at once, write to it for as long as the session lasts, and the logout
    // deletes it.
    Session(SessionServices services, AuthState &auth, std::unique_ptr<HistoryStore> history,
            QString wsUrl, QObject *parent = nullptr);
    // With the realtime client's timers and the clocks that tell a sleep, for tests.
    Session(SessionServices services, AuthState &auth, std::unique_ptr<HistoryStore> history,
            QString wsUrl, std::shared_ptr<WsTimerSource> timers, WakeDetector::Clocks clocks,
            QObject *parent = nullptr);
    ~Session() override;

    ApiClient &api() const { return m_services.api; }
    AuthState &auth() const { return m_auth; }
    Platform &platform() const { return m_services.platform; }
    ConversationState &conversations() { return m_conversations; }
    ChatState &chat() { return m_chat; }
    PresenceState &presence() { return m_presence; }
    ContactsState &contacts() { return m_contacts; }
    // The user this login signed in, for as long as the session lasts.
    const QString &userId() const { return m_userId; }

    HistoryStore *history() const { return m_history.get(); }

    // For a login resumed from this device: asks the server about it, and ends the session
    // when the server refuses it and the remembered credentials do not sign in again (the
    // remembered login and the history stay).
    QCoro::Task<> verifyLogin();

    // Loads the conversation list, then connects. Once; later calls do nothing.
    QCoro::Task<> start();
    bool hasEnded() const { return m_ended; }
    // Ends the login: disconnects, forgets the user, the saved login and the history. The root
    // then lets go of the session, and with it of everything the account had on screen.
    Q_INVOKABLE void logout();

    // The realtime connection; null before the first list load has finished and after the end.
    WsClient *realtime() const { return m_ws.get(); }
    std::optional<QString> connectionId() const;
    // False when no connection took the frame (it is dropped, never queued).
    bool sendRead(const QString &conversationId, const QString &messageId);
    void sendTyping(const QString &conversationId);

    // Asks the window to show this conversation's chat, at one of its messages when named.
    void openChat(const QString &conversationId, const QString &focusMessageId = {});
    // Messages kept on this device that contain the text, newest first; in one chat when named.
    // Empty without local history.
    QList<Message> searchMessages(const QString &text,
                                  const std::optional<QString> &conversationId = {}) const;
    // Starts (or finds) the direct chat with a contact and opens it, wherever the user has gone
    // meanwhile. Throws what the server call throws.
    QCoro::Task<> startDirectChat(Contact contact);

    int unreadTotal() const { return m_marks.totalUnread(); }
    bool connectionDown() const { return m_connectionDown; }
    // When the next attempt to connect is due (milliseconds since the epoch); 0 while one runs.
    qint64 nextAttemptAt() const { return m_nextAttemptAt; }
    // Tries to connect at once instead of waiting for the next attempt.
    Q_INVOKABLE void reconnectNow();
    const ReadingMarks &readingMarks() const { return m_marks; }
    // The open chat has been read up to a message of this time.
    void markSeen(const QString &conversationId, qint64 at);
    // The text left in a chat's composer, kept when another chat opens and across runs.
    QString draft(const QString &conversationId) const;
    void saveDraft(const QString &conversationId, const QString &text);

    // The application came to the foreground or went away from it.
    void handleApplicationState(Qt::ApplicationState state);
    // A visible window of the application has the keyboard focus, so the open chat is in view.
    bool windowFocused() const;
    // The network came back: a connection that looked open may be dead.
    void handleNetworkRegained();

Q_SIGNALS:
    // A "connected" event arrived and the stores were asked to catch up.
    void connected();
    void chatRequested(const QString &conversationId, const QString &focusMessageId);
    // Logged out or kicked; the root lets go of the session.
    void ended();
    // At most once a frame (see unreadGathering), however many messages come in meanwhile.
    void unreadTotalChanged();
    void connectionStateChanged();
    // The user asked, from outside the window, to see it (a desktop notice was clicked).
    void windowRequested();

private:
    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };

    AuthState *authPointer() const { return &m_auth; }
    ConversationState *conversationsPointer() { return &m_conversations; }
    ChatState *chatPointer() { return &m_chat; }
    PresenceState *presencePointer() { return &m_presence; }
    ContactsState *contactsPointer() { return &m_contacts; }
    BotsState *botsPointer() { return &m_bots; }
    DevicesState *devicesPointer() { return &m_devices; }
    ProfileState *profilePointer() { return &m_profile; }
    MessageFiles *filesPointer() { return &m_files; }

    // A fresh connection replaces the current one, whatever its state.
    void connectRealtime();
    void route(WsClient &client);
    void resynchronise();
    QCoro::Task<> reloadList();
    void setConnectionDown(bool down, qint64 nextAttemptAt);
    void dropConnection();
    // Closes the history and deletes its file: nothing of the account stays on the device once
    // its user has left.
    void forgetHistory();
    // Ends the login: by the user's leave (or a kick), which forgets the account on this
    // device, or by a refusal, which keeps what the user chose to remember.
    void end(bool userLeft);

    SessionServices m_services;
    AuthState &m_auth;
    const QString m_userId;
    QString m_wsUrl;
    std::shared_ptr<WsTimerSource> m_timers;
    // The stores write to the history until they go, so it is made before them and outlives
    // them; the list reads the marks and drafts for its rows, so those come before the list.
    std::unique_ptr<HistoryStore> m_history;
    ReadingMarks m_marks;
    Drafts m_drafts;
    ConversationState m_conversations;
    ChatState m_chat;
    PresenceState m_presence;
    ContactsState m_contacts;
    BotsState m_bots;
    DevicesState m_devices;
    ProfileState m_profile;
    MessageFiles m_files;
    WakeDetector m_wake;
    MessageAlerts m_alerts;
    std::unique_ptr<WsClient, DeleteLater> m_ws;
    // The title, the tray and the badge redraw for a new total; a burst of messages makes one
    // change a frame of it.
    QTimer m_unreadTimer;
    int m_announcedUnread = 0;
    Qt::ApplicationState m_applicationState = Qt::ApplicationActive;
    bool m_started = false;
    bool m_connectionDown = false;
    qint64 m_nextAttemptAt = 0;
    bool m_ended = false;
};

} // namespace mivo
