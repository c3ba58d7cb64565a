#include "failure_text.h"

#include "api_errors.h"
#include "app_localizations.h"

#include <QCoreApplication>

namespace mivo {

QString translatedText(const QString &key)
{
    const QByteArray source = key.toUtf8();
    const QString text = QCoreApplication::translate("mivo", source.constData());
    // Without the interface's translator installed (a bare store in a test), English serves.
    return text == key ? AppLocalizations(QStringLiteral("en")).tr(key) : text;
}

QString userFacingError(const std::exception &failure, const QString &fallbackKey)
{
    if (const auto *refused = dynamic_cast<const ApiException *>(&failure))
        return refused->error();
    if (dynamic_cast<const DecodeError *>(&failure))
        return translatedText(QStringLiteral("invalidResponse"));
    if (dynamic_cast<const TransportError *>(&failure))
        return translatedText(QStringLiteral("connectionFailed"));
    return translatedText(fallbackKey);
}

} // namespace mivo
