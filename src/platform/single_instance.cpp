#include "single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLocalSocket>

namespace mivo {

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
// What a later start writes on the local socket.
const QByteArray activateLine = QByteArrayLiteral("activate\n");
constexpr int handOverTimeoutMs = 10000;

// "im.mivo.Mivo" -> "/im/mivo/Mivo", the object path the freedesktop interface is found at.
QString objectPathFor(const QString &id)
{
    QString path = u'/' + id;
    path.replace(u'.', u'/');
    path.replace(u'-', u'_');
    return path;
}

} // namespace

// The freedesktop Application interface, as launchers and `gapplication` call it.
class ApplicationInterface : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationInterface(SingleInstance &owner) : m_owner(owner) {}

public Q_SLOTS:
    void Activate(const QVariantMap &platformData)
    {
        SingleInstance::adoptActivationToken(platformData);
        Q_EMIT m_owner.activationRequested();
    }
    // The application opens no files or links; being asked to is still asking for the window.
    void Open(const QStringList &, const QVariantMap &platformData) { Activate(platformData); }
    void ActivateAction(const QString &, const QVariantList &, const QVariantMap &platformData)
    {
        Activate(platformData);
    }

private:
    SingleInstance &m_owner;
};

SingleInstance::SingleInstance(QString id, QDBusConnection bus, QString runtimeDir, QObject *parent)
    : QObject(parent), m_id(std::move(id)), m_bus(std::move(bus)),
      m_runtimeDir(std::move(runtimeDir))
{
}

SingleInstance::~SingleInstance()
{
    if (m_registered) {
        m_bus.unregisterService(m_id);
        m_bus.unregisterObject(objectPathFor(m_id));
    }
    if (m_server)
        m_server->close();
}

SingleInstance::Claim SingleInstance::claim()
{
    m_onBus = m_bus.isConnected() && m_bus.interface();
    return m_onBus ? claimOnBus() : claimLocally();
}

SingleInstance::Claim SingleInstance::claimOnBus()
{
    m_interface = std::make_unique<ApplicationInterface>(*this);
    m_bus.registerObject(objectPathFor(m_id), m_interface.get(), QDBusConnection::ExportAllSlots);
    // Owning the name is atomic on the bus: of two copies started together, exactly one wins.
    if (m_bus.registerService(m_id)) {
        m_registered = true;
        return Claim::First;
    }
    m_bus.unregisterObject(objectPathFor(m_id));
    m_interface.reset();
    QDBusMessage activate = QDBusMessage::createMethodCall(
        m_id, objectPathFor(m_id), applicationInterface, QStringLiteral("Activate"));
    activate << ownActivationToken();
    // With events running while waiting, so that a copy in this same process could answer too.
    const QDBusMessage reply = m_bus.call(activate, QDBus::BlockWithGui, handOverTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? Claim::HandedOver : Claim::Unanswered;
}

SingleInstance::Claim SingleInstance::claimLocally()
{
    const QString base = m_runtimeDir + u'/' + m_id;
    m_lock = std::make_unique<QLockFile>(base + u".lock");
    // The lock, not the socket, decides who is first: a socket file can outlive a crash, and
    // two copies could both find no one listening yet. A lock left by a dead process is taken.
    if (m_lock->tryLock(0)) {
        m_server = std::make_unique<QLocalServer>();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(base + u".socket");
        m_server->listen(base + u".socket");
        connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    if (socket->readLine(activateLine.size() + 1) == activateLine)
                        Q_EMIT activationRequested();
                    socket->disconnectFromServer();
                });
            }
        });
        return Claim::First;
    }
    m_lock.reset();
    QLocalSocket socket;
    socket.connectToServer(base + u".socket");
    if (!socket.waitForConnected(handOverTimeoutMs))
        return Claim::Unanswered;
    socket.write(activateLine);
    if (!socket.waitForBytesWritten(handOverTimeoutMs))
        return Claim::Unanswered;
    // The first copy hangs up once it has read the line.
    socket.waitForDisconnected(handOverTimeoutMs);
    return Claim::HandedOver;
}

void SingleInstance::adoptActivationToken(const QVariantMap &platformData)
{
    // Wayland lets a window take focus only with a token from the launcher; X11 desktops use
    // the startup id the same way. Qt reads both from the environment when asked to activate.
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    const QString startupId = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    if (!startupId.isEmpty())
        qputenv("DESKTOP_STARTUP_ID", startupId.toUtf8());
}

QVariantMap SingleInstance::ownActivationToken()
{
    QVariantMap data;
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        data.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
    return data;
}

} // namespace mivo

#include "single_instance.moc"
