// The detail page over the state machine: which content the keywords tab shows, what the
// header offers by role and refresh, the one-shot states, the bulk-add dialog, the CSV drop.
#include "resources/widgets/shared/motion.h"
#include "ui/application_detail/detail_fixture.h"

#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/dialog_placement.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_header.h"
#include "routes/application_detail/application_detail_statistics_view.h"
#include "routes/application_detail/application_detail_versions_view.h"
#include "services/portfolio/app_version_service.h"
#include "resources/widgets/shared/country_and_more_pill.h"
#include "resources/widgets/shared/elided_text_label.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/shared/overlay_host.h"
#include "routes/application_detail/application_detail_empty_state.h"
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/application_detail_view.h"
#include "routes/application_detail/bulk_add_keywords_dialog.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"

#include "support/scripted_http_server.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace detailtest;

// Each test row gets a new fixture from init(), opens a page over it with open() and has both
// taken down by cleanup(), the window first. A test usually seeds keywords, sends clicks or bloc
// events and waits for the effect in the page, the bloc, the stored data or the backend's request
// log. Many tests replace dialogs and questions with functions that record what they were asked
// and answer at once; the others find the real dialog inside the window. Slots whose name ends in
// _data supply the rows for the slot of the same name without it.
class TestApplicationDetailPage : public QObject {
    Q_OBJECT

private:
    // The services behind the page live here, so the fixture has to outlast the window and the
    // blocs made from it.
    std::unique_ptr<Fixture> fx;
    // The window is the parent of the page and of the dialogs opened over it, so resetting it
    // destroys them all. Several tests do so in mid-run to play a window being closed.
    std::unique_ptr<QWidget> window;

    // What open() hands back. The bloc belongs to the test, while the view is a plain pointer into
    // the window: it dangles once the window is reset or replaced.
    struct Screen {
        std::unique_ptr<ApplicationDetailBloc> bloc;
        ApplicationDetailView *view = nullptr;
    };

    // Builds the bloc first and the page over it. With `load` false the first event is left to the
    // test, which can then look at the page before loading or set its dialogs in time. A second
    // call replaces the window and so destroys the page opened before.
    Screen open(const Application &app, bool load = true, ApplicationDetailViewMode tab = ApplicationDetailViewMode::keywords)
    {
        Screen s;
        s.bloc = fx->bloc(app, tab);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        s.view = new ApplicationDetailView(s.bloc.get(), window.get());
        s.view->setGeometry(0, 0, 1200, 800);
        window->show();
        if (load) {
            s.bloc->add(InitialApplicationDetailEvent{app.id(), false});
            // QVERIFY cannot be used here, since it leaves with a bare return and this function
            // returns a Screen. Callers that care about the loaded state check what they need
            // afterwards.
            waitFor([&] { return s.bloc->isLoaded(); });
        }
        return s;
    }

