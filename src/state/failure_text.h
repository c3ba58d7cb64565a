#pragma once

#include <QString>

#include <exception>

namespace mivo {

// The one place a failure becomes text a person reads. The server's own refusal is shown as the
// server worded it; a broken answer or a lost connection gets a translated sentence, never the
// internals of what went wrong. `fallbackKey` names the text for a failure of no known kind.
QString userFacingError(const std::exception &failure,
                        const QString &fallbackKey = QStringLiteral("connectionFailed"));

// The interface text for `key` in the language the interface uses now.
QString translatedText(const QString &key);

} // namespace mivo
