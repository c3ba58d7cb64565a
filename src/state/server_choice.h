#pragma once

#include "preference_store.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace mivo {

// The server this client talks to, as a person chose it on the login screen: the REST base
// URL, and the realtime one derived from it unless the command line or environment named one.
// The choice is remembered for the next start, where an address given on the command line or
// in the environment still wins.
class ServerChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application root")
    // The REST base URL in use, as the login screen shows it.
    Q_PROPERTY(QString address READ apiUrl NOTIFY changed)

public:
    static inline const QString rememberedKey = QStringLiteral("mivo_server_address");

    // `wsUrl` is kept as it is through every choice when `realtimeFixed`.
    ServerChoice(PreferenceStore &preferences, QString apiUrl, QString wsUrl, bool realtimeFixed,
                 QObject *parent = nullptr);

    // The address chosen on an earlier run, when it is still one this client accepts.
    static std::optional<QString> remembered(const PreferenceStore &preferences);

    const QString &apiUrl() const { return m_apiUrl; }
    const QString &wsUrl() const { return m_wsUrl; }

    // Takes a typed address and remembers it. Empty when it was taken (or is the one in use),
    // else the translated text that says what a usable address looks like.
    Q_INVOKABLE QString choose(const QString &typed);

Q_SIGNALS:
    // Both base URLs have changed.
    void changed();

private:
    PreferenceStore &m_preferences;
    QString m_apiUrl;
    QString m_wsUrl;
    bool m_realtimeFixed;
};

} // namespace mivo
