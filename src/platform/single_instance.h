#pragma once

#include <QDBusConnection>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace mivo {

// One running copy per user: the first start owns the application id on the session bus (and
// answers the freedesktop Application interface there, so a launcher can activate it), and
// every later start asks it to show its window and ends. Where no session bus answers, a lock
// file and a local socket in the user's runtime folder do the same.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim
    {
        // This is the one copy; it hears of later starts through activationRequested().
        First,
        // Another copy runs and has been asked to show itself: this one should end.
        HandedOver,
        // Another copy holds the id but did not answer.
        Unanswered,
    };

    // `bus` may be a disconnected one; `runtimeDir` is only used then.
    SingleInstance(QString id, QDBusConnection bus, QString runtimeDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // How the claim was made: over the bus, or through the local socket.
    bool usesBus() const { return m_onBus; }

Q_SIGNALS:
    // A later start, a launcher or a notification asked to see the window.
    void activationRequested();

private:
    Claim claimOnBus();
    Claim claimLocally();
    // The desktop's activation token from a later start, so that the window may take focus.
    static void adoptActivationToken(const QVariantMap &platformData);
    static QVariantMap ownActivationToken();

    friend class ApplicationInterface;

    QString m_id;
    QDBusConnection m_bus;
    QString m_runtimeDir;
    bool m_onBus = false;
    bool m_registered = false;
    std::unique_ptr<QObject> m_interface;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace mivo
