// The settings page while the theme and the language change under it, chosen on the page itself
// in the running application's root: titles, captions, rows and the reports card take the new
// theme's colours and the new language's texts and direction at once, without leaving the page.

#include "utils/preference_keys.h"
#include "resources/widgets/shared/settings/settings_row.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/elided_text_label.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/themed_label.h"
#include "system/extensions/build_context_extension.h"
#include "routes/settings/global_settings_route.h"
#include "routes/settings/widgets/appearance_controls.h"
#include "routes/settings/widgets/reports/report_subscription_tile.h"
#include "routes/settings/widgets/reports/reports_settings_section.h"
#include "settings_test_kit.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "system/language/language_bloc.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_custom_cubit.h"
#include "system/theme/theme_service.h"
#include "tallyfox_desk_app.h"

#include <QApplication>
#include <QTest>

namespace {

// Reads the palette role that a label paints its text with, so it sees colours set through the
// palette.
QColor textColor(const QWidget *label) { return label->palette().color(QPalette::WindowText); }

// What the page shows in one theme and language, read from its widgets.
struct Seen {
    // The colours that expectTheme() compares, one for each kind of text on the page.
    QColor title, caption, rowTitle, rowSubtitle, reportsCaption, reportsTitle, reportsDescription, tileSummary, tileMeta;
    // Texts are copied as they stood at the time of reading, so an earlier snapshot can still be
    // compared after the page has changed its language.
    QString titleText, captionText, rowText, reportsCaptionText, reportsTitleText, addEmailText, tileMetaText;
    Qt::LayoutDirection direction;
};

} // namespace

// One long test drives a single page through its changes. After each change it waits until the
// page has followed, takes a snapshot with read(), and hands that to expectTheme() or
// expectTexts(). Earlier snapshots stay in use: the dark one holds the English texts, the first
// German one is what the return from Arabic is measured against.
class TestSettingsLive : public QObject {
    Q_OBJECT

    static Seen read(GlobalSettingsRoute &page)
    {
        ReportsSettingsSection *reports = page.reportsSection();
        // value(0) gives a null pointer for an empty list and the tile is used below, so the
        // caller must wait until the card has a tile.
        ReportSubscriptionTile *tile = reports->tiles().value(0);
        // The row is looked up by its translation key, which stays the same in each language.
        SettingsRow *row = page.row(QStringLiteral("settings_menu_bar"));
        Seen s;
        s.title = textColor(page.titleLabel());
        s.caption = textColor(page.captions().first());
        s.rowTitle = textColor(row->titleLabel());
        s.rowSubtitle = textColor(row->subtitleLabel());
        s.reportsCaption = textColor(reports->caption());
        s.reportsTitle = textColor(reports->titleLabel());
        s.reportsDescription = textColor(reports->descriptionLabel());
        s.tileSummary = textColor(tile->summaryLabel());
        s.tileMeta = textColor(tile->metaLabel());
        s.titleText = page.titleLabel()->text();
        s.captionText = page.captions().first()->text();
        s.rowText = row->title();
        s.reportsCaptionText = reports->caption()->text();
        s.reportsTitleText = reports->titleLabel()->text();
        s.addEmailText = reports->addEmailButton()->label();
        s.tileMetaText = tile->metaLabel()->text();
        s.direction = page.titleLabel()->layoutDirection();
        return s;
    }

    // Ties each text to its role in the theme, for example row titles to textPrimary and row
    // subtitles to textTertiary. A failing QCOMPARE returns from this helper alone; the test is
    // marked as failed but its next steps still run.
    static void expectTheme(const Seen &s, const CustomThemes &c)
    {
        QCOMPARE(s.title, c.textPrimary);
        QCOMPARE(s.caption, c.textSecondary);
        QCOMPARE(s.rowTitle, c.textPrimary);
        QCOMPARE(s.rowSubtitle, c.textTertiary);
        QCOMPARE(s.reportsCaption, c.textSecondary);
        QCOMPARE(s.reportsTitle, c.textPrimary);
        QCOMPARE(s.reportsDescription, c.textSecondary);
        QCOMPARE(s.tileSummary, c.textPrimary);
        QCOMPARE(s.tileMeta, c.textMuted);
    }

    // translate() answers in the language of the moment, so the snapshot must have been taken in
    // the language that is active when this is called.
    static void expectTexts(const Seen &s)
    {
        QCOMPARE(s.titleText, translate(QStringLiteral("settings_title")));
        QCOMPARE(s.captionText, translate(QStringLiteral("settings_section_general")));
        QCOMPARE(s.rowText, translate(QStringLiteral("settings_menu_bar")));
        QCOMPARE(s.reportsCaptionText, translate(QStringLiteral("reports_title")));
        QCOMPARE(s.reportsTitleText, translate(QStringLiteral("reports_card_title")));
        QCOMPARE(s.addEmailText, translate(QStringLiteral("reports_add_email")));
        // The line holds more than this phrase, hence contains(). The report given by fetchAll
        // names no earlier sending, so the phrase has to be there.
        QVERIFY2(s.tileMetaText.contains(translate(QStringLiteral("reports_never_sent"))), qPrintable(s.tileMetaText));
    }

private slots:
    void initTestCase()
    {
        settings_test::loadEnglish();
        // Without motion, a colour read just after a change is the final one and not a step on the
        // way to it.
        Motion::setStill(true);
    }

