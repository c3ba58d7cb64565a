#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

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
    // Neither an option nor a variable named the REST address: the server chosen on the login
    // screen, remembered between runs, is used in place of the default.
    bool serverChoosable = false;
    // Neither named the realtime address: it follows the REST one (http to ws, https to wss).
    bool realtimeDerived = false;

    // "--api-url URL" and "--ws-url URL" first, then MIVO_API_URL and MIVO_WS_URL, then the
    // local development server; without a realtime address, the REST one's. The history goes
    // to "--data-dir DIR", else MIVO_DATA_DIR, else the user's data folder ($XDG_DATA_HOME/mivo).
    static AppSettings resolve(const QStringList &arguments,
                               const QProcessEnvironment &environment);
    // These settings with the server a person chose, where the command line and environment
    // left the choice open.
    AppSettings withChosenServer(const std::optional<QString> &chosenApiUrl) const;
};

} // namespace mivo
