// One application's detail screen end to end against the stand-in backend: refresh from the
// header (rows fill as results come, stop ends it), a removal after confirming, a dropped CSV
// file, the statistics and versions tabs, and a keywords export written to disk.
#include "resources/widgets/shared/motion.h"
#include "ui/application_detail/detail_fixture.h"

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/application_detail_statistics_view.h"
#include "routes/application_detail/application_detail_versions_view.h"
#include "routes/application_detail/application_detail_view.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>

using namespace detailtest;

// One slot drives a whole session, and each stage starts from what the one before left: two seeded
// rows, a new rank for one of them, one row after the removal, three keywords after the drop.
// Input goes in as mouse clicks, bloc events, drag events and signals of the fixture's refresh
// object. Results are read back from the table, the header, the backend's request log and the
// disk, with waitFor wherever the event loop has to run first. The order of the stages matters:
// the export at the end must hold "beta" and must no longer hold "alpha".
class TestApplicationDetailFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        // English has to be active before the page is built, since the removal question is
        // compared with the literal title "Remove keyword".
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        Motion::setStill(true);
    }

    void openRefreshRemoveDropSwitchExport()
    {
        Fixture fx;
        const Application app = fx.addApp({"us"});
        // "beta" starts at 0, so the 9 sent during the refresh cannot be mistaken for the seeded
        // rank.
        fx.seed(app, {{"alpha", "us", 4}, {"beta", "us", 0}});
        auto bloc = fx.bloc(app);
        QWidget window;
        window.resize(1200, 800);
        auto *view = new ApplicationDetailView(bloc.get(), &window);
        view->setGeometry(0, 0, 1200, 800);
        QStringList asked;
        view->setConfirm([&](QWidget *, QString title, QString, QString) -> QCoro::Task<bool> {
            asked << title;
            co_return true;
        });
        window.show();
        bloc->add(InitialApplicationDetailEvent{app.id(), false});
        QVERIFY(waitFor([&] { return view->keywordsView()->content() == ApplicationDetailKeywordsView::Content::table; }));
        KeywordTable *table = view->keywordsView()->table();
        QCOMPARE(table->state().visibleCount(), 2);

        // Refresh from the header; results fill the rows as they come; stop ends it.
        ApplicationDetailHeader *header = view->header();
        QTest::mouseClick(header->refreshButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return fx.starts.size() == 1; }));
        // The click is just recorded in fx.starts; the test then plays the running refresh itself.
        // The fields are filled before changes() is emitted, so a listener that reads them on the
        // signal finds the finished result.
        fx.manual.isRunning = true;
        fx.manual.applicationId = app.id();
        KeywordRank::Fields r;
        r.id = KeywordRank::makeId(app.id(), "beta", "us");
        r.applicationId = app.id();
        r.keyword = "beta";
        r.country = "us";
        r.rank = 9;
        r.checkedAt = Timestamp::now();
        fx.manual.lastRank = KeywordRank(r);
        emit fx.manual.changes();
        QVERIFY(waitFor([&] {
            // The row is looked up by keyword, because a new rank may move it in the sorted table.
            for (int i = 0; i < table->state().visibleCount(); ++i)
                if (table->state().visibleRow(i).keyword() == "beta" && table->state().visibleRow(i).rank() == 9) return true;
            return false;
        }));
        QVERIFY(waitFor([&] { return header->refreshButton()->label() == translate(QStringLiteral("stop")); }));
        QTest::mouseClick(header->refreshButton(), Qt::LeftButton);
        // The test does not clear isRunning itself, so this passes only if the click on Stop
        // reached the refresh object and the header then followed it.
        QVERIFY(waitFor([&] { return !fx.manual.isRunning && header->refreshButton()->label() != translate(QStringLiteral("stop")); }));

        // Remove a keyword after confirming, from the row's context menu.
        table->setContextMenu([](QWidget *, KeywordTable::MenuRequest) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("remove");
        });
        int alphaRow = 0;
        for (int i = 0; i < table->state().visibleCount(); ++i)
            if (table->state().visibleRow(i).keyword() == "alpha") alphaRow = i;
        table->rowSecondaryClicked(alphaRow, QPoint(10, 10));
        QVERIFY(waitFor([&] { return table->state().visibleCount() == 1; }));
        QCOMPARE(asked, QStringList{"Remove keyword"});
        // The row leaving the table does not show that the backend agreed, so the log is searched
        // for a DELETE with a 2xx status (204 / 100 is 2).
        QVERIFY(waitFor([&] {
            for (const auto &e : fx.backend.requestLog())
                if (e.method == "DELETE" && e.status / 100 == 2) return true;
            return false;
        }));

        // A dropped CSV file adds the first cells of its rows after the header, in their order, and
        // asks for their ranks.
        QTemporaryDir dir;
        const QString csv = dir.filePath("keywords.csv");
        {
            // The block around the file matters: leaving it destroys the QFile, which flushes and
            // closes it before the drop has it read.
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Keyword\ngamma\ndelta\n");
        }
        // The drag events keep a bare pointer to this object, so it has to outlive both of them.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(csv)});
        QDragEnterEvent enter(QPoint(50, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->keywordsView(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->keywordsView(), &drop);
        // The header's refresh was the first start, so the one for the dropped keywords is the
        // second.
        QVERIFY(waitFor([&] { return fx.starts.size() == 2; }));
        QCOMPARE(fx.starts.last().onlyKeywords, std::optional<QStringList>(QStringList{"gamma", "delta"}));
        QStringList tracked = fx.data->keywords->getKeywordsForApplication(app.id(), "us");
        // Sorted because the order of the tracked keywords is not under test; "beta" is still
        // there from the seeding.
        tracked.sort();
        QCOMPARE(tracked, (QStringList{"beta", "delta", "gamma"}));

        // Statistics and versions tabs.
        QTest::mouseClick(header->tabSelector()->tabs()[1], Qt::LeftButton);
        QVERIFY(waitFor([&] { return bloc->viewMode() == ApplicationDetailViewMode::statistics; }));
        QVERIFY(view->statisticsView()->isVisible());
        QTest::mouseClick(header->tabSelector()->tabs()[2], Qt::LeftButton);
        QVERIFY(waitFor([&] { return view->versionsView()->isVisible(); }));

        // Export the keywords.
        fx.saveDialog.answer = dir.filePath("export");
        bloc->add(ExportCsvApplicationDetailEvent{});
        QVERIFY(waitFor([&] { return QFile::exists(dir.filePath("export.csv")); }));
        QFile out(dir.filePath("export.csv"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray text = out.readAll();
        QVERIFY(text.contains("beta"));
        QVERIFY(!text.contains("alpha"));
        // Leaving the screen takes its commands off the host's menu (the call is answered before
        // the screen's services go).
        const auto synced = fx.host.callsOf(QStringLiteral("setEnabledCommands")).size();
        bloc->closeBloc();
        QVERIFY(waitFor([&] { return fx.host.callsOf(QStringLiteral("setEnabledCommands")).size() > synced; }));
    }
};

QTEST_MAIN(TestApplicationDetailFlow)
#include "tst_application_detail_flow.moc"
