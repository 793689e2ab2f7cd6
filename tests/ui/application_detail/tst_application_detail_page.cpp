// The detail page over the state machine: which content the keywords tab shows, what the
// header offers by role and refresh, the one-shot states, the bulk-add dialog, the CSV drop.
#include "ui/application_detail/detail_fixture.h"

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/country_and_more_pill.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/overlay_host.h"
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/application_detail_view.h"
#include "routes/application_detail/bulk_add_keywords_dialog.h"
#include "routes/application_detail/keyword_table/keyword_table.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"

#include "support/scripted_http_server.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace detailtest;

class TestApplicationDetailPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<QWidget> window;

    struct Screen {
        std::unique_ptr<ApplicationDetailBloc> bloc;
        ApplicationDetailView *view = nullptr;
    };

    Screen open(const Application &app, bool load = true)
    {
        Screen s;
        s.bloc = fx->bloc(app);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        s.view = new ApplicationDetailView(s.bloc.get(), window.get());
        s.view->setGeometry(0, 0, 1200, 800);
        window->show();
        if (load) {
            s.bloc->add(InitialApplicationDetailEvent{app.id(), false});
            waitFor([&] { return s.bloc->isLoaded(); });
        }
        return s;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        BlurDialogLayer::fadeMs = 0;
    }
    void init()
    {
        ApplicationDetailBloc::_lastViewMode = ApplicationDetailViewMode::keywords;
        fx = std::make_unique<Fixture>();
    }
    void cleanup()
    {
        window.reset();
        testkit::drain(std::chrono::milliseconds(50));
        fx.reset();
    }

    void periodLabels_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("label");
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
        const int back = label == "28d" ? 28 : (label == "7d" ? 7 : 1);
        QCOMPARE(ApplicationDetailHeader::stringToPeriod(label), std::chrono::microseconds(std::chrono::hours(24 * back)));
        QCOMPARE(ApplicationDetailHeader::stringToPeriod("anything"), std::chrono::microseconds(std::chrono::hours(24)));
    }

    void bulkParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parsed");
        QTest::newRow("mixed separators and a repeat") << "Foo, bar; foo\nbaz" << QStringList{"foo", "baz"};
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
        BulkAddKeywordsDialog dialog(DialogScope(), {"bar"}, 220, window.get());
        dialog.input()->setPlainText(QStringLiteral(" ; ,"));
        QCOMPARE(dialog.parsedKeywords().size(), 0);
        QVERIFY(dialog.summary()->isVisibleTo(&dialog));
        QVERIFY(!dialog.addButton()->isEnabledButton());
        QVERIFY(!dialog.scanButton()->isEnabledButton());
        QStringList many;
        for (int i = 0; i < 35; ++i) many << QStringLiteral("kw%1").arg(i);
        dialog.input()->setPlainText(many.join(u'\n'));
        QCOMPARE(dialog.parsedKeywords().size(), 35);
        QCOMPARE(dialog.chipCount(), 30);
        QVERIFY(dialog.addButton()->isEnabledButton());
        QVERIFY(dialog.addButton()->label().contains(QStringLiteral("35")));
    }

    void bulkDialogClosesWithTheKeywords()
    {
        const Application app = fx->addApp({"us"});
        Screen s = open(app);
        std::optional<BulkDialogResult> result;
        bool done = false;
        auto task = [&]() -> QCoro::Task<void> {
            result = co_await BulkAddKeywordsDialog::show(s.view, {}, 0);
            done = true;
        };
        task();
        auto *dialog = window->findChild<BulkAddKeywordsDialog *>();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->input(), QStringLiteral("One, two"));
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return done; }));
        QVERIFY(result);
        QCOMPARE(result->keywords, (QStringList{"one", "two"}));
        QVERIFY(!result->scan);
    }

    void csvDropPath_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("path");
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
        Screen s = open(app, false);
        QCOMPARE(s.view->keywordsView()->content(), ApplicationDetailKeywordsView::Content::skeleton);
        s.bloc->add(InitialApplicationDetailEvent{app.id(), false});
        QVERIFY(waitFor([&] { return s.bloc->isLoaded(); }));
        QCOMPARE(s.view->keywordsView()->content(), ApplicationDetailKeywordsView::Content::empty);
        // Keywords only in another country: the transfer card needs its dialog.
        QCOMPARE(s.view->keywordsView()->emptyCardKeys(), QStringList{"menu_add_keywords"});
        s.bloc->add(SelectCountryApplicationDetailEvent{QStringLiteral("de")});
        QVERIFY(waitFor([&] { return s.view->keywordsView()->content() == ApplicationDetailKeywordsView::Content::table; }));
        QCOMPARE(s.view->keywordsView()->table()->state().visibleCount(), 1);
    }

    void headerFollowsRoleAndRefresh_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<bool>("refreshEnabled");
        QTest::addColumn<bool>("addShown");
        QTest::addColumn<bool>("dropAccepted");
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
        if (refresh == "own") { fx->manual.isRunning = true; fx->manual.applicationId = app.id(); }
        if (refresh == "auto") fx->autoRefresh.isRunning = true;
        Screen s = open(app);
        ApplicationDetailHeader *h = s.view->header();
        QCOMPARE(h->refreshButton()->isVisibleTo(h) && h->refreshButton()->isEnabledButton(), refreshEnabled);
        if (refresh == "own") QCOMPARE(h->refreshButton()->label(), translate(QStringLiteral("stop")));
        QCOMPARE(h->addButton()->isVisibleTo(h), addShown);
        QCOMPARE(s.view->keywordsView()->acceptsCsvDrop(), dropAccepted);
        QCOMPARE(h->moreMenuEntries().contains("menu_delete_project"), true); // the fixture's user owns the team
        QCOMPARE(h->moreMenuEntries().contains("refresh"), editor && refresh == "idle");
        QVERIFY(h->moreMenuEntries().contains("menu_export_csv"));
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
        fx->seed(app, {{"alpha", "us", 2}, {"beta", "de", 3}});
        Screen s = open(app);
        s.view->setDialogs(DetailDialogs::working());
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
        s.view->keywordsView()->table()->callbacks().onCompetitorTap(QStringLiteral("999"));
        // Not cached and not found: the dialog still opens, with a placeholder name.
        QVERIFY(waitFor([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened, QStringLiteral("999|...|alpha"));
    }

    void exportedToText()
    {
        QCOMPARE(ApplicationDetailView::exportedToText("/exports/app_keywords.csv"), QStringLiteral("Exported to app_keywords.csv"));
        QCOMPARE(ApplicationDetailView::exportedToText("plain.csv"), QStringLiteral("Exported to plain.csv"));
    }

    // The loading dialog closes with its state, and never outlives the page.
    void loadingDialogNeverStaysOpen()
    {
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        Screen s = open(app);
        fx->saveDialog.answer.reset();
        s.bloc->add(ExportCsvApplicationDetailEvent{});
        QVERIFY(waitFor([&] { return fx->saveDialog.titles.size() == 1; }));
        QVERIFY(!s.view->loadingDialogOpen());
        QVERIFY(waitFor([&] { return window->findChildren<BlurDialogLayer *>().isEmpty(); }));
        // A page left while its loading dialog shows takes the dialog with it.
        testkit::ScriptedHttpServer silent;
        silent.setDefault(testkit::ScriptedResponse::neverAnswer());
        fx->data->snapshotEndpoint->setBaseUrl(silent.baseUrl().toString());
        s.bloc->add(ExportHistoryCsvApplicationDetailEvent{});
        QVERIFY(waitFor([&] { return s.view->loadingDialogOpen(); }));
        QVERIFY(!window->findChildren<BlurDialogLayer *>().isEmpty());
        delete s.view;
        QVERIFY(waitFor([&] { return window->findChildren<BlurDialogLayer *>().isEmpty(); }));
        s.bloc->closeBloc();
    }
};

QTEST_MAIN(TestApplicationDetailPage)
#include "tst_application_detail_page.moc"
