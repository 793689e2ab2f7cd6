/*
 * Tests the app picker's search from the typed query to the app it returns. recording() makes
 * every store function log its route and query and wait, so a test decides when, in which order
 * and how each search ends. A test opens the dialog, types, waits for the call to appear after the
 * typing delay, answers it, and reads the state from dialog->search(). Awaiting the task gives the
 * confirmed app, or an empty optional if the dialog was closed with Escape.
 */
#include "dialog_test_kit.h"
#include "resources/widgets/shared/motion.h"
#include "services/stores/store_http.h"

#include "resources/widgets/dialogs/app_picker_dialog.h"
#include "resources/widgets/dialogs/app_picker_search.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "support/await.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace dialogtest;

// Lets QtTest carry the route in a data column. The macro has to stand at global scope, outside
// the unnamed namespace below.
Q_DECLARE_METATYPE(AppPickerSearch::Route)

namespace {

// The id doubles as the bundle id. Tests tell hits apart by trackId, which is also what clickRow
// is given.
AppSearchResult hit(const QString &id, const QString &name, StorePlatform platform = StorePlatform::ios)
{
    AppSearchResult r;
    r.trackId = id;
    r.trackName = name;
    r.bundleId = id;
    r.artistName = QStringLiteral("Studio");
    r.platform = platform;
    return r;
}

using Hits = QList<AppSearchResult>;

// Store calls recorded with their route and held until the test answers them.
struct Calls {
    struct Call {
        QString route;
        QString query;
        std::shared_ptr<Reply<Hits>> reply = std::make_shared<Reply<Hits>>();
    };
    QList<Call> calls;

    // The reference points into the list and holds until the next add(), so callers take the reply
    // from it at once.
    Call &add(const QString &route, const QString &query)
    {
        calls.append(Call{route, query});
        return calls.last();
    }
};

// Adapts a held list to the lookups that return a single app: an empty list becomes an empty
// optional, otherwise the first hit counts. The pointer is taken by value so that it lives in the
// coroutine for as long as the wait lasts.
QCoro::Task<std::optional<AppSearchResult>> firstOf(std::shared_ptr<Reply<Hits>> reply)
{
    const Hits hits = co_await Reply<Hits>::wait(reply);
    co_return hits.isEmpty() ? std::nullopt : std::optional<AppSearchResult>(hits.first());
}

// The lambdas share ownership of the log, so a search left over from an earlier test does not
// write into the log of the next one. For Play the country becomes part of the route, as in
// "lookupPlayApp:de", so one comparison checks both.
DialogServices recording(std::shared_ptr<Calls> calls)
{
    DialogServices s = emptyServices();
    s.searchApps = [calls](QString q) { return Reply<Hits>::wait(calls->add("searchApps", q).reply); };
    s.lookupApp = [calls](QString q) { return firstOf(calls->add("lookupApp", q).reply); };
    s.lookupByBundleId = [calls](QString q) { return firstOf(calls->add("lookupByBundleId", q).reply); };
    s.searchPlayApps = [calls](QString q, QString country) {
        return Reply<Hits>::wait(calls->add("searchPlayApps:" + country, q).reply);
    };
    s.lookupPlayApp = [calls](QString q, QString country) {
        return firstOf(calls->add("lookupPlayApp:" + country, q).reply);
    };
    return s;
}

} // namespace

