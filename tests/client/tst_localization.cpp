// Translation lookup, language choice and its persistence.
#include "app_localizations.h"
#include "locale_state.h"
#include "memory_preference_store.h"
#include "translation_tables.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace mivo;

// Checks each layer of localization apart from any screen: the raw translation table, the lookup
// built on it, the choice of language, the Qt translator and the stored choice. The two
// data-driven tests get their rows from the matching _data slots, which Qt Test pairs by name. The
// tests share no fields, so each builds its own store and objects and can run alone.
class TestLocalization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyLanguageHasEveryKey();
    void lookup_data();
    void lookup();
    void resolveLanguage_data();
    void resolveLanguage();
    void translatorServesQmlLookups();
    void choiceIsStoredAndRestored();
    void followSystemRemovesTheChoice();
};

void TestLocalization::everyLanguageHasEveryKey()
{
    // The views own no text, so the table rows must outlive this set.
    QSet<QStringView> keys;
    for (const TranslationRow &row : translationRows()) {
        // Tested before the insert because a set silently drops a repeat; this way the failure
        // message names the duplicate key.
        QVERIFY2(!keys.contains(row.key), qPrintable(row.key.toString()));
        keys.insert(row.key);
        QVERIFY(!row.en.isEmpty() && !row.zh.isEmpty() && !row.ja.isEmpty());
    }
    // The rows are unique by now, so a different size means a row was added or removed without
    // updating the declared count. The cast gives QCOMPARE the same type on both sides.
    QCOMPARE(keys.size(), qsizetype(translationKeyCount));
}

void TestLocalization::lookup_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("english") << "en"
                             << "login"
                             << "Login";
    QTest::newRow("chinese") << "zh"
                             << "login"
                             << "登录";
    QTest::newRow("japanese") << "ja"
                              << "login"
                              << "ログイン";
    // Only the language part decides: zh_Hant_TW gives the zh text, with an underscore as
    // separator here and a hyphen in the ja-JP row below.
    QTest::newRow("traditional chinese uses zh") << "zh_Hant_TW"
                                                 << "chats"
                                                 << "会话";
    QTest::newRow("region ignored") << "ja-JP"
                                    << "me"
                                    << "自分";
    QTest::newRow("line break kept") << "en"
                                     << "noMessages"
                                     << "No messages yet.\nSay hello!";
    QTest::newRow("title is one word everywhere") << "ja"
                                                  << "appTitle"
                                                  << "Velmora";
    QTest::newRow("unsupported falls back to english") << "fr"
                                                       << "cancel"
                                                       << "Cancel";
    QTest::newRow("unknown key is itself") << "zh"
                                           << "noSuchKey"
                                           << "noSuchKey";
    // Both fallbacks together: de has no table, and English lacks the key too, so the key comes
    // back unchanged.
    QTest::newRow("unknown key, unsupported") << "de"
                                              << "noSuchKey"
                                              << "noSuchKey";
}

void TestLocalization::lookup()
{
    QFETCH(QString, locale);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(AppLocalizations(locale).tr(key), expected);
}

void TestLocalization::resolveLanguage_data()
{
    QTest::addColumn<QString>("pinned"); // empty: none
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("expected");

    QTest::newRow("system japanese") << "" << QStringList{"ja-JP"} << "ja";
    QTest::newRow("system chinese script") << "" << QStringList{"zh-Hans-CN"} << "zh";
    QTest::newRow("system german") << "" << QStringList{"de-DE"} << "en";
    // The list is walked in order of preference: fr-FR is skipped as unsupported and ja is taken
    // before zh is reached.
    QTest::newRow("first supported preference") << "" << QStringList{"fr-FR", "ja", "zh"} << "ja";
    QTest::newRow("no system languages") << "" << QStringList{} << "en";
    QTest::newRow("pinned wins") << "zh" << QStringList{"ja-JP"} << "zh";
    // A pinned language is returned even with no translations for it; falling back to English is
    // left to the lookup, as its fr row shows.
    QTest::newRow("pinned unsupported kept") << "fr" << QStringList{"ja-JP"} << "fr";
    QTest::newRow("legacy code canonical") << "iw" << QStringList{} << "he";
}

void TestLocalization::resolveLanguage()
{
    QFETCH(QString, pinned);
    QFETCH(QStringList, system);
    QFETCH(QString, expected);
    // Turns the table's empty string into a real absence, so resolveLanguage never receives an
    // empty pin from these rows.
    const auto pin = pinned.isEmpty() ? std::nullopt : std::optional<QString>(pinned);
    QCOMPARE(AppLocalizations::resolveLanguage(pin, system), expected);
}

void TestLocalization::translatorServesQmlLookups()
{
    AppTranslator translator(QStringLiteral("zh"));
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(QCoreApplication::translate("LoginScreen", "login"), QStringLiteral("登录"));
    // Qt returns the source text when no translator supplies one, so an unknown key shows as
    // itself in QML.
    QCOMPARE(QCoreApplication::translate("LoginScreen", "noSuchKey"), QStringLiteral("noSuchKey"));
    // Installed translators are application-wide, so this one is taken out before later tests run.
    QCoreApplication::removeTranslator(&translator);
}

void TestLocalization::choiceIsStoredAndRestored()
{
    MemoryPreferenceStore preferences;
    {
        LocaleState state(preferences);
        QVERIFY(!state.locale());
        // The spy must be connected before setLocale, or the one expected signal would be missed.
        QSignalSpy changed(&state, &LocaleState::changed);
        state.setLocale(QStringLiteral("zh"));
        QCOMPARE(changed.size(), 1);
    }
    QCOMPARE(preferences.text(LocaleState::localeKey),
             std::optional<QString>(QStringLiteral("zh")));
    // The first state is already destroyed, so the value can only come from the preference store.
    LocaleState restarted(preferences);
    QCOMPARE(restarted.locale(), std::optional<QString>(QStringLiteral("zh")));
}

void TestLocalization::followSystemRemovesTheChoice()
{
    MemoryPreferenceStore preferences;
    // Written before the state is built, as if left by an earlier run.
    preferences.setText(LocaleState::localeKey, QStringLiteral("ja"));
    LocaleState state(preferences);
    QCOMPARE(state.locale(), std::optional<QString>(QStringLiteral("ja")));
    state.followSystem();
    QVERIFY(!state.locale());
    // The key itself must be gone, not just empty, so that the next start finds no choice at all.
    QVERIFY(!preferences.contains(LocaleState::localeKey));
}

// Creates a QCoreApplication without a GUI, which is enough for installing translators.
QTEST_GUILESS_MAIN(TestLocalization)
#include "tst_localization.moc"