    // Clicks the entry of the open themed menu whose value is `value`.
    bool chooseMenuEntry(const QString &value)
    {
        // The menu may open later than the click that asked for it, so the top layer is polled.
        // The cast gives null for no layer and for a layer of another kind, and the wait then goes
        // on. The result is false when no menu comes or when no entry has the value.
        ThemedMenuLayer *menu = nullptr;
        if (!waitFor([&] {
                menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(window.get())->topLayer());
                return menu != nullptr;
            }))
            return false;
        for (int i = 0; i < menu->entries().size(); ++i) {
            if (menu->entries()[i].value != value) continue;
            // The click goes to the menu widget at the middle of the entry's rectangle. The
            // function returns straight after it, so the menu is not touched again once the click
            // may have closed it.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(i).center());
            return true;
        }
        return false;
    }

    static QCoro::Task<std::optional<AddVersionResult>> answerWith(std::optional<AddVersionResult> result)
    {
        co_return result;
    }
    static QCoro::Task<std::optional<QStringList>> answerWith(std::optional<QStringList> result) { co_return result; }
    // Answers a listing lookup as if nothing had been found.
    static QCoro::Task<std::optional<Json>> noMetadata() { co_return std::nullopt; }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        // Several tests compare with literal English text, such as "Exported to plain.csv", so the
        // language is set once before any page is built.
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        Motion::setStill(true);
    }
    void init()
    {
        // Runs before every data row as well as before every plain test, so keywords, request logs
        // and running flags never carry over from one row to the next.
        fx = std::make_unique<Fixture>();
    }
    void cleanup()
    {
        // The services are shared by the whole process, and the discovery test installs a lambda
        // that refers to one of its local lists. Resetting them here keeps that lambda from being
        // called in a later test.
        DialogServices::reset();
        window.reset();
        // What the closed page left in the event loop gets 50 ms to run while the fixture is still
        // there; the other order would take the services away first.
        testkit::drain(std::chrono::milliseconds(50));
        fx.reset();
    }

    void periodLabels_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("label");
        // The rows sit on both sides of each limit: below 7 days the label is "24h", from 7 to 27
        // days "7d", from 28 days on "28d".
        QTest::newRow("1") << 1 << "24h";
        QTest::newRow("6") << 6 << "24h";
        QTest::newRow("7") << 7 << "7d";
        QTest::newRow("14") << 14 << "7d";
        QTest::newRow("27") << 27 << "7d";
        QTest::newRow("28") << 28 << "28d";
        QTest::newRow("30") << 30 << "28d";
    }
    void periodLabels()
    {
        QFETCH(int, days);
        QFETCH(QString, label);
        QCOMPARE(ApplicationDetailHeader::periodToString(std::chrono::hours(24 * days)), label);
        // The way back is not a full round trip, because a label stands for one fixed period: 14
        // days become "7d", and "7d" becomes 7 days.
        const int back = label == "28d" ? 28 : (label == "7d" ? 7 : 1);
        QCOMPARE(ApplicationDetailHeader::stringToPeriod(label), std::chrono::microseconds(std::chrono::hours(24 * back)));
        // An unknown label is read as 24 hours and is no error.
        QCOMPARE(ApplicationDetailHeader::stringToPeriod("anything"), std::chrono::microseconds(std::chrono::hours(24)));
    }

    void bulkParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parsed");
        // Traced with "bar" already known: "Foo" becomes "foo", "bar" is dropped as known, the
        // second "foo" as a repeat, and "baz" stays. The first appearance sets the order.
        QTest::newRow("mixed separators and a repeat") << "Foo, bar; foo\nbaz" << QStringList{"foo", "baz"};
        // Blanks between separators make no keyword, so the result is an empty list and not a list
        // of empty strings.
        QTest::newRow("separators only") << " ,;\n ; " << QStringList{};
        QTest::newRow("runs of separators") << "a,,;\n\nb" << QStringList{"a", "b"};
    }
    void bulkParse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parsed);
        QCOMPARE(BulkAddKeywordsDialog::parse(text, {"bar"}), parsed);
    }

    void bulkDialogChipsAndButtons()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        // The dialog is on the stack although it has a parent. It is destroyed at the end of this
        // test and leaves the parent's children then, before cleanup() deletes the window, so it
        // is not deleted twice.
        BulkAddKeywordsDialog dialog(DialogScope(), {"bar"}, 220, window.get());
        // Text without a single keyword must leave both buttons off, even though the field is not
        // empty.
        dialog.input()->setPlainText(QStringLiteral(" ; ,"));
        QCOMPARE(dialog.parsedKeywords().size(), 0);
        // isVisibleTo() tells whether the label would show along with the dialog, so the answer
        // does not depend on the dialog itself being on the screen.
        QVERIFY(dialog.summary()->isVisibleTo(&dialog));
        QVERIFY(!dialog.addButton()->isEnabledButton());
        QVERIFY(!dialog.scanButton()->isEnabledButton());
        QStringList many;
        for (int i = 0; i < 35; ++i) many << QStringLiteral("kw%1").arg(i);
        dialog.input()->setPlainText(many.join(u'\n'));
        QCOMPARE(dialog.parsedKeywords().size(), 35);
        // The chips stop at 30, but the parsed list and the button's label still count all 35: the
        // limit is on what is drawn, not on what is added.
        QCOMPARE(dialog.chipCount(), 30);
        QVERIFY(dialog.addButton()->isEnabledButton());
        QVERIFY(dialog.addButton()->label().contains(QStringLiteral("35")));
    }

    // Five typed keywords show as five whole chips side by side, none over another, inside the
    // dialog the page opens.
    void bulkDialogChipsDoNotOverlap()
    {
        const Application app = fx->addApp({"us"});
        Screen s = open(app);
        QTest::mouseClick(s.view->header()->addButton(), Qt::LeftButton);
        BulkAddKeywordsDialog *dialog = nullptr;
        // The pointer is assigned inside the condition, so the dialog that ends the wait is the
        // one used below.
        QVERIFY(waitFor([&] { return (dialog = window->findChild<BulkAddKeywordsDialog *>()) != nullptr; }));
        // The blanks in "sketch pad" and "drawing app" do not separate, so the commas and
        // semicolons give five keywords and not seven.
        QTest::keyClicks(dialog->input(), QStringLiteral("sketch pad, drawing app; paint, sketchbook; doodle"));
        // Lets pending layout work run, so the rectangles read next are those of the finished
        // layout.
        spin();
        const QList<QRect> chips = dialog->chipRects();
        QCOMPARE(chips.size(), 5);
        for (int i = 0; i < chips.size(); ++i) {
            QVERIFY(dialog->rect().contains(chips[i]));
            // Starting j after i compares each pair once, ten pairs for five chips. The rectangles
            // are in the dialog's own coordinates, which is why they can be held against its
            // rect().
            for (int j = i + 1; j < chips.size(); ++j) QVERIFY(!chips[i].intersects(chips[j]));
        }
        // Closes the dialog while the page is still there, so the page's waiting opener ends
        // before the test does.
        QTest::keyClick(dialog->input(), Qt::Key_Escape);
        spin();
    }

    // How the bulk-add dialog closes, and what it closes with.
    void bulkDialogCloses_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("scan");
        // "Add" and "scan" both close with the typed keywords and differ in the flag alone; the
        // other two rows close with no result at all.
        QTest::newRow("add") << "add" << true << false;
        QTest::newRow("scan") << "scan" << true << true;
        QTest::newRow("escape") << "escape" << false << false;
        QTest::newRow("window closed") << "close window" << false << false;
    }
    void bulkDialogCloses()
    {
        QFETCH(QString, action);
        QFETCH(bool, answered);
        QFETCH(bool, scan);
        const Application app = fx->addApp({"us"});
        Screen s = open(app);
        std::optional<BulkDialogResult> result;
        // A separate flag is needed because an empty result is a proper outcome here: `result`
        // alone cannot tell a cancelled dialog from one still open.
        bool done = false;
        // The closure has a name because the coroutine reads its captures through it after the
        // dialog closes. Called as a temporary, it would be gone by then.
        auto task = [&]() -> QCoro::Task<void> {
            result = co_await BulkAddKeywordsDialog::show(s.view, {}, 0);
            done = true;
        };
        // A QCoro task starts at once and runs up to its first wait, so the dialog can be looked
        // up on the next line without waiting for it.
        task();
        auto *dialog = window->findChild<BulkAddKeywordsDialog *>();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->input(), QStringLiteral("One, two"));
        // The last branch stands for the window row: it destroys the page and the dialog together,
        // and the awaited call must still come back, with no result.
        if (action == "add")
            QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        else if (action == "scan")
            QTest::mouseClick(dialog->scanButton(), Qt::LeftButton);
        else if (action == "escape")
            QTest::keyClick(dialog->input(), Qt::Key_Escape);
        else
            window.reset();
        QVERIFY(waitFor([&] { return done; }));
        QCOMPARE(bool(result), answered);
        if (!answered) return;
        // The keywords come back in lower case, "One" as "one", in the order typed.
        QCOMPARE(result->keywords, (QStringList{"one", "two"}));
        QCOMPARE(result->scan, scan);
    }

    // The page's own opener: a window closed under the open dialog adds nothing and leaves
    // nothing running against the gone page.
    void bulkAddFromThePageSurvivesTheWindowClosing()
    {
        const Application app = fx->addApp({"us"});
        Screen s = open(app);
        QTest::mouseClick(s.view->header()->addButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return window->findChild<BulkAddKeywordsDialog *>() != nullptr; }));
        // A keyword is typed but not added, so there is something that could wrongly end up in the
        // list when the window goes.
        QTest::keyClicks(window->findChild<BulkAddKeywordsDialog *>()->input(), QStringLiteral("alpha"));
        window.reset();
        spin();
        // The bloc belongs to the Screen and outlives the window, so it can still be asked what
        // was added.
        QVERIFY(s.bloc->keywordsIn(QStringLiteral("us")).isEmpty());
        s.bloc->closeBloc();
    }

    void csvDropPath_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("path");
        // None of these files exists; the path comes from the URL alone. Just the first file
        // counts, so a CSV file in second place gives an empty path, and the suffix must be in
        // lower case.
        QTest::newRow("csv first") << QStringList{"/tmp/keywords.csv", "/tmp/notes.txt"} << "/tmp/keywords.csv";
        QTest::newRow("csv second") << QStringList{"/tmp/notes.txt", "/tmp/keywords.csv"} << "";
        QTest::newRow("upper case") << QStringList{"/tmp/KEYWORDS.CSV"} << "";
    }
    void csvDropPath()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, path);
        QList<QUrl> urls;
        for (const QString &f : files) urls << QUrl::fromLocalFile(f);
        QCOMPARE(ApplicationDetailKeywordsView::csvPathOf(urls), path);
    }

    void keywordsTabContent()
    {
        const Application app = fx->addApp({"us", "de"});
        fx->seed(app, {{"alpha", "de", 2}});
        // Opened without the first event, because the skeleton can be seen only before anything
        // has loaded.
        Screen s = open(app, false);
        QCOMPARE(s.view->keywordsView()->content(), ApplicationDetailKeywordsView::Content::skeleton);
        s.bloc->add(InitialApplicationDetailEvent{app.id(), false});
        QVERIFY(waitFor([&] { return s.bloc->isLoaded(); }));
        // Loading selects "us", the first country, which has no keywords. The one seeded keyword
        // is in "de", so the tab is empty although the application is not.
        QCOMPARE(s.view->keywordsView()->content(), ApplicationDetailKeywordsView::Content::empty);
        // Keywords only in another country: the transfer card needs its dialog.
        QCOMPARE(s.view->keywordsView()->emptyCardKeys(), QStringList{"menu_add_keywords"});
        s.bloc->add(SelectCountryApplicationDetailEvent{QStringLiteral("de")});
        QVERIFY(waitFor([&] { return s.view->keywordsView()->content() == ApplicationDetailKeywordsView::Content::table; }));
        QCOMPARE(s.view->keywordsView()->table()->state().visibleCount(), 1);
    }

    // Which ways to get keywords the empty tab offers: discovery only with a store listing, a
    // transfer only when another country of the application has keywords, none usable while any
    // refresh runs.
    void emptyStateOffers_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QStringList>("countries");
        QTest::addColumn<QString>("keywordsIn");
        QTest::addColumn<bool>("autoRefresh");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<bool>("usable");
        // The order is part of the check, since the lists are compared item by item: discovery
        // first, then the cards that are always there, then the transfer.
        const QStringList discovery{"menu_keyword_discovery", "menu_advanced_keyword_discovery"};
        const QStringList always{"menu_add_keywords", "menu_import_csv"};
        QTest::newRow("store listing, one country") << "123" << QStringList{"us"} << "" << false << discovery + always << true;
        QTest::newRow("no store listing") << "" << QStringList{"us"} << "" << false << always << true;
        QTest::newRow("another country has keywords")
            << "123" << QStringList{"us", "de"} << "de" << false << discovery + always + QStringList{"menu_transfer_keywords"} << true;
        QTest::newRow("two countries, none with keywords") << "123" << QStringList{"us", "de"} << "" << false << discovery + always << true;
        QTest::newRow("automatic refresh running") << "123" << QStringList{"us"} << "" << true << discovery + always << false;
    }
    void emptyStateOffers()
    {
        QFETCH(QString, appId);
        QFETCH(QStringList, countries);
        QFETCH(QString, keywordsIn);
        QFETCH(bool, autoRefresh);
        QFETCH(QStringList, cards);
        QFETCH(bool, usable);
        // An empty appId makes an application without a store listing, which takes both discovery
        // cards away.
        const Application app = fx->addApp(countries, appId);
        if (!keywordsIn.isEmpty()) fx->seed(app, {{"alpha", keywordsIn, 2}});
        // Set before the page opens, so it meets a refresh that is already running; no signal is
        // needed for that.
        fx->autoRefresh.isRunning = autoRefresh;
        // The first event is held back until the dialogs are set, because a card is offered only
        // when the page has a dialog for it.
        Screen s = open(app, false);
        DetailDialogs dialogs;
        dialogs.discovery = [](QWidget *, KeywordDiscoveryDialog::Arguments) {};
        dialogs.importCsv = [](QWidget *, const Application &, QString, double) { return answerWith(std::optional<QStringList>()); };
        dialogs.transferKeywords = [](QWidget *, const Application &, QString, double) {
            return answerWith(std::optional<QStringList>());
        };
        s.view->setDialogs(dialogs);
        s.bloc->add(InitialApplicationDetailEvent{app.id(), false});
        QVERIFY(waitFor([&] { return s.bloc->isLoaded(); }));
        QCOMPARE(s.view->keywordsView()->content(), ApplicationDetailKeywordsView::Content::empty);
        QCOMPARE(s.view->keywordsView()->emptyCardKeys(), cards);
        // All cards share one answer: a running refresh greys them but removes none.
        for (EmptyStateCard *card : s.view->keywordsView()->emptyCards()) QCOMPARE(card->isEnabledCard(), usable);
        // Nothing to select on an empty tab.
        QVERIFY(!s.view->header()->moreMenuEntries().contains("menu_select_keywords"));
    }

    // With all countries shown the refresh pill works on the US keywords: an application tracked
    // only elsewhere gets it greyed with a tooltip that says why, and no refresh in the more menu.
    void refreshGreyedWithoutUsKeywordsSaysWhy()
    {
        const Application app = fx->addApp({"fr", "de"});
        fx->seed(app, {{"bus times", "fr", 3}, {"bus times", "de", 7}});
        Screen s = open(app);
        ApplicationDetailHeader *h = s.view->header();
        // The page opens in "fr", which has a keyword, so the pill works and needs no explanation.
        QVERIFY(h->refreshButton()->isEnabledButton());
        QVERIFY(h->refreshButton()->toolTip().isEmpty());
        // No country stands for all of them. The US keywords then decide, and this application has
        // none.
        s.bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
        QVERIFY(waitFor([&] { return !h->refreshButton()->isEnabledButton(); }));
        // translate() returns the text with its placeholder, so the country's name is put in by
        // hand before comparing.
        QCOMPARE(h->refreshButton()->toolTip(), translate("refresh_no_keywords_in_country").replace("{country}", "USA"));
        QVERIFY(!h->moreMenuEntries().contains("refresh"));
        // Selecting needs rows in the table and not a US keyword, so this entry stays while the
        // refresh goes.
        QVERIFY(h->moreMenuEntries().contains("menu_select_keywords"));
    }

    // One keyword selected in two countries is two rows: the menu offers to remove 2, the question
    // asks about 2, and both rows go.
    void bulkRemovalCountsTheSelectedRows()
    {
        const Application app = fx->addApp({"fr", "de"});
        // "metro" is the row that must survive; without it, removing everything would pass as
        // well.
        fx->seed(app, {{"bus times", "fr", 3}, {"bus times", "de", 7}, {"metro", "de", 12}});
        Screen s = open(app);
        s.bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
        KeywordTable *table = s.view->keywordsView()->table();
        QVERIFY(waitFor([&] { return table->state().visibleCount() == 3; }));
        QStringList messages;
        s.view->setConfirm([&](QWidget *, QString, QString message, QString) -> QCoro::Task<bool> {
            messages << message;
            co_return true;
        });
        int offered = 0;
        // Notes the count the menu was given, then answers "remove", which leads on to the
        // confirmation above.
        table->setContextMenu([&](QWidget *, KeywordTable::MenuRequest request) -> QCoro::Task<std::optional<QString>> {
            offered = request.plan.selectedCount;
            co_return QStringLiteral("remove");
        });
        // Has to come before the row clicks: in this mode they select the rows.
        table->enterSelectionMode();
        QList<int> busTimes;
        for (int i = 0; i < table->state().visibleCount(); ++i)
            if (table->state().visibleRow(i).keyword() == "bus times") busTimes << i;
        QCOMPARE(busTimes.size(), 2);
        for (int i : busTimes) table->rowClicked(i, QPoint(40, 10), false);
        // The secondary click lands on one selected row but acts on the whole selection, so both
        // rows go and 3 - 2 = 1 is left.
        table->rowSecondaryClicked(busTimes.first(), QPoint(10, 10));
        QVERIFY(waitFor([&] { return table->state().visibleCount() == 1; }));
        QCOMPARE(offered, 2);
        // One question for both rows. Counting keywords instead of rows would have said 1.
        QCOMPARE(messages, QStringList{"Stop tracking 2 keywords? Their rank history is removed."});
        QCOMPARE(table->state().visibleRow(0).keyword(), QStringLiteral("metro"));
    }

    // A keyword may hold ":" ("re:zero" beside "re"): the bulk actions act on the selected rows'
    // own keywords. Removing "re:zero" from every country leaves "re" tracked on the backend;
    // pinning it pins "re:zero" alone.
    void bulkActionsTakeTheSelectedRowsOwnKeywords_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("remove from all countries") << "remove_all";
        QTest::newRow("pin") << "pin";
    }
    void bulkActionsTakeTheSelectedRowsOwnKeywords()
    {
        QFETCH(QString, action);
        const Application app = fx->addApp({"us", "de"});
        // Both keywords are in both countries, which gives four rows. Mixing up "re:zero" and "re"
        // would therefore show in the wrong rows going or in the wrong pin.
        fx->seed(app, {{"re:zero", "us", 3}, {"re:zero", "de", 4}, {"re", "us", 5}, {"re", "de", 6}});
        Screen s = open(app);
        s.bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
        KeywordTable *table = s.view->keywordsView()->table();
        QVERIFY(waitFor([&] { return table->state().visibleCount() == 4; }));
        s.view->setConfirm([](QWidget *, QString, QString, QString) -> QCoro::Task<bool> { co_return true; });
        QSet<QString> offered;
        table->setContextMenu([&](QWidget *, KeywordTable::MenuRequest request) -> QCoro::Task<std::optional<QString>> {
            offered = request.plan.keywords;
            co_return QString(action); // a copy: the test reads it afterwards
        });
        table->enterSelectionMode();
        QList<int> reZero;
        for (int i = 0; i < table->state().visibleCount(); ++i)
            if (table->state().visibleRow(i).keyword() == "re:zero") reZero << i;
        QCOMPARE(reZero.size(), 2);
        for (int i : reZero) table->rowClicked(i, QPoint(40, 10), false);
        // Clears the requests made by the seeding and the loading, so the removals counted below
        // all belong to this action.
        fx->backend.clearRequestLog();
        table->rowSecondaryClicked(reZero.first(), QPoint(10, 10));
        QVERIFY(waitFor([&] { return !offered.isEmpty(); }));
        // The plan holds a set of keywords, so the two selected rows appear as one entry.
        QCOMPARE(offered, QSet<QString>{"re:zero"});
        if (action == "pin") {
            // The pin is checked twice: in the page's state, and then in the stored filters.
            QVERIFY(waitFor([&] { return s.bloc->pinnedKeywords() == QSet<QString>{"re:zero"}; }));
            QCOMPARE(fx->filters.getPinnedKeywords(app.id()), QSet<QString>{"re:zero"});
            return;
        }
        QVERIFY(waitFor([&] { return table->state().visibleCount() == 2; }));
        for (int i = 0; i < 2; ++i) QCOMPARE(table->state().visibleRow(i).keyword(), QStringLiteral("re"));
        // The backend answered both removals; what it holds now is what the next start loads.
        QVERIFY(waitFor([&] {
            int removals = 0;
            // Removing one keyword from two countries takes two DELETE requests. Counting those
            // with a status below 300 leaves out failed attempts.
            for (const auto &request : fx->backend.requestLog())
                if (request.method == "DELETE" && request.path.contains("/tracked-keywords/") && request.status < 300) ++removals;
            return removals == 2;
        }));
        // Loads the tracked keywords again from the backend, so the checks below speak of what it
        // kept and not of what the page changed locally.
        testkit::await(fx->data->tracked->loadAll());
        for (const char *country : {"us", "de"}) {
            // The country is also the failure message, which tells which pass of the loop failed.
            QVERIFY2(fx->data->tracked->isTracked(app.id(), "re", country), country);
            QVERIFY2(!fx->data->tracked->isTracked(app.id(), "re:zero", country), country);
        }
    }

    void headerFollowsRoleAndRefresh_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<bool>("refreshEnabled");
        QTest::addColumn<bool>("addShown");
        QTest::addColumn<bool>("dropAccepted");
        // An own refresh keeps the button usable, now to stop the run, while an automatic one
        // makes it unusable. Both hide the add button, yet a dropped CSV file is still accepted;
        // for a viewer it is refused.
        QTest::newRow("editor, idle") << true << "idle" << true << true << true;
        QTest::newRow("viewer") << false << "idle" << false << false << false;
        QTest::newRow("own refresh") << true << "own" << true << false << true;
        QTest::newRow("automatic refresh") << true << "auto" << false << false << true;
    }
    void headerFollowsRoleAndRefresh()
    {
        QFETCH(bool, editor);
        QFETCH(QString, refresh);
        QFETCH(bool, refreshEnabled);
        QFETCH(bool, addShown);
        QFETCH(bool, dropAccepted);
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        fx->edit = editor;
        // The refresh counts as this page's own because applicationId names its application, so
        // the flag and the id are set together and before the page opens.
        if (refresh == "own") { fx->manual.isRunning = true; fx->manual.applicationId = app.id(); }
        if (refresh == "auto") fx->autoRefresh.isRunning = true;
        Screen s = open(app);
        ApplicationDetailHeader *h = s.view->header();
        // Visible and enabled are joined, so a hidden button and a greyed one both count as not
        // offered.
        QCOMPARE(h->refreshButton()->isVisibleTo(h) && h->refreshButton()->isEnabledButton(), refreshEnabled);
        if (refresh == "own") QCOMPARE(h->refreshButton()->label(), translate(QStringLiteral("stop")));
        QCOMPARE(h->addButton()->isVisibleTo(h), addShown);
        QCOMPARE(s.view->keywordsView()->acceptsCsvDrop(), dropAccepted);
        QCOMPARE(h->moreMenuEntries().contains("menu_delete_project"), true); // the fixture's user owns the team
        // The menu's entry starts a refresh and never stops one, so it is missing during an own
        // refresh even though the header's button still works.
        QCOMPARE(h->moreMenuEntries().contains("refresh"), editor && refresh == "idle");
        QVERIFY(h->moreMenuEntries().contains("menu_export_csv"));
    }

    // A refresh that starts while the page is open shows at once, whoever started it (the page, a
    // menu command, an import) and before any result comes: this application's manual refresh
    // turns the header's button into Stop, the automatic refresh withdraws it.
    void headerFollowsARefreshStartedMeanwhile_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("this application's refresh") << false;
        QTest::newRow("automatic refresh") << true;
    }
    void headerFollowsARefreshStartedMeanwhile()
    {
        QFETCH(bool, automatic);
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        Screen s = open(app);
        ApplicationDetailHeader *h = s.view->header();
        QCOMPARE(h->refreshButton()->label(), translate(QStringLiteral("refresh")));
        if (automatic) {
            // The flag changes before the signal, because the signal carries no value: whoever
            // hears it has to read the flag.
            fx->autoRefresh.isRunning = true;
            emit fx->autoRefresh.changes();
            QTRY_VERIFY(!h->refreshButton()->isVisibleTo(h));
        } else {
            fx->manual.isRunning = true;
            fx->manual.applicationId = app.id();
            emit fx->manual.changes();
            QTRY_COMPARE(h->refreshButton()->label(), translate(QStringLiteral("stop")));
            emit fx->manual.changes(); // progress without a result changes nothing
            // Gives the second signal time to be handled. Without it, the check would read the
            // label before a wrong change could show.
            spin();
            QCOMPARE(h->refreshButton()->label(), translate(QStringLiteral("stop")));
        }
        // The end of the run brings the refresh button back.
        (automatic ? fx->autoRefresh.isRunning : fx->manual.isRunning) = false;
        // In the automatic case the id was never set, and resetting it then does nothing.
        fx->manual.applicationId.reset();
        // `emit` expands to nothing, so this is a plain conditional expression that calls one of
        // the two signals.
        emit(automatic ? fx->autoRefresh.changes() : fx->manual.changes());
        QTRY_VERIFY(h->refreshButton()->isVisibleTo(h));
        QTRY_COMPARE(h->refreshButton()->label(), translate(QStringLiteral("refresh")));
    }

    // Each entry of the header's more menu opens its own working dialog.
    void moreMenuOpensItsDialog_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("dialogClass");
        QTest::newRow("import") << "import_csv" << "ImportCsvDialog";
        QTest::newRow("transfer") << "transfer" << "TransferKeywordsDialog";
        QTest::newRow("move") << "move" << "MoveApplicationDialog";
        QTest::newRow("delete") << "delete" << "ConfirmationDialog";
    }
    void moreMenuOpensItsDialog()
    {
        QFETCH(QString, entry);
        QFETCH(QString, dialogClass);
        const Application app = fx->addApp({"us", "de"});
        // Both countries have keywords: the table of the selected "us" is filled, and "de" is
        // another country to transfer from.
        fx->seed(app, {{"alpha", "us", 2}, {"beta", "de", 3}});
        Screen s = open(app);
        s.view->setDialogs(DetailDialogs::working());
        // The menu's entries depend on which dialogs the page has, so it is brought up to date
        // after they are set.
        s.view->refresh();
        QTest::mouseClick(s.view->header()->countryAndMorePill()->moreButton(), Qt::LeftButton);
        auto *menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(window.get())->topLayer());
        QVERIFY(menu);
        int at = -1;
        for (int i = 0; i < menu->entries().size(); ++i)
            if (menu->entries()[i].value == entry) at = i;
        QVERIFY2(at >= 0, qPrintable(entry));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(at).center());
        QVERIFY(waitFor([&] {
            // Comparing the class name as text lets one loop serve all rows, with the expected
            // dialog given as data. The name has to match exactly, so renaming one of these
            // classes means changing its row.
            for (QWidget *w : window->findChildren<QWidget *>())
                if (QString::fromLatin1(w->metaObject()->className()) == dialogClass) return true;
            return false;
        }));
    }

    // A competitor icon in the table opens that competitor's keywords.
    void competitorTapOpensItsKeywords()
    {
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        Screen s = open(app);
        s.view->setDialogs(DetailDialogs::working());
        QString opened;
        DetailDialogs dialogs = s.view->dialogs();
        dialogs.competitorKeywords = [&](QWidget *, const Application &, QString id, QString name, QString, std::optional<QString>,
                                         QStringList tracked, std::function<QCoro::Task<void>(QStringList)>) {
            opened = id + QStringLiteral("|") + name + QStringLiteral("|") + tracked.join(u',');
        };
        s.view->setDialogs(dialogs);
        s.view->refresh();
        // Calls the table's callback directly, in place of a click on an icon. No competitor with
        // this id has been seeded.
        s.view->keywordsView()->table()->callbacks().onCompetitorTap(QStringLiteral("999"));
        // Not cached and not found: the dialog still opens, with a placeholder name.
        QVERIFY(waitFor([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened, QStringLiteral("999|...|alpha"));
    }

    // The versions tab: a version typed by hand through the add menu, then edited from its
    // tile's menu; the tab's search field never takes the focus by itself.
    void versionsTabAddsAndEditsAVersion()
    {
        const Application app = fx->addApp({"us"});
        Screen s = open(app);
        QList<std::pair<bool, QString>> opened; // (manual, edited version id)
        std::optional<AddVersionResult> answer;
        DetailDialogs dialogs;
        dialogs.addVersion = [&](QWidget *, const Application &, std::optional<AppVersion>, bool manual,
                                 std::optional<AppVersion> edited) {
            opened.append({manual, edited ? edited->id() : QString()});
            return answerWith(answer);
        };
        s.view->setDialogs(dialogs);
        s.view->refresh();
        QTest::mouseClick(s.view->header()->tabSelector()->tabs().at(2), Qt::LeftButton);
        QVERIFY(waitFor([&] { return s.bloc->viewMode() == ApplicationDetailViewMode::versions; }));
        // A page opening on the versions tab in an active window: no cursor in its search field.
        window.reset();
        Screen second = open(app, true, ApplicationDetailViewMode::versions);
        QCOMPARE(second.bloc->viewMode(), ApplicationDetailViewMode::versions);
        window->activateWindow();
        // A widget has the keyboard focus only in an active window, so without this wait the check
        // below would pass whatever the page did.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(!second.view->header()->versionSearchField()->editor()->hasFocus());
        window.reset();
        second.bloc->closeBloc();
        // Assigning to `s` also destroys the first page's bloc, whose window is long gone. The new
        // page needs its dialogs set again, as they belong to the view.
        s = open(app, true, ApplicationDetailViewMode::versions);
        s.view->setDialogs(dialogs);
        s.view->refresh();

        AddVersionResult added;
        added.versionString = QStringLiteral("2.0");
        added.regionMetadata = Json::parse(R"({"us": {"appName": "My App", "appCurrentVersionReleaseDate": "5.3.2024"}})");
        added.countries = {QStringLiteral("us")};
        added.source = QStringLiteral("manual");
        answer = added;
        QTest::mouseClick(s.view->versionsView()->addButton(), Qt::LeftButton);
        QVERIFY(chooseMenuEntry(QStringLiteral("manual")));
        QVERIFY(waitFor([&] { return s.view->versionsView()->tileCount() == 1; }));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), std::make_pair(true, QString()));
        const QList<AppVersion> stored = fx->data->versions->getForApplication(app.id());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().versionString(), QStringLiteral("2.0"));
        QCOMPARE(stored.first().source(), QStringLiteral("manual"));

        AddVersionResult edited = added;
        // The stored id makes this a change of the existing version; the check below expects one
        // version and not two.
        edited.id = stored.first().id();
        edited.versionString = QStringLiteral("2.0.1");
        edited.regionMetadata = Json::parse(R"({"us": {"appName": "My App", "appCurrentVersionReleaseDate": "2024-04-01"}})");
        answer = edited;
        auto *tile = s.view->versionsView()->findChild<VersionTile *>();
        QVERIFY(tile);
        // The button is a rectangle inside the tile's header and not a widget of its own, so the
        // click is aimed at its centre.
        QTest::mouseClick(tile->header(), Qt::LeftButton, {}, tile->header()->moreButtonRect().center());
        QVERIFY(chooseMenuEntry(QStringLiteral("edit")));
        QVERIFY(waitFor([&] {
            const QList<AppVersion> now = fx->data->versions->getForApplication(app.id());
            return now.size() == 1 && now.first().versionString() == u"2.0.1";
        }));
        QCOMPARE(opened.size(), 2);
        // Editing opens the dialog for typing by hand as well, this time with the id of the stored
        // version.
        QCOMPARE(opened.last(), std::make_pair(true, stored.first().id()));
        const AppVersion after = fx->data->versions->getForApplication(app.id()).first();
        QVERIFY(after.releasedAt());
        // Compared as a calendar day in local time, so the hour stored with the date does not
        // matter.
        const Timestamp::Parts day = after.releasedAt()->toLocal().parts();
        QCOMPARE(QDate(day.year, day.month, day.day), QDate(2024, 4, 1));
    }

    // Keyword discovery opened from the page: what it is asked to scan, and what an import adds.
    void discoveryFromThePage_data()
    {
        // The part before the colon says which control is used and the rest names the card or menu
        // entry; "scan" has no second part and goes through the bulk-add dialog.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("countries");
        QTest::addColumn<QStringList>("bulk");
        QTest::addColumn<bool>("seeded");
        // "us" is selected when the page opens: discovery runs in it alone.
        QTest::newRow("empty state: discovery card") << "card:menu_keyword_discovery" << QStringList{"us"}
                                                     << QStringList{} << false;
        // The advanced card differs from the plain one in that it passes seed keywords, even for
        // an application that has none yet.
        QTest::newRow("empty state: advanced card") << "card:menu_advanced_keyword_discovery" << QStringList{"us"}
                                                    << QStringList{} << true;
        QTest::newRow("more menu, all countries") << "menu:discovery" << QStringList{"de", "us"} << QStringList{} << false;
        // The scan runs in the working country: the application's first one when all are shown.
        QTest::newRow("bulk-add scan, all countries") << "scan" << QStringList{"de"} << QStringList{"one", "two"} << false;
    }
    void discoveryFromThePage()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, countries);
        QFETCH(QStringList, bulk);
        QFETCH(bool, seeded);
        // Starts from the default services and replaces the one lookup, which notes the country
        // and finds nothing.
        DialogServices services = DialogServices::defaults();
        QStringList lookups;
        services.fetchFullMetadata = [&](QString, StorePlatform, QString country) {
            lookups << country;
            return noMetadata();
        };
        DialogServices::setCurrent(services);
        const Application app = fx->addApp({"de", "us"});
        Screen s = open(app);
        // The row's name is used as a switch here: a row has to contain "all countries" to run
        // with no country selected, so renaming one changes what it tests.
        if (QString::fromLatin1(QTest::currentDataTag()).contains("all countries")) {
            s.bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
            QVERIFY(waitFor([&] { return !s.bloc->selectedCountry(); }));
        }
        std::optional<KeywordDiscoveryDialog::Arguments> asked;
        DetailDialogs dialogs;
        dialogs.discovery = [&](QWidget *, KeywordDiscoveryDialog::Arguments arguments) { asked = std::move(arguments); };
        s.view->setDialogs(dialogs);
        s.view->refresh();
        QCOMPARE(s.view->keywordsView()->content(), ApplicationDetailKeywordsView::Content::empty);
        // The dialog stands beside the control that asked for it (the bulk-add scan: beside the
        // sidebar).
        double anchor = 220;
        if (from.startsWith("card:")) {
            EmptyStateCard *card = nullptr;
            // A card's object name is its key. Both "card:" and "menu:" are five characters long,
            // so mid(5) gives the name in either case.
            for (EmptyStateCard *c : s.view->keywordsView()->emptyCards())
                if (c->objectName() == from.mid(5)) card = c;
            QVERIFY(card);
            // Measured before the click, while the card is certain to be where the page shows it.
            anchor = horizontalOffsetOf(card);
            QTest::mouseClick(card, Qt::LeftButton);
        } else if (from.startsWith("menu:")) {
            anchor = horizontalOffsetOf(s.view->header()->countryAndMorePill()->moreButton());
            QTest::mouseClick(s.view->header()->countryAndMorePill()->moreButton(), Qt::LeftButton);
            QVERIFY(chooseMenuEntry(from.mid(5)));
        } else {
            QTest::mouseClick(s.view->header()->addButton(), Qt::LeftButton);
            BulkAddKeywordsDialog *dialog = nullptr;
            QVERIFY(waitFor([&] { return (dialog = window->findChild<BulkAddKeywordsDialog *>()) != nullptr; }));
            QTest::keyClicks(dialog->input(), QStringLiteral("One, two"));
            QTest::mouseClick(dialog->scanButton(), Qt::LeftButton);
        }
        // The dialog may open later than the click, because the listings are looked up first.
        QVERIFY(waitFor([&] { return asked.has_value(); }));
        QCOMPARE(asked->storeAppId, app.appId());
        QCOMPARE(asked->anchorX, anchor);
        // The page starts at the window's left edge, so an offset of 0 would match a control that
        // was never measured. The scan is left out because its position is fixed.
        QVERIFY(anchor > horizontalOffsetOf(s.view) || from == "scan");
        QCOMPARE(asked->countries, countries);
        // A missing list and an empty one count as the same here; for the seed keywords below it
        // is the presence that counts.
        QCOMPARE(asked->bulkKeywords.value_or(QStringList{}), bulk);
        QCOMPARE(asked->seedKeywords.has_value(), seeded);
        // The bulk scan asks the stores nothing; the others look up each country's listing.
        QCOMPARE(lookups, bulk.isEmpty() ? countries : QStringList{});
        QVERIFY(!s.view->loadingDialogOpen());

        // Nothing is tracked until the user imports from the discovery.
        QVERIFY(s.bloc->keywordsIn(countries.first()).isEmpty());
        DiscoveredKeyword found;
        found.keyword = QStringLiteral("photo editor");
        found.country = countries.first();
        found.rank = 4;
        // The import is the page's own function, handed over with the arguments, so calling it
        // does what an import from the real dialog would do.
        auto importing = asked->onImport({found});
        testkit::await(std::move(importing));
        QVERIFY(waitFor([&] { return s.bloc->keywordsIn(countries.first()).contains(QStringLiteral("photo editor")); }));
    }

    // An import goes on after its screen is gone (its tasks hold the services); taking the
    // services down waits for it, so its saves reach the backend and nothing it holds is freed
    // under it (the sanitizer build fails on that).
    void importOutlivesItsScreen()
    {
        const Application app = fx->addApp({"us"});
        Screen s = open(app);
        DiscoveredKeyword found;
        // Written with capitals, while the checks below look for "photo editor": the import turns
        // the keyword into lower case before saving it.
        found.keyword = QStringLiteral("Photo Editor");
        found.country = QStringLiteral("us");
        found.rank = 4;
        CompetitorApp::Fields competitor;
        competitor.appId = QStringLiteral("999");
        competitor.appName = QStringLiteral("Rival");
        found.competitors = {CompetitorApp(competitor)};
        fx->backend.clearRequestLog();
        // Starts listening before the event is sent, so the loading state cannot slip by unseen.
        StateLog log(s.bloc.get());
        s.bloc->add(ImportDiscoveredKeywordsApplicationDetailEvent{{found}});
        // The import has started (it runs up to its first request at once) and waits for the backend.
        QVERIFY(waitFor([&] { return log.has(ApplicationDetailState::loading); }));
        // Together with the wait above, this proves the import is in mid-run when the screen goes.
        // Had it finished, the rest would test nothing.
        QVERIFY(!log.has(ApplicationDetailState::finishLoading));
        // Drops the bloc first and the window after it, leaving the running import as the last
        // user of the screen's work.
        s = {};
        window.reset();

        fx->data->stopServices();
        // Looks for a POST the backend accepted whose body names the keyword. Matching the end of
        // the path leaves out the part in front of it.
        const auto saved = [&](const QByteArray &path) {
            for (const auto &request : fx->backend.requestLog())
                if (request.method == "POST" && request.path.endsWith(path) && request.status < 300
                    && request.body.contains("photo editor"))
                    return true;
            return false;
        };
        // Checked with no wait, because stopServices() must not return before the saves have been
        // answered.
        QVERIFY(saved("/keyword-ranks"));
        // A new session is needed to load again after the stop; what it finds comes from the
        // backend.
        fx->data->startSession();
        testkit::await(fx->data->tracked->loadAll());
        QVERIFY(fx->data->tracked->isTracked(app.id(), QStringLiteral("photo editor"), QStringLiteral("us")));
    }

    // The cards side by side start at the top of their row at every width, each as tall as its
    // own text; a viewer's cards, like those shown while a refresh runs, cannot be used.
    void emptyCardsAlignAtTheTop()
    {
        const Application app = fx->addApp({"us"});
        Screen s = open(app);
        DetailDialogs dialogs;
        dialogs.discovery = [](QWidget *, KeywordDiscoveryDialog::Arguments) {};
        dialogs.importCsv = [](QWidget *, const Application &, QString, double) { return answerWith(std::optional<QStringList>()); };
        s.view->setDialogs(dialogs);
        s.view->refresh();
        QCOMPARE(s.view->keywordsView()->content(), ApplicationDetailKeywordsView::Content::empty);
        const QList<EmptyStateCard *> cards = s.view->keywordsView()->emptyCards();
        // Two discovery cards, the add card and the import card. There is no transfer, as the
        // application has one country.
        QCOMPARE(cards.size(), 4);
        bool uneven = false;
        // Goes through 29 widths in steps of 20 pixels, since whether a description wraps depends
        // on the width.
        for (int width = 440; width <= 1000; width += 20) {
            s.view->setGeometry(0, 0, width, 800);
            // A layout takes up a new size through the event loop, so the positions are read after
            // it has run.
            QCoreApplication::processEvents();
            for (int row = 0; row < 2; ++row) {
                // The list runs row by row with two cards each, so row 1 holds the cards 2 and 3.
                EmptyStateCard *a = cards[2 * row];
                EmptyStateCard *b = cards[2 * row + 1];
                QCOMPARE(a->y(), b->y());
                // Remembers whether any pair ever differed in height. Cards of equal height line
                // up at the top even when they are centred, so without such a pair the comparison
                // above would show nothing.
                uneven = uneven || a->height() != b->height();
            }
        }
        QVERIFY(uneven); // some width wrapped one description and not the other
        for (EmptyStateCard *card : cards) QVERIFY(card->isEnabledCard());
        fx->edit = false;
        // Changing the right to edit sends no signal here, so the page is told to read it again.
        s.view->refresh();
        // The cards are fetched anew, because the refresh may have replaced those in the list
        // above.
        for (EmptyStateCard *card : s.view->keywordsView()->emptyCards()) QVERIFY(!card->isEnabledCard());
    }

    // The statistics tab's add-country row opens the country picker; the chosen list becomes the
    // application's countries.
    void countryPickerFromTheStatisticsTab()
    {
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        Screen s = open(app);
        QStringList offered;
        std::optional<QStringList> answer = QStringList{"us", "de"};
        DetailDialogs dialogs;
        dialogs.countryPicker = [&](QWidget *, QStringList selected) {
            offered = selected;
            return answerWith(answer);
        };
        s.view->setDialogs(dialogs);
        s.view->refresh();
        QTest::mouseClick(s.view->header()->tabSelector()->tabs().at(1), Qt::LeftButton);
        QVERIFY(waitFor([&] { return s.bloc->viewMode() == ApplicationDetailViewMode::statistics; }));
        CountryOpportunitySection *countries = s.view->statisticsView()->countries();
        QVERIFY(countries->showsAddRow());
        // The strip beside the button is no target; the button is.
        QTest::mouseClick(countries, Qt::LeftButton, {}, QPoint(countries->width() / 4, countries->height() - 8));
        // Gives a wrongly opened picker time to show up before its absence is checked.
        spin();
        QVERIFY(offered.isEmpty());
        QVERIFY(countries->addButton()->isVisible());
        QCOMPARE(countries->addButton()->label(), translate(QStringLiteral("country_add_button")));
        QTest::mouseClick(countries->addButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return s.bloc->application().countries().size() == 2; }));
        // The picker was given the application's countries from before the change, which it shows
        // as selected.
        QCOMPARE(offered, QStringList{"us"});
        QCOMPARE(s.bloc->application().countries(), (QStringList{"us", "de"}));
        // The page and the stored application are checked separately, since a change held by the
        // bloc alone would be lost on leaving.
        QCOMPARE(fx->data->applications->getById(app.id())->countries(), (QStringList{"us", "de"}));
    }

    // A light/dark switch shows at once, with no new state of the page: the header, a tab's texts
    // and the statistics cards are drawn in the new theme's colours.
    void followsALightDarkSwitchAtOnce()
    {
        // Draws the widget into an image and looks for one pixel of exactly this colour. The
        // smoothed edges of letters are blends, but a full stroke holds the pure colour, so one
        // match is enough.
        const auto draws = [](QWidget *widget, const QColor &colour) {
            const QImage image = widget->grab().toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
            return false;
        };
        const QColor accent = CurrentTheme::instance().colors().accent;
        // Sets a known starting theme and keeps the accent, so later differences come from light
        // and dark alone.
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::light, accent));
        const CustomThemes light = CurrentTheme::instance().colors();
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        Screen s = open(app, true, ApplicationDetailViewMode::versions);
        QLabel *empty = nullptr;
        // With no versions stored the tab shows its empty text, and the label is recognised by
        // that text.
        for (QLabel *label : s.view->versionsView()->findChildren<QLabel *>())
            if (label->text() == translate(QStringLiteral("versions_empty"))) empty = label;
        QVERIFY(empty);
        QVERIFY(draws(s.view->header()->nameLabel(), light.textPrimary));

        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::dark, accent));
        const CustomThemes dark = CurrentTheme::instance().colors();
        // The checks that follow mean something only if the two themes differ in these colours;
        // equal ones would pass without any redrawing.
        QVERIFY(dark.textPrimary != light.textPrimary && dark.green != light.green);
        // There is no wait between the switch and this check, since the new colours must not need
        // a new state of the page.
        QVERIFY(draws(s.view->header()->nameLabel(), dark.textPrimary));
        // The old colour must be gone too, or a header painted partly anew would pass.
        QVERIFY(!draws(s.view->header()->nameLabel(), light.textPrimary));
        QCOMPARE(empty->palette().color(QPalette::WindowText), dark.textTertiary);

        s.bloc->add(ChangeViewModeApplicationDetailEvent{ApplicationDetailViewMode::statistics});
        QVERIFY(waitFor([&] { return s.bloc->viewMode() == ApplicationDetailViewMode::statistics; }));
        auto *improved = s.view->statisticsView()->findChild<QWidget *>(QStringLiteral("stat_improved"));
        QVERIFY(improved);
        QVERIFY(draws(improved, dark.green));
        // Switches back while the statistics are showing, so the cards are tested on a change and
        // not just on their first drawing.
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::light, accent));
        QVERIFY(draws(improved, light.green));
        QVERIFY(!draws(improved, dark.green));
    }

    void exportedToText()
    {
        // The text keeps the part after the last slash; a name without a folder stays as it is.
        QCOMPARE(ApplicationDetailView::exportedToText("/exports/app_keywords.csv"), QStringLiteral("Exported to app_keywords.csv"));
        QCOMPARE(ApplicationDetailView::exportedToText("plain.csv"), QStringLiteral("Exported to plain.csv"));
    }

    // The loading dialog closes with its state, and never outlives the page.
    void loadingDialogNeverStaysOpen()
    {
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        Screen s = open(app);
        // No path is the answer of a save dialog that was cancelled, so the export ends without
        // writing a file.
        fx->saveDialog.answer.reset();
        s.bloc->add(ExportCsvApplicationDetailEvent{});
        QVERIFY(waitFor([&] { return fx->saveDialog.titles.size() == 1; }));
        QVERIFY(!s.view->loadingDialogOpen());
        // The layer may leave the window a little after the page counts its dialog as closed, so
        // its going is awaited separately.
        QVERIFY(waitFor([&] { return window->findChildren<BlurDialogLayer *>().isEmpty(); }));
        // A page left while its loading dialog shows takes the dialog with it.
        testkit::ScriptedHttpServer silent;
        // A server that takes the request and never answers keeps the history export loading for
        // as long as the test needs.
        silent.setDefault(testkit::ScriptedResponse::neverAnswer());
        fx->data->snapshotEndpoint->setBaseUrl(silent.baseUrl().toString());
        s.bloc->add(ExportHistoryCsvApplicationDetailEvent{});
        QVERIFY(waitFor([&] { return s.view->loadingDialogOpen(); }));
        // Proves that a layer is there, so the wait after the deletion cannot pass on an empty
        // window.
        QVERIFY(!window->findChildren<BlurDialogLayer *>().isEmpty());
        // Deletes the page alone and keeps the window. The layer is looked for in the window, so
        // it is not enough that closing a window would clear it.
        delete s.view;
        QVERIFY(waitFor([&] { return window->findChildren<BlurDialogLayer *>().isEmpty(); }));
        // The request is still unanswered at this point, so the bloc is closed with its export
        // under way.
        s.bloc->closeBloc();
    }
};

QTEST_MAIN(TestApplicationDetailPage)
#include "tst_application_detail_page.moc"
