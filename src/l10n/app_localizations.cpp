/*
 * Finds interface texts by key through a hash over the table rows. Lookup, support check and
 * language choice all shorten a locale name with canonicalLanguage first, so "ZH-tw" and "zh" act
 * alike.
 */
#include "app_localizations.h"

#include "translation_tables.h"

#include <QHash>

namespace mivo {

namespace {

const QHash<QStringView, const TranslationRow *> &rowsByKey()
{
    // Built once, on first use. It holds views and pointers into the rows, so the table must stay
    // in place for the program's lifetime; of two rows with one key the later wins.
    static const QHash<QStringView, const TranslationRow *> index = [] {
        QHash<QStringView, const TranslationRow *> byKey;
        for (const TranslationRow &row : translationRows())
            byKey.insert(row.key, &row);
        return byKey;
    }();
    return index;
}

std::optional<QStringView> textIn(const TranslationRow &row, const QString &language)
{
    if (language == u"en")
        return row.en;
    if (language == u"zh")
        return row.zh;
    if (language == u"ja")
        return row.ja;
    return std::nullopt;
}

} // namespace

std::optional<QString> AppLocalizations::find(const QString &key) const
{
    const auto it = rowsByKey().constFind(QStringView(key));
    if (it == rowsByKey().cend())
        return std::nullopt;
    const TranslationRow &row = **it;
    // For "fr_CA" the language is "fr", textIn has no column for it, and the English text is
    // returned.
    return textIn(row, canonicalLanguage(m_locale)).value_or(row.en).toString();
}

QString AppLocalizations::tr(const QString &key) const
{
    return find(key).value_or(key);
}

QString AppLocalizations::canonicalLanguage(const QString &locale)
{
    static const QHash<QString, QString> legacy = {
        {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")},
        {QStringLiteral("jw"), QStringLiteral("jv")},
    };
    // Without a separator the whole name is the language; an empty name stays empty.
    qsizetype end = 0;
    while (end < locale.size() && locale[end] != u'_' && locale[end] != u'-')
        ++end;
    const QString language = locale.left(end).toLower();
    return legacy.value(language, language);
}

bool AppLocalizations::isSupported(const QString &locale)
{
    return supportedLanguages.contains(canonicalLanguage(locale));
}

QString AppLocalizations::resolveLanguage(const std::optional<QString> &pinned,
                                          const QStringList &systemLanguages)
{
    if (pinned)
        return canonicalLanguage(*pinned);
    // The user's order decides: "fr-FR", "ja-JP", "en-US" gives "ja".
    for (const QString &preferred : systemLanguages) {
        if (isSupported(preferred))
            return canonicalLanguage(preferred);
    }
    return supportedLanguages.first();
}

QString AppTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    // An empty answer lets Qt show the source text, which is the key itself.
    return m_localizations.find(QString::fromUtf8(sourceText)).value_or(QString());
}

} // namespace mivo
