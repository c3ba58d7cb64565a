#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace mivo {

// The last presence status the server pushed for each user; nobody is online until told so.
class PresenceState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")

public:
    using QObject::QObject;

    // Announces only a real change: the same status again redraws nothing.
    void setStatus(const QString &userId, const QString &status)
    {
        const auto held = m_statuses.constFind(userId);
        if (held != m_statuses.cend() && *held == status)
            return;
        m_statuses.insert(userId, status);
        Q_EMIT statusChanged(userId);
        Q_EMIT changed();
    }
    // Forgets every status: without a live connection nobody's status is known any more.
    void clear()
    {
        if (m_statuses.isEmpty())
            return;
        const QList<QString> users = m_statuses.keys();
        m_statuses.clear();
        for (const QString &userId : users)
            Q_EMIT statusChanged(userId);
        Q_EMIT changed();
    }
    Q_INVOKABLE bool isOnline(const QString &userId) const
    {
        return m_statuses.value(userId) == u"online";
    }

Q_SIGNALS:
    void changed();
    // The same change, naming the one user, for views that watch only that user.
    void statusChanged(const QString &userId);

private:
    QHash<QString, QString> m_statuses;
};

} // namespace mivo
