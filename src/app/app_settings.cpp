/*
 * Works out which servers and data directory the program uses. resolve() takes each value from the
 * command line, then the environment, then a default, and records whether the two server addresses
 * were given. withChosenServer() relies on those flags to apply a later choice without overriding
 * an explicit setting.
 */
#include "app_settings.h"

#include "server_address.h"

#include <QStandardPaths>

namespace mivo {

namespace {

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// The option's value, else the variable's; none when neither is given.
std::optional<QString> given(const QStringList &arguments, const QString &option,
                             const QProcessEnvironment &environment, const QString &variable)
{
    // The first usable occurrence wins, in either form: "--api-url X" or "--api-url=X". An option
    // that comes last without a value is passed over, so the environment can still supply one.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == option && i + 1 < arguments.size())
            return withoutTrailingSlash(arguments[i + 1]);
        if (arguments[i].startsWith(option + u'='))
            return withoutTrailingSlash(arguments[i].mid(option.size() + 1));
    }
    const QString fromEnvironment = environment.value(variable);
    // A variable set to nothing counts as not given, whereas "--api-url=" counts as given, with an
    // empty value.
    if (!fromEnvironment.isEmpty())
        return withoutTrailingSlash(fromEnvironment);
    return std::nullopt;
}

} // namespace

AppSettings AppSettings::resolve(const QStringList &arguments,
                                 const QProcessEnvironment &environment)
{
    AppSettings settings;
    const std::optional<QString> api =
        given(arguments, QStringLiteral("--api-url"), environment, QStringLiteral("MIVO_API_URL"));
    const std::optional<QString> ws =
        given(arguments, QStringLiteral("--ws-url"), environment, QStringLiteral("MIVO_WS_URL"));
    settings.serverChoosable = !api;
    settings.realtimeDerived = !ws;
    settings.apiUrl = api.value_or(defaultApiUrl);
    settings.wsUrl = ws.value_or(realtimeUrlFor(settings.apiUrl));
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data location the directory stays empty; appending regardless would give "/mivo"
    // at the file system root.
    settings.historyDir =
        given(arguments, QStringLiteral("--data-dir"), environment, QStringLiteral("MIVO_DATA_DIR"))
            .value_or(dataHome.isEmpty() ? QString() : dataHome + u"/mivo");
    return settings;
}

AppSettings AppSettings::withChosenServer(const std::optional<QString> &chosenApiUrl) const
{
    AppSettings settings = *this;
    // An API address from the command line or environment outranks the chosen server.
    if (!serverChoosable || !chosenApiUrl)
        return settings;
    settings.apiUrl = *chosenApiUrl;
    // A derived realtime address must follow the new server; one given explicitly stays as it was.
    if (realtimeDerived)
        settings.wsUrl = realtimeUrlFor(settings.apiUrl);
    return settings;
}

} // namespace mivo
