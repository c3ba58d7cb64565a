#include "app_settings.h"

#include <QStandardPaths>

namespace mivo {

namespace {

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString pick(const QStringList &arguments, const QString &option,
             const QProcessEnvironment &environment, const QString &variable,
             const QString &fallback)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == option && i + 1 < arguments.size())
            return withoutTrailingSlash(arguments[i + 1]);
        if (arguments[i].startsWith(option + u'='))
            return withoutTrailingSlash(arguments[i].mid(option.size() + 1));
    }
    const QString fromEnvironment = environment.value(variable);
    if (!fromEnvironment.isEmpty())
        return withoutTrailingSlash(fromEnvironment);
    return fallback;
}

} // namespace

AppSettings AppSettings::resolve(const QStringList &arguments,
                                 const QProcessEnvironment &environment)
{
    AppSettings settings;
    settings.apiUrl = pick(arguments, QStringLiteral("--api-url"), environment,
                           QStringLiteral("MIVO_API_URL"), defaultApiUrl);
    settings.wsUrl = pick(arguments, QStringLiteral("--ws-url"), environment,
                          QStringLiteral("MIVO_WS_URL"), defaultWsUrl);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    settings.historyDir = pick(arguments, QStringLiteral("--data-dir"), environment,
                               QStringLiteral("MIVO_DATA_DIR"),
                               dataHome.isEmpty() ? QString() : dataHome + u"/mivo");
    return settings;
}

} // namespace mivo
