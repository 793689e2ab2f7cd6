/*
 * Checks text lookup, number formatting and the switching of languages. AppLocalizations keeps its
 * asset reader, loaded tables and current language for the whole process, so init resets them and
 * installs small in-memory tables before each test, and cleanup takes the reader away again. The
 * tests of the shipped tables clear the reader and reset once more, which makes the next load read
 * the compiled-in resources. The last two tests send a language choice through LanguageBloc and
 * LanguageConfigurationService, with and without a preference store behind them.
 */
#include "support/in_memory_preference_store.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/language/language_bloc.h"
#include "system/language/language_configuration_service.h"
#include "system/language/language_option.h"
#include "system/theme/theme_type.h"
#include "support/await.h"
#include "utils/json.h"
#include "utils/preference_keys.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

// Tables served from memory; every read is counted.
struct FakeAssets {
    QHash<QString, QByteArray> files;
    int reads = 0;
    void install()
    {
        // The reader keeps a pointer to this object, so the object must stay at its address for as
        // long as the reader is installed.
        AppLocalizations::setAssetReader([this](const QString &path) -> std::optional<QByteArray> {
            // Counted before the lookup, so asking for a missing file is a read too.
            ++reads;
            const auto it = files.constFind(path);
            if (it == files.constEnd())
                return std::nullopt;
            return *it;
        });
    }
};

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private:
    // A member and not a local of init, because the installed reader goes on using it throughout
    // the test. init assigns a fresh value to it, which leaves its address unchanged.
    FakeAssets m_assets;

