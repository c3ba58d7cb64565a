#pragma once

#include "ws_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>

#include <memory>

namespace mivo {

class MivoApp;

// The signed-in frame: the three tabs, and the realtime wiring of the whole client. It holds the
// one realtime client while it is shown, routes every pushed event into the stores, catches up
// after each (re)connection and when the application comes back to the foreground, and logs out.
class HomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)

public:
    static constexpr int tabCount = 3;

    explicit HomeViewModel(QObject *parent = nullptr);
    ~HomeViewModel() override;

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);

    // Called once the screen has been drawn: loads the list, then connects.
    Q_INVOKABLE void start();
    Q_INVOKABLE void logout();

    // A fresh realtime client replaces the current one (whatever its state).
    void connectWebSocket();
    WsClient *wsClient() const { return m_wsClient.get(); }

    // Routing of one pushed message object: a deletion or edit notice, or a new message.
    void routeMessage(const QJsonObject &object);
    void handleApplicationState(Qt::ApplicationState state);

Q_SIGNALS:
    void selectedTabChanged();

private:
    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };

    QCoro::Task<> loadAndConnect();
    void resynchronise();
    void dropClient();

    MivoApp &m_app;
    int m_selectedTab = 0;
    bool m_started = false;
    Qt::ApplicationState m_lastState = Qt::ApplicationActive;
    std::unique_ptr<WsClient, DeleteLater> m_wsClient;
};

} // namespace mivo
