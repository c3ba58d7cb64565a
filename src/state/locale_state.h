#pragma once

#include "preference_store.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace mivo {

// The interface language the user pinned, if any; kept under "mivo_locale".
class LocaleState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application root")
    // Empty when the system language applies.
    Q_PROPERTY(QString locale READ localeText NOTIFY changed)

public:
    static inline const QString localeKey = QStringLiteral("mivo_locale");

    // Reads the saved choice at once.
    explicit LocaleState(PreferenceStore &preferences, QObject *parent = nullptr);

    const std::optional<QString> &locale() const { return m_locale; }
    QString localeText() const { return m_locale.value_or(QString()); }

    // Pins a language ("en", "zh", "ja"), or follows the system again with none.
    void setLocale(std::optional<QString> code);
    Q_INVOKABLE void setLocaleCode(const QString &code);
    Q_INVOKABLE void followSystem() { setLocale(std::nullopt); }

Q_SIGNALS:
    void changed();

private:
    void load();

    PreferenceStore &m_preferences;
    std::optional<QString> m_locale;
};

} // namespace mivo
