#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <optional>

namespace mivo {

// Looks interface texts up by key in the built-in tables, for one language.
class AppLocalizations
{
public:
    static inline const QStringList supportedLanguages = {
        QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ja")};

    explicit AppLocalizations(QString locale) : m_locale(std::move(locale)) {}

    const QString &locale() const { return m_locale; }

    // The text for `key` in this language, else in English, else the key itself.
    QString tr(const QString &key) const;
    // Like tr, but none when no table holds the key.
    std::optional<QString> find(const QString &key) const;

    // The language part of a locale name ("zh_Hant_TW" -> "zh"), with legacy codes replaced
    // by their current ones ("iw" -> "he").
    static QString canonicalLanguage(const QString &locale);
    static bool isSupported(const QString &locale);

    // The language the interface uses: the pinned one when there is one (even unsupported, whose
    // texts then come from English), else the first of the system's preferred languages that is
    // supported, else English.
    static QString resolveLanguage(const std::optional<QString> &pinned,
                                   const QStringList &systemLanguages);

private:
    QString m_locale;
};

// Serves the tables to Qt's translation machinery, so that QML's qsTr("key") yields the text
// and a language change re-evaluates every such binding at once.
class AppTranslator final : public QTranslator
{
public:
    explicit AppTranslator(QString locale, QObject *parent = nullptr)
        : QTranslator(parent), m_localizations(std::move(locale))
    {
    }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }

private:
    AppLocalizations m_localizations;
};

} // namespace mivo
