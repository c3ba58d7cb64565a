#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace mivo {

// Where the server is: the REST base URL and the realtime base URL, both without a trailing "/".
struct AppSettings
{
    static inline const QString defaultApiUrl = QStringLiteral("http://127.0.0.1:8080");
    static inline const QString defaultWsUrl = QStringLiteral("ws://127.0.0.1:8080");

    QString apiUrl = defaultApiUrl;
    QString wsUrl = defaultWsUrl;
    // Where each account's local history file goes; none keeps no history on this device.
    QString historyDir;

    // "--api-url URL" and "--ws-url URL" first, then MIVO_API_URL and MIVO_WS_URL, then the
    // local development server. The history goes to "--data-dir DIR", else MIVO_DATA_DIR, else
    // the user's data folder ($XDG_DATA_HOME/mivo).
    static AppSettings resolve(const QStringList &arguments, const QProcessEnvironment &environment);
};

} // namespace mivo