    void themeAndLanguageChosenOnThePage()
    {
        auto store = std::make_shared<testkit::InMemoryPreferenceStore>();
        // The store has to be in place, with its theme value written, before the theme service
        // initializes; otherwise the page would not start dark.
        PreferenceStore::setInstance(store);
        store->setInt(prefkeys::selectedTheme, 1); // dark
        ThemeService::instance().initialize();
        // The page takes its report sources from this static member, so it is set before the page
        // is built and emptied again at the end of the test.
        GlobalSettingsRoute::reportSources = [] {
            ReportsSettingsBloc::Sources s;
            s.backend.teamId = [] { return std::optional<QString>(QStringLiteral("t1")); };
            // Stands in for the backend's list request, so this test needs no server. It gives one
            // enabled daily report whatever team is passed.
            s.fetchAll = [](QString) -> QCoro::Task<QList<ReportSubscription>> {
                co_return QList<ReportSubscription>{ReportSubscription::fromMap(
                    Json::parse(R"({"id":"r1","channel":"email","frequency":"daily","hour":9,"timezone":"UTC",)"
                                R"("recipients":["a@example.com"],"enabled":true})"))};
            };
            s.localTimezone = []() -> QCoro::Task<QString> { co_return QStringLiteral("UTC"); };
            s.applications = [] { return QList<Application>(); };
            s.currentUserEmail = [] { return QStringLiteral("a@example.com"); };
            return s;
        };
        {
            // The inner block makes the root, and the page it owns, go away before the report
            // sources and the store are taken back below.
            TallyfoxDeskApp root(nullptr);
            root.resize(1000, 900);
            GlobalSettingsBloc::Sources sources;
            sources.activeTeamId = [] { return QStringLiteral("t1"); };
            auto *page = new GlobalSettingsRoute(MainWindowLink{}, sources, &root);
            page->setGeometry(0, 0, 1000, 900);
            root.show();
            // The root has content of its own, and raising puts the page above its siblings.
            page->raise();
            QVERIFY(QTest::qWaitForWindowExposed(&root));
            // The reports arrive through a coroutine after the page is shown, and read() needs a
            // tile to look at.
            QTRY_VERIFY(!page->reportsSection()->tiles().isEmpty());
            QTRY_VERIFY(CurrentTheme::instance().isDark());
            const Seen dark = read(*page);
            expectTheme(dark, CustomThemes::darkTheme());

            // Light, chosen on the page's own theme card: every part takes the light colours.
            ThemeOptionCard *light = page->themeCards().at(0);
            // Fails here if the cards change their order, instead of letting the click below
            // choose another theme.
            QCOMPARE(light->choice(), ThemeType::light);
            QTest::mouseClick(light, Qt::LeftButton);
            // The application palette tells that the new theme has arrived; the card's mark is
            // waited for separately before the colours are read.
            QTRY_COMPARE(QApplication::palette().color(QPalette::Window), CustomThemes::lightTheme().background);
            QTRY_VERIFY(light->isSelected());
            expectTheme(read(*page), CustomThemes::lightTheme());

            // German, then Arabic, then German again, from the page's language button.
            page->languageButton()->choose(LanguageOption::german);
            QTRY_COMPARE(root.languageBloc()->state().option, LanguageOption::german);
            // The bloc's state can change before the labels do, so the page's own title is waited
            // for as well. QTRY_COMPARE evaluates both sides again at each try.
            QTRY_COMPARE(page->titleLabel()->text(), translate(QStringLiteral("settings_title")));
            const Seen german = read(*page);
            // expectTexts() alone would also pass if both the page and translate() had stayed in
            // English, so the texts must differ from the first snapshot.
            QVERIFY(german.titleText != dark.titleText);
            QVERIFY(german.reportsTitleText != dark.reportsTitleText);
            expectTexts(german);
            QCOMPARE(german.direction, Qt::LeftToRight);
            QCOMPARE(page->languageButton()->current(), LanguageOption::german);

            page->languageButton()->choose(LanguageOption::arabic);
            QTRY_COMPARE(root.languageBloc()->state().option, LanguageOption::arabic);
            // Compared with the German title, because that is what the page shows until the change
            // arrives.
            QTRY_VERIFY(page->titleLabel()->text() != german.titleText);
            const Seen arabic = read(*page);
            expectTexts(arabic);
            QCOMPARE(arabic.direction, Qt::RightToLeft);
            // The direction has to reach the reports card too, not just the page's title.
            QCOMPARE(page->reportsSection()->layoutDirection(), Qt::RightToLeft);

            // The second German pass comes from a right-to-left language, which the first did not,
            // so it shows that the direction is turned back as well. The light theme must have
            // outlasted the language changes.
            page->languageButton()->choose(LanguageOption::german);
            QTRY_COMPARE(root.languageBloc()->state().option, LanguageOption::german);
            QTRY_COMPARE(page->titleLabel()->text(), german.titleText);
            const Seen back = read(*page);
            expectTexts(back);
            QCOMPARE(back.direction, Qt::LeftToRight);
            QCOMPARE(page->reportsSection()->layoutDirection(), Qt::LeftToRight);
            expectTheme(back, CustomThemes::lightTheme());
            // Ends in English, where the page began, and the title must equal the one in the first
            // snapshot.
            page->languageButton()->choose(LanguageOption::english);
            QTRY_COMPARE(root.languageBloc()->state().option, LanguageOption::english);
            QTRY_COMPARE(page->titleLabel()->text(), dark.titleText);
        }
        // Both are shared beyond this test, so they are emptied once nothing built from them is
        // left.
        GlobalSettingsRoute::reportSources = {};
        PreferenceStore::setInstance(nullptr);
    }
};

QTEST_MAIN(TestSettingsLive)
#include "tst_settings_live.moc"