private slots:
    // Resources linked in from a static library are not registered by themselves; this call does
    // it before the shipped tables are opened.
    void initTestCase() { Q_INIT_RESOURCE(assets); }

    void init()
    {
        // Drops tables cached by the previous test, which would otherwise answer in place of the
        // files set up here.
        AppLocalizations::resetForTests();
        m_assets = FakeAssets();
        m_assets.files.insert("lang/en.json", R"({"only_en":"English text","both":"Both EN","time_minutes_ago":"{count} min ago"})");
        // Three values here are not strings; the fallback test expects them as text.
        m_assets.files.insert("lang/de.json", R"({"both":"Beide DE","number":3,"real":2.5,"flag":true})");
        // This one is valid JSON but no object, the next is not JSON at all, and other languages
        // such as "ja" have no file. All three kinds of failure must end in the English text.
        m_assets.files.insert("lang/fr.json", R"(["not", "an", "object"])");
        m_assets.files.insert("lang/es.json", R"({broken)");
        m_assets.install();
    }
    void cleanup() { AppLocalizations::setAssetReader({}); }

    void languageTable()
    {
        const auto &all = language_option::all();
        QCOMPARE(all.size(), 34);
        QCOMPARE(language_option::code(all.first()), QStringLiteral("en"));
        QCOMPARE(language_option::code(all.last()), QStringLiteral("zh"));
        QCOMPARE(language_option::nativeName(LanguageOption::arabic), QStringLiteral("العربية"));
        QCOMPARE(language_option::flag(LanguageOption::english), QString::fromUcs4(U"\U0001F1EC\U0001F1E7"));
        QSet<QString> codes;
        for (auto option : all)
            codes.insert(language_option::code(option));
        // As many distinct codes as options, so no two languages share one.
        QCOMPARE(codes.size(), 34);
    }

    void fromLanguageCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("option");
        QTest::newRow("no") << "no" << int(LanguageOption::norwegian);
        // The comparison is case-sensitive, so "NO" is an unknown code, and unknown codes give
        // English. The same holds for "nb", since Norwegian is listed only as "no".
        QTest::newRow("NO") << "NO" << int(LanguageOption::english);
        QTest::newRow("nb") << "nb" << int(LanguageOption::english);
        QTest::newRow("zh") << "zh" << int(LanguageOption::chinese);
        QTest::newRow("empty") << "" << int(LanguageOption::english);
    }
    void fromLanguageCode()
    {
        QFETCH(QString, code);
        QFETCH(int, option);
        QCOMPARE(int(language_option::fromLanguageCode(code)), option);
    }

    void fallbackChain_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own table") << "de" << "both" << "Beide DE";
        QTest::newRow("english only, in german") << "de" << "only_en" << "English text";
        QTest::newRow("english only, in a broken table") << "es" << "only_en" << "English text";
        QTest::newRow("english only, in a non-object table") << "fr" << "both" << "Both EN";
        QTest::newRow("english only, in a missing table") << "ja" << "only_en" << "English text";
        // The last resort is the key itself.
        QTest::newRow("nowhere") << "de" << "missing_key" << "missing_key";
        QTest::newRow("number value") << "de" << "number" << "3";
        QTest::newRow("real value") << "de" << "real" << "2.5";
        QTest::newRow("bool value") << "de" << "flag" << "true";
    }
    void fallbackChain()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const AppLocalizations l10n = AppLocalizationsDelegate::load(language);
        QCOMPARE(l10n.translate(key), expected);
    }

    void translateCurrentAnswersNothingWhenEnglishHasNoText()
    {
        // Loading also makes the language current, so the returned object is not needed here.
        AppLocalizationsDelegate::load("de");
        QCOMPARE(AppLocalizations::currentLanguageCode(), QStringLiteral("de"));
        QCOMPARE(AppLocalizations::translateCurrent("both"), std::optional<QString>("Beide DE"));
        QCOMPARE(AppLocalizations::translateCurrent("only_en"), std::optional<QString>("English text"));
        // Where translate would hand back the key, translateCurrent gives nullopt, so a caller can
        // tell a missing text from a real one.
        QCOMPARE(AppLocalizations::translateCurrent("missing_key"), std::nullopt);
    }

    void tablesAreReadOnce()
    {
        AppLocalizationsDelegate::load("en");
        // The first load reads one file for each of the 34 languages, whichever one was asked for.
        // The missing files count as well, and later loads add no reads.
        QCOMPARE(m_assets.reads, 34);
        AppLocalizationsDelegate::load("de");
        AppLocalizationsDelegate::load("ar");
        QCOMPARE(m_assets.reads, 34);
        QCOMPARE(AppLocalizations::currentLanguageCode(), QStringLiteral("ar"));
    }

    void everyFileFailingIsRetriedByTheNextLoad()
    {
        m_assets.files.clear();
        AppLocalizationsDelegate::load("en");
        // With no file at all, none of the 34 reads yields a table, so nothing is kept and the
        // next load tries all 34 again, giving 68. In the test above most reads fail too, but a
        // few succeed and that is enough to stop the retry.
        QCOMPARE(m_assets.reads, 34);
        m_assets.files.insert("lang/en.json", R"({"k":"v"})");
        const AppLocalizations l10n = AppLocalizationsDelegate::load("en");
        QCOMPARE(m_assets.reads, 68);
        QCOMPARE(l10n.translate("k"), QStringLiteral("v"));
    }

    void shippedTablesLoadAndHoldTheKeysInUse()
    {
        // The fake reader has to go before the reset, so that the tables are next filled from the
        // resources.
        AppLocalizations::setAssetReader({});
        AppLocalizations::resetForTests();
        // Every shipped table is a JSON object, and English names every key the code uses.
        for (auto option : language_option::all()) {
            QFile file(":/lang/" + language_option::code(option) + ".json");
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            // With the last argument false, malformed text gives a discarded value and no
            // exception; is_object() is then false and the check below names the file.
            const Json json = Json::parse(file.readAll().toStdString(), nullptr, false);
            QVERIFY2(json.is_object(), qPrintable(file.fileName()));
        }
        // The free functions translate, themeTypeDisplayName and currentLayoutDirection take no
        // language, so the active one has to be set before they are called.
        AppLocalizations::setActive(AppLocalizationsDelegate::load("en"));
        for (const char *key : {"theme_light", "theme_dark", "theme_system", "time_just_now", "time_minutes_ago",
                                "time_hours_ago", "time_days_ago", "auth_loading"}) {
            // A missing text comes back as its key, so equality here means that English lacks it.
            QVERIFY2(translate(key) != QLatin1String(key), key);
        }
        QCOMPARE(themeTypeDisplayName(ThemeType::dark), QStringLiteral("Dark"));
        AppLocalizations::setActive(AppLocalizationsDelegate::load("ar"));
        QCOMPARE(currentLayoutDirection(), Qt::RightToLeft);
        AppLocalizations::setActive(AppLocalizationsDelegate::load("en"));
        QCOMPARE(currentLayoutDirection(), Qt::LeftToRight);
    }

    // The main tables and every area's part (lang/<area>/<code>.json), each against English's.
    // A key lives in one part only (else which text wins would depend on the folder order), and
    // the loaded English table holds every part's keys.
    void shippedTablePartsAreDisjoint()
    {
        AppLocalizations::setAssetReader({});
        AppLocalizations::resetForTests();
        // Maps each key to the part where it was last seen, so a repeat can be reported with both
        // files.
        QHash<QString, QString> owner;
        QStringList parts{QStringLiteral(":/lang/en.json")};
        // Each folder below :/lang is an area with its own English file.
        for (const QString &area : QDir(QStringLiteral(":/lang")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            parts << QStringLiteral(":/lang/") + area + QStringLiteral("/en.json");
        // The table as the application merges it; the texts read straight from the files are
        // compared with it at the end.
        const AppLocalizations english = AppLocalizationsDelegate::load("en");
        QHash<QString, QString> texts;
        QStringList twice;
        for (const QString &part : parts) {
            QFile file(part);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(part));
            const Json json = Json::parse(file.readAll().toStdString(), nullptr, false);
            QVERIFY2(json.is_object(), qPrintable(part));
            for (const auto &[key, value] : json.items()) {
                const QString name = QString::fromStdString(key);
                if (owner.contains(name))
                    twice << name + " (" + owner.value(name) + ", " + part + ")";
                owner.insert(name, part);
                // Throws when a value is not a string, so English tables may hold nothing but
                // texts.
                texts.insert(name, QString::fromStdString(value.get<std::string>()));
            }
        }
        QVERIFY2(twice.isEmpty(), qPrintable("keys in two tables: " + twice.join("; ")));
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            QCOMPARE(english.translate(it.key()), it.value());
    }

    void shippedTableMatchesEnglish_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("language");
        // The first entry has no area name and stands for the main tables directly in :/lang.
        QStringList areas{QString()};
        areas += QDir(QStringLiteral(":/lang")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &area : areas) {
            for (auto option : language_option::all()) {
                const QString code = language_option::code(option);
                // English is the reference for the others and gets no row.
                if (code != QLatin1String("en"))
                    QTest::newRow(qPrintable(area.isEmpty() ? code : area + '/' + code)) << area << code;
            }
        }
    }

    // Every table holds exactly English's keys, each a non-empty text with the same placeholders
    // ({name} and %1 forms, counted), so no screen falls back to English or loses a value.
    void shippedTableMatchesEnglish()
    {
        QFETCH(QString, area);
        QFETCH(QString, language);
        const auto readTable = [&area](const QString &code) {
            QFile file(":/lang/" + (area.isEmpty() ? QString() : area + '/') + code + ".json");
            // A file that cannot be opened gives a null value, which fails the is_object check in
            // the test body. The QVERIFY macros return without a value and so cannot be used
            // inside this lambda.
            if (!file.open(QIODevice::ReadOnly))
                return Json();
            return Json::parse(file.readAll().toStdString(), nullptr, false);
        };
        const auto placeholders = [](const QString &text) {
            static const QRegularExpression pattern(QStringLiteral(R"(\{\w+\}|%\d+)"));
            QStringList found;
            for (auto it = pattern.globalMatch(text); it.hasNext();)
                found << it.next().captured();
            // Sorted because a translation may reorder its placeholders: "%1 of %2" and "%2: %1"
            // both give [%1, %2]. Repeats are kept, so using %1 twice where English has it once is
            // a mismatch.
            found.sort();
            return found;
        };
        const Json english = readTable(QStringLiteral("en"));
        const Json table = readTable(language);
        QVERIFY2(english.is_object(), qPrintable("no English table in " + area));
        QVERIFY2(table.is_object(), qPrintable(language));

        QStringList missing;
        for (const auto &[key, value] : english.items()) {
            const auto it = table.find(key);
            if (it == table.end()) {
                // Missing keys are collected so that one run reports them together, while an empty
                // text or a wrong placeholder ends the row at once.
                missing << QString::fromStdString(key);
                continue;
            }
            QVERIFY2(it->is_string() && !it->get<std::string>().empty(), key.c_str());
            const QStringList expected = placeholders(QString::fromStdString(value.get<std::string>()));
            const QStringList actual = placeholders(QString::fromStdString(it->get<std::string>()));
            QVERIFY2(actual == expected, qPrintable(QString::fromStdString(key) + ": has [" + actual.join(", ")
                                                    + "], English has [" + expected.join(", ") + "]"));
        }
        QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing.join(", ")));
        QStringList extra;
        // The loop above goes through English's keys and cannot see keys that only this table has,
        // hence the second pass.
        for (const auto &[key, value] : table.items()) {
            if (!english.contains(key))
                extra << QString::fromStdString(key);
        }
        QVERIFY2(extra.isEmpty(), qPrintable("extra: " + extra.join(", ")));
    }

    void tablesKeepToTheirScript_data()
    {
        QTest::addColumn<QString>("language");
        for (auto option : language_option::all()) {
            const QString code = language_option::code(option);
            QTest::newRow(qPrintable(code)) << code;
        }
    }

    // A Cyrillic table has no Latin letters and every other table no Cyrillic ones, in every area,
    // apart from placeholders, addresses, and the names and terms kept as their users know them.
    void tablesKeepToTheirScript()
    {
        QFETCH(QString, language);
        // These terms are blanked out before the letters are looked at. The Unicode option makes
        // \b treat Cyrillic letters as word characters; without it "ID" glued to a Cyrillic ending
        // would count as a separate word and be excused.
        static const QRegularExpression kept(
            QStringLiteral(R"(\b(?:App Store|Google Play|Tallyfox|Slack|CSV|UTF-8|MCP|ASO|iOS|Android|bundle ID|ID|OK)\b)"
                           R"(|"keyword"|\.csv\b|https?://\S+|\S+@\S+|\{\w+\}|%\d+)"),
            QRegularExpression::UseUnicodePropertiesOption);
        static const QStringList cyrillic{QStringLiteral("bg"), QStringLiteral("ru"), QStringLiteral("sr"),
                                          QStringLiteral("uk")};
        // Only one script is looked for in each table. Digits, spaces and punctuation belong to
        // neither and pass, and a table in a third script, such as Arabic, may hold Latin letters.
        const QChar::Script foreign = cyrillic.contains(language) ? QChar::Script_Latin : QChar::Script_Cyrillic;
        QStringList parts{QStringLiteral(":/lang/") + language + QStringLiteral(".json")};
        // An area folder must have a file for this language, as each part listed here has to open.
        for (const QString &area : QDir(QStringLiteral(":/lang")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            parts << QStringLiteral(":/lang/") + area + QLatin1Char('/') + language + QStringLiteral(".json");
        QStringList mixed;
        for (const QString &part : parts) {
            QFile file(part);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(part));
            const Json table = Json::parse(file.readAll().toStdString(), nullptr, false);
            QVERIFY2(table.is_object(), qPrintable(part));
            for (const auto &[key, value] : table.items()) {
                const QString text = QString(QString::fromStdString(value.get<std::string>())).replace(kept, QStringLiteral(" "));
                for (const QChar c : text) {
                    if (c.script() == foreign) {
                        mixed << QString::fromStdString(key);
                        // One foreign letter is enough; stopping here lists the key once for this
                        // part.
                        break;
                    }
                }
            }
        }
        // The message gives the full count but only the first 12 keys, to keep it readable.
        QVERIFY2(mixed.isEmpty(), qPrintable(QString::number(mixed.size()) + " texts in the other script: " +
                                             mixed.mid(0, 12).join(QStringLiteral(", "))));
    }

    void formatCount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en" << qint64(1234567) << "1,234,567";
        QTest::newRow("de") << "de" << qint64(1234567) << "1.234.567";
        QTest::newRow("fr") << "fr" << qint64(1234) << QString("1\u202F234");
        // French groups with U+202F, the narrow no-break space, which is a different character
        // from the U+00A0 expected for Norwegian, Polish and others below.
        QTest::newRow("small") << "de" << qint64(999) << "999";
        QTest::newRow("negative") << "en" << qint64(-1500) << "-1,500";
        // A code without a known format is written the English way.
        QTest::newRow("unknown language uses en") << "xx" << qint64(1234) << "1,234";
        // Norwegian is tabled as "no" and written as "nb"; the separators are no-break spaces.
        QTest::newRow("no") << "no" << qint64(1234567) << QString("1\u00A0234\u00A0567");
        // A four-digit number stays ungrouped in these; longer ones are grouped in threes.
        QTest::newRow("es 4 digits") << "es" << qint64(1234) << "1234";
        QTest::newRow("es 5 digits") << "es" << qint64(12345) << "12.345";
        QTest::newRow("es 7 digits") << "es" << qint64(1234567) << "1.234.567";
        QTest::newRow("es negative") << "es" << qint64(-1234567890) << "-1.234.567.890";
        QTest::newRow("pl") << "pl" << qint64(1234567) << QString("1\u00A0234\u00A0567");
        QTest::newRow("bg") << "bg" << qint64(1234567) << QString("1\u00A0234\u00A0567");
        QTest::newRow("sq") << "sq" << qint64(1234567) << QString("1\u00A0234\u00A0567");
        QTest::newRow("sq 4 digits") << "sq" << qint64(1234) << "1234";
        // The language's own digits where it has them.
        QTest::newRow("ar") << "ar" << qint64(1234567) << QString::fromUtf8("١٬٢٣٤٬٥٦٧");
        QTest::newRow("bn") << "bn" << qint64(1234) << QString::fromUtf8("১,২৩৪");
        // Hindi grouping takes three digits from the right and then two at a time: 567, then 34,
        // then 12.
        QTest::newRow("hi keeps Western digits") << "hi" << qint64(1234567) << "12,34,567";
        // The smallest qint64 has no positive counterpart in its type, so code that negates the
        // value before grouping its digits would overflow here.
        QTest::newRow("largest") << "es" << std::numeric_limits<qint64>::min() << "-9.223.372.036.854.775.808";
    }
    void formatCount()
    {
        QFETCH(QString, language);
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        // Built straight from the code without load, so the format depends on the language alone
        // and not on its text table.
        QCOMPARE(AppLocalizations(language).formatCount(value), expected);
    }

    void blocStoresThenEmits()
    {
        auto store = std::make_shared<testkit::InMemoryPreferenceStore>();
        // The instance is process-wide and stays set after this test; the next one replaces it
        // with none.
        PreferenceStore::setInstance(store);
        LanguageConfigurationService service;
        // Awaited before the bloc is built, so that the service is ready when the bloc asks for
        // the stored language. With nothing stored, the state starts as English.
        testkit::await(service.initialize());
        LanguageBloc bloc([&] { return &service; });
        QCOMPARE(bloc.state().option, LanguageOption::english);
        // The spy has to be in place before the event is added, or the change could be missed.
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add(LanguageChanged{LanguageOption::german});
        QCOMPARE(spy.count(), 0); // queued, never inside add()
        // Runs the event loop, which is what lets the queued event be handled.
        QVERIFY(spy.wait(1000));
        QCOMPARE(bloc.state().option, LanguageOption::german);
        // Checked as soon as the state change has been seen: by then the choice is already in the
        // service and in the store behind it.
        QCOMPARE(service.getLanguageCode(), std::optional<QString>("de"));
        QCOMPARE(store->getString(prefkeys::languageCode), std::optional<QString>("de"));
    }

    void serviceWithoutStore()
    {
        PreferenceStore::setInstance(nullptr);
        LanguageConfigurationService service;
        testkit::await(service.initialize());
        // Without a store the call still completes, but nothing is remembered, so the getter has
        // no value.
        testkit::await(service.setLanguageCode("fr"));
        QCOMPARE(service.getLanguageCode(), std::nullopt);
        // The bloc still switches without a place to store the choice.
        LanguageBloc bloc([] { return nullptr; });
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add(LanguageChanged{LanguageOption::french});
        // The bloc has no service to write to, yet it must still emit the new state.
        QVERIFY(spy.wait(1000));
        QCOMPARE(bloc.state().option, LanguageOption::french);
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