class TestAppPicker : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;
    std::shared_ptr<Calls> m_calls;
    // Searches start 40 ms after the last key for the whole program.
    MotionOverride m_searchWait{{.searchDebounceMs = 40}};

    AppPickerDialog *open(StorePlatform platform, std::optional<QCoro::Task<std::optional<AppSearchResult>>> *task)
    {
        // The country "de" given here is the one that appears in the Play routes.
        task->emplace(AppPickerDialog::show(m_window.get(), "de", platform, 200));
        return findDialog<AppPickerDialog>(m_window.get());
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        useEnglish();
        Motion::setStill(true);
    }
    void init()
    {
        m_calls = std::make_shared<Calls>();
        // Installed before a test opens its dialog, so the first search already reaches the
        // recorder.
        DialogServices::setCurrent(recording(m_calls));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void routesQueriesByTheirShape_data()
    {
        QTest::addColumn<bool>("android");
        QTest::addColumn<QString>("query");
        QTest::addColumn<AppPickerSearch::Route>("route");
        using R = AppPickerSearch::Route;
        // On the App Store, digits alone are an id, a dot without a space is a bundle id, and the
        // rest is a term search. So 1.5 counts as a bundle id, while "notes app.v2" is searched
        // for because of its space.
        QTest::newRow("ios digits") << false << "284882215" << R::appStoreId;
        QTest::newRow("ios bundle") << false << "com.example.notes" << R::appStoreBundle;
        QTest::newRow("ios decimal") << false << "1.5" << R::appStoreBundle;
        QTest::newRow("ios two words with a dot") << false << "notes app.v2" << R::appStoreSearch;
        QTest::newRow("ios words") << false << "photo editor" << R::appStoreSearch;
        QTest::newRow("play package") << true << "com.example.notes" << R::playPackage;
        // A Play package needs a first part that does not begin with a digit. This row has the dot
        // but fails on that, and becomes a term search.
        QTest::newRow("play digit first part") << true << "1com.example" << R::playSearch;
        QTest::newRow("play words") << true << "photo editor" << R::playSearch;
        QTest::newRow("play digits") << true << "12345" << R::playSearch;
    }
    void routesQueriesByTheirShape()
    {
        QFETCH(bool, android);
        QFETCH(QString, query);
        QFETCH(AppPickerSearch::Route, route);
        // routeFor is called without a dialog, so these rows depend on neither the typing delay
        // nor the store.
        QCOMPARE(AppPickerSearch::routeFor(android ? StorePlatform::android : StorePlatform::ios, query), route);
    }

    void aTypingBurstSearchesOnceAndOneHitArrivesSelected()
    {
        std::optional<QCoro::Task<std::optional<AppSearchResult>>> task;
        AppPickerDialog *dialog = open(StorePlatform::ios, &task);
        type(dialog->findChild<QWidget *>("search"), "n");
        // Twice the 40 ms delay, so a search for the single letter would have started by now.
        QTest::qWait(80);
        QCOMPARE(m_calls->calls.size(), 0); // one letter: no search
        // Continues after the "n". Eight quick keys give one search, and its query is the whole
        // text, not the part typed when the delay began.
        type(dialog->findChild<QWidget *>("search"), "otes pro");
        QTRY_COMPARE(m_calls->calls.size(), 1);
        // A second search from the same burst would show up within this wait.
        QTest::qWait(80);
        QCOMPARE(m_calls->calls.size(), 1);
        QCOMPARE(m_calls->calls.first().query, QString("notes pro"));
        QVERIFY(dialog->search()->isLoading());
        auto *bar = dialog->findChild<LiquidGlassSearchBar *>("search");
        QVERIFY(bar->isLoading()); // the spinner stands in the search bar
        QVERIFY(!isEnabledButton(dialog->findChild<QWidget *>("done")));
        QTest::keyClick(bar->editor(), Qt::Key_Return); // nothing selected yet: Enter does nothing
        QVERIFY(findDialog<AppPickerDialog>(m_window.get()));
        m_calls->calls.first().reply->resolve({hit("1", "Notes Pro")});
        QTRY_VERIFY(!dialog->search()->isLoading());
        QVERIFY(!bar->isLoading());
        // A single hit is selected without a click, which is what lets Enter confirm it below.
        QVERIFY(dialog->search()->selected());
        QTest::keyClick(bar->editor(), Qt::Key_Return); // Enter confirms the one hit, as done does
        const auto picked = testkit::await(std::move(*task));
        QVERIFY(picked);
        QCOMPARE(picked->trackId, QString("1"));
    }

    // Two searches overlap, for "not" and then "note". Once the newer one has answered, the
    // outcome of the older one must change neither the hits nor the error nor the spinner.
    void aStaleReplyOrFailureNeverLandsOverAFresherOne()
    {
        std::optional<QCoro::Task<std::optional<AppSearchResult>>> task;
        AppPickerDialog *dialog = open(StorePlatform::ios, &task);
        QWidget *field = dialog->findChild<QWidget *>("search");
        type(field, "not");
        // The first search has to be out before the next key, or the delay would merge both into
        // one call.
        QTRY_COMPARE(m_calls->calls.size(), 1);
        type(field, "e");
        QTRY_COMPARE(m_calls->calls.size(), 2);
        // The fresher search answers first, the stale one last (and then fails).
        m_calls->calls[1].reply->resolve({hit("2", "Note A"), hit("3", "Note B")});
        QTRY_COMPARE(dialog->search()->results().size(), 2);
        m_calls->calls[0].reply->fail("time-out");
        // Nothing visible should change, so there is no condition to wait for, just time for the
        // failure to arrive.
        QTest::qWait(30);
        QCOMPARE(dialog->search()->results().size(), 2);
        QVERIFY(!dialog->search()->error());
        QVERIFY(!dialog->search()->isLoading());
        QVERIFY(!dialog->search()->selected()); // two hits: nothing selected
        auto *list = dialog->findChild<TickListView *>("hits");
        clickRow(list, "3");
        QCOMPARE(dialog->search()->selected()->trackId, QString("3"));
    }

    void aFailureKeepsTheOldHitsUnderTheErrorLine()
    {
        std::optional<QCoro::Task<std::optional<AppSearchResult>>> task;
        AppPickerDialog *dialog = open(StorePlatform::ios, &task);
        QWidget *field = dialog->findChild<QWidget *>("search");
        type(field, "notes");
        QTRY_COMPARE(m_calls->calls.size(), 1);
        m_calls->calls[0].reply->resolve({hit("2", "Note A"), hit("3", "Note B")});
        QTRY_COMPARE(dialog->search()->results().size(), 2);
        type(field, "!");
        QTRY_COMPARE(m_calls->calls.size(), 2);
        // Wrapped as an exception pointer so that the search receives a RequestError. The line has
        // to end in the translated network message and not in the "connection refused" given here.
        m_calls->calls[1].reply->fail(std::make_exception_ptr(store_http::RequestError(QStringLiteral("connection refused"))));
        QTRY_VERIFY(dialog->search()->error().has_value());
        QVERIFY(dialog->search()->error()->endsWith(QStringLiteral(": ") + AppLocalizations::of().translate(QStringLiteral("error_network"))));
        // The failed search for "notes!" leaves the two hits of "notes" in place.
        QCOMPARE(dialog->search()->results().size(), 2);
        QVERIFY(dialog->findChild<QLabel *>("error")->isVisible());
        // Shortening the query below two letters stops the spinner and keeps the error line.
        type(field, "");
        clearField(field);
        QVERIFY(!dialog->search()->isLoading());
        // A query that is too short drops the hits that the failure had kept, at once and without
        // waiting for the typing delay.
        QVERIFY(dialog->search()->results().isEmpty());
    }

    // A hit ticked with the mouse is confirmed by Enter as well, wherever the click left the focus.
    void enterConfirmsAHitTickedWithTheMouse()
    {
        std::optional<QCoro::Task<std::optional<AppSearchResult>>> task;
        AppPickerDialog *dialog = open(StorePlatform::ios, &task);
        type(dialog->findChild<QWidget *>("search"), "notes");
        QTRY_COMPARE(m_calls->calls.size(), 1);
        m_calls->calls.first().reply->resolve({hit("1", "Notes Pro"), hit("2", "Notes Lite")});
        QTRY_VERIFY(!dialog->search()->isLoading());
        QVERIFY(!dialog->search()->selected());
        auto *list = dialog->findChild<TickListView *>("hits");
        // The row's position is meaningful once the list is shown, so this comes before
        // visualRect.
        QTRY_VERIFY(list->isVisible());
        const QRect second = list->visualRect(list->model()->index(1, 0));
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTRY_VERIFY(dialog->search()->selected());
        QWidget *focused = QApplication::focusWidget();
        // Sends Enter to the widget a user's key would reach, and to the dialog itself if the
        // click left no focus.
        QTest::keyClick(focused ? focused : static_cast<QWidget *>(dialog), Qt::Key_Return);
        const auto picked = testkit::await(std::move(*task));
        QVERIFY(picked);
        QCOMPARE(picked->trackId, QString("2"));
    }

    // A click on a part of the dialog that takes no focus, or beside the dialog, changes nothing:
    // the search keeps the keys, Tab moves on inside the dialog and Escape closes it.
    void clicksOnPartsWithoutFocusKeepTheKeys_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("title") << "title";
        QTest::newRow("card background") << "card";
        QTest::newRow("beside the card") << "beside";
    }
    void clicksOnPartsWithoutFocusKeepTheKeys()
    {
        QFETCH(QString, place);
        std::optional<QCoro::Task<std::optional<AppSearchResult>>> task;
        AppPickerDialog *dialog = open(StorePlatform::ios, &task);
        QLineEdit *editor = editorOf(dialog->findChild<QWidget *>("search"));
        // The search has the keyboard as soon as the dialog is open; the clicks below must not
        // take it away.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor));
        QTest::keyClicks(editor, "no");
        if (place == "title") {
            QTest::mouseClick(dialog->findChild<QLabel *>("dialogTitle"), Qt::LeftButton);
        } else if (place == "card") {
            // Four pixels in from the card's lower left corner, on its background.
            QTest::mouseClick(dialog->card(), Qt::LeftButton, {}, QPoint(4, dialog->card()->height() - 4));
        } else {
            // The dialog widget reaches beyond its card, so its own corner lies beside the card.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        }
        QVERIFY(dialog->isOpen());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor));
        // Typed into whatever has the focus now. The text becomes "notes" if the editor kept both
        // the focus and its cursor, without the earlier letters being selected and overwritten.
        QTest::keyClicks(QApplication::focusWidget(), "tes");
        QCOMPARE(editor->text(), QString("notes"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab may leave the editor but has to stay inside the dialog, otherwise the Escape that
        // follows would miss it.
        QVERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(testkit::await(std::move(*task)), std::nullopt);
    }

    void googlePlayLooksUpAPackageAndFallsBackToTheTermSearch()
    {
        std::optional<QCoro::Task<std::optional<AppSearchResult>>> task;
        AppPickerDialog *dialog = open(StorePlatform::android, &task);
        type(dialog->findChild<QWidget *>("search"), "com.example.gone");
        QTRY_COMPARE(m_calls->calls.size(), 1);
        QCOMPARE(m_calls->calls[0].route, QString("lookupPlayApp:de"));
        // The empty list passes through firstOf as "no such package", which sends the same query
        // on to the term search for the same country.
        m_calls->calls[0].reply->resolve({});
        QTRY_COMPARE(m_calls->calls.size(), 2);
        QCOMPARE(m_calls->calls[1].route, QString("searchPlayApps:de"));
        m_calls->calls[1].reply->resolve({});
        // The message that nothing was found waits for the second answer: an empty package lookup
        // alone is not yet a result.
        QTRY_VERIFY(dialog->search()->foundNothing());
        QVERIFY(dialog->findChild<QLabel *>("noApps")->isVisible());
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3)); // beside the card: nothing happens
        // Still the same dialog, so the click beside the card neither closed nor reopened it;
        // Escape does close it, with no app picked.
        QCOMPARE(findDialog<AppPickerDialog>(m_window.get()), dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!testkit::await(std::move(*task)).has_value());
    }
};

// As the test class is defined in this source file, its moc output is included after it.
QTEST_MAIN(TestAppPicker)
#include "tst_app_picker.moc"
