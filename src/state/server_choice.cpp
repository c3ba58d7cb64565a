#include "server_choice.h"

#include "failure_text.h"
#include "server_address.h"

namespace mivo {

ServerChoice::ServerChoice(PreferenceStore &preferences, QString apiUrl, QString wsUrl,
                           bool realtimeFixed, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_apiUrl(std::move(apiUrl)),
      m_wsUrl(std::move(wsUrl)), m_realtimeFixed(realtimeFixed)
{
}

std::optional<QString> ServerChoice::remembered(const PreferenceStore &preferences)
{
    const std::optional<QString> saved = preferences.text(rememberedKey);
    return saved ? serverBaseFromTyped(*saved) : std::nullopt;
}

QString ServerChoice::choose(const QString &typed)
{
    const std::optional<QString> base = serverBaseFromTyped(typed);
    if (!base)
        return translatedText(QStringLiteral("serverAddressInvalid"));
    if (*base == m_apiUrl)
        return {};
    m_apiUrl = *base;
    if (!m_realtimeFixed)
        m_wsUrl = realtimeUrlFor(m_apiUrl);
    m_preferences.setText(rememberedKey, m_apiUrl);
    Q_EMIT changed();
    return {};
}

} // namespace mivo
