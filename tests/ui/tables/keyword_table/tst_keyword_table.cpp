// The keyword table driven with real events: header sorting, search and filter, pins first,
// selection and select-all, context menus, Escape, the relevance editor, double click, width.
#include "resources/widgets/tables/keyword_table/keyword_row_delegate.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QListView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace {

KeywordRankDisplayRow row(QString keyword, QString country, int rank, int popularity = 50, int relevance = 0,
                          std::optional<int> checkedDay = 1)
{
    KeywordRankDisplayRow::Fields f;
    f.keyword = keyword;
    f.country = country;
    f.rank = rank;
    f.popularity = popularity;
    f.difficulty = 40;
    f.relevance = relevance;
    f.competitorCount = 2;
    // An empty day leaves checkedAt unset, which makes the row one that was never checked; the
    // sort by last update depends on such a row.
    if (checkedDay) f.checkedAt = Timestamp::fromParts(2025, 1, *checkedDay);
    return KeywordRankDisplayRow(f);
}

// Flattens the visible rows to "keyword:country" in display order, after sorting, filtering and
// pinning, so one list comparison checks both which rows are shown and their order.
QStringList visibleKeywords(const KeywordTableState &s)
{
    QStringList out;
    for (int i = 0; i < s.visibleCount(); ++i) out << s.visibleRow(i).keyword() + u':' + s.visibleRow(i).country();
    return out;
}

// A parent that records the keys the table lets through.
class KeyProbe : public QWidget {
public:
    // Qt hands a key press the child ignores to its parent, so this rises only when the table did
    // not consume the key.
    int passed = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++passed; }
};

} // namespace

// Qt Test runs init() and cleanup() around each test function and each of its data rows, so no
// selection, sort or callback carries over from one case to the next.
class TestKeywordTable : public QObject {
    Q_OBJECT

private:
    // Owns the table too, as its Qt parent; the raw pointer below is valid only from init() until
    // cleanup().
    std::unique_ptr<KeyProbe> host;
    KeywordTable *table = nullptr;
    // Kept between calls so that a test changes one field and applies the whole set again, with
    // the other fields as init() left them.
    KeywordTable::Inputs inputs;
    KeywordTable::Callbacks callbacks;
    // One string per callback fired, in order; comparing the whole list also proves that no other
    // logged callback ran.
    QStringList calls;
    QList<KeywordTable::MenuRequest> menus;
    std::optional<QString> menuAnswer;

    void apply() { table->setInputs(inputs, callbacks); }

    // Gives the centre of a cell in the viewport's coordinates: x from the column's span, y from
    // the row's rectangle. The index counts visible rows, so the same number can mean another
    // keyword after a sort. The column must be on show, because the result of find() is used
    // unchecked.
    QPoint rowPoint(int visibleIndex, KeywordColumn column = KeywordColumn::keyword)
    {
        const QRect r = table->rowsView()->visualRect(table->model()->index(visibleIndex, 0));
        const QList<KeywordColumnSpan> spans = table->columnSpans();
        const KeywordColumnSpan *span = KeywordColumns::find(spans, column);
        return QPoint(int(span->left + span->width / 2), r.center().y());
    }

    // Clicks the middle of a column's header cell, 18 pixels below the header's top. As with
    // rowPoint(), the column must be among the current spans.
    void clickHeader(KeywordColumn column)
    {
        const QList<KeywordColumnSpan> spans = table->columnSpans();
        const KeywordColumnSpan *span = KeywordColumns::find(spans, column);
        QTest::mouseClick(table->header(), Qt::LeftButton, {}, QPoint(int(span->left + span->width / 2), 18));
    }

private slots:
    void init()
    {
        host = std::make_unique<KeyProbe>();
        host->resize(1100, 700);
        table = new KeywordTable(host.get());
        table->setGeometry(0, 0, 1100, 700);
        calls.clear();
        menus.clear();
        menuAnswer.reset();
        inputs = KeywordTable::Inputs();
        // Each row has a part in some test: "collage" has rank 0, which counts as unranked;
        // "camera" was never checked; "photo editor" alone has a relevance above 0; "stickers"
        // ranks beyond 100. With no sort chosen the rows show in this order, so rowPoint(2) is
        // "filters".
        inputs.rows = {row("photo editor", "us", 3, 70, 80), row("collage", "us", 0, 30), row("filters", "us", 12, 90),
                       row("camera", "us", 1, 60, 0, std::nullopt), row("stickers", "us", 150, 10)};
        inputs.rowsGeneration = 1;
        inputs.multiRegion = true;
        inputs.showRelevanceColumn = true;
        callbacks = KeywordTable::Callbacks();
        callbacks.onShowStats = [this](const QString &k) { calls << "stats " + k; };
        callbacks.onRemove = [this](const QString &k, const QString &c) { calls << "remove " + k + ":" + c; };
        callbacks.onTogglePin = [this](const QString &k) { calls << "pin " + k; };
        // A QSet has no fixed order, so both sets are sorted before they are joined; otherwise the
        // logged text could differ from run to run.
        callbacks.onBulkRemove = [this](const QSet<QString> &k, const QSet<QString> &ids) {
            QStringList a = k.values(), b = ids.values();
            a.sort();
            b.sort();
            calls << "bulkRemove " + a.join(',') + " " + b.join(',');
        };
        callbacks.onRelevanceChanged = [this](const QString &k, const QString &c, int v) {
            calls << QStringLiteral("relevance %1:%2=%3").arg(k, c).arg(v);
        };
        // Replaces the real menu with a coroutine that records the request and finishes at once
        // with menuAnswer, so no popup has to be driven.
        table->setContextMenu([this](QWidget *, KeywordTable::MenuRequest request) -> QCoro::Task<std::optional<QString>> {
            menus << request;
            co_return menuAnswer;
        });
        apply();
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }

    // Deletes the window and, through Qt's parent ownership, the table in it.
    void cleanup() { host.reset(); }

    void sortByHeader()
    {
        // Ascending by rank gives 1, 3, 12, 150 and then "collage": its rank 0 sorts as worse than
        // any real rank, not as the smallest number.
        clickHeader(KeywordColumn::rank);
        QCOMPARE(visibleKeywords(table->state()),
                 (QStringList{"camera:us", "photo editor:us", "filters:us", "stickers:us", "collage:us"}));
        clickHeader(KeywordColumn::rank);
        // A second click on the same header reverses the order, and the unranked row moves to the
        // front with it, unlike the never checked row below, which stays last.
        QCOMPARE(visibleKeywords(table->state()).first(), QStringLiteral("collage:us"));
        QVERIFY(!table->state().ascending());
        // Another column starts ascending again even though the last sort was descending; the
        // lowest popularity is the 10 of "stickers".
        clickHeader(KeywordColumn::popularity);
        QCOMPARE(table->state().sortColumn(), std::optional<int>(KeywordSortColumn::popularity));
        QVERIFY(table->state().ascending());
        QCOMPARE(visibleKeywords(table->state()).first(), QStringLiteral("stickers:us"));
        // Never checked: last in both directions.
        clickHeader(KeywordColumn::lastUpdate);
        QCOMPARE(visibleKeywords(table->state()).last(), QStringLiteral("camera:us"));
        clickHeader(KeywordColumn::lastUpdate);
        QCOMPARE(visibleKeywords(table->state()).last(), QStringLiteral("camera:us"));
    }

    void searchAndFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("popStart");
        QTest::addColumn<int>("popEnd");
        QTest::addColumn<int>("relEnd");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("case-insensitive") << "ED" << 0 << 100 << 100 << QStringList{"photo editor:us"};
        // The trailing space is part of the query: "photo editor" ends in "r", so "editor "
        // matches nothing.
        QTest::newRow("untrimmed") << "editor " << 0 << 100 << 100 << QStringList{};
        // The range 60 to 70 keeps "camera" at exactly 60 and "photo editor" at exactly 70, so
        // both ends belong to it.
        QTest::newRow("inclusive end") << "" << 60 << 70 << 100 << QStringList{"photo editor:us", "camera:us"};
        // The relevance filter works although its column is hidden: an end of 50 drops "photo
        // editor" with 80 and keeps the four rows with 0.
        QTest::newRow("relevance while hidden") << "" << 0 << 100 << 50
                                                << QStringList{"collage:us", "filters:us", "camera:us", "stickers:us"};
    }
    void searchAndFilter()
    {
        QFETCH(QString, query);
        QFETCH(int, popStart);
        QFETCH(int, popEnd);
        QFETCH(int, relEnd);
        QFETCH(QStringList, visible);
        FilterState::Fields f;
        f.popularity = FilterRange(popStart, popEnd);
        f.relevance = FilterRange(0, relEnd);
        inputs.filterState = FilterState(f);
        // Differs from the default inputs applied in init(), marking the filter as changed.
        inputs.filterGeneration = 2;
        inputs.searchQuery = query;
        inputs.showRelevanceColumn = false;
        apply();
        QCOMPARE(visibleKeywords(table->state()), visible);
        // The list model and the footer must follow the filter too, not only the state's visible
        // rows.
        QCOMPARE(table->model()->rowCount(), int(visible.size()));
        QCOMPARE(table->state().footer().total, int(visible.size()));
    }

    void pinsStayFirst()
    {
        inputs.pinnedKeywords = {"stickers"};
        inputs.countryPinnedKeywords = {"collage"};
        inputs.pinsGeneration = 3;
        apply();
        clickHeader(KeywordColumn::rank);
        // The two kinds of pin form one group that is sorted like the other rows: rank 150 comes
        // before the unranked row when ascending, and after it when descending. Neither kind
        // outranks the other.
        QCOMPARE(visibleKeywords(table->state()).mid(0, 2), (QStringList{"stickers:us", "collage:us"}));
        clickHeader(KeywordColumn::rank);
        QCOMPARE(visibleKeywords(table->state()).mid(0, 2), (QStringList{"collage:us", "stickers:us"}));
        // Having pins brings in the pin column. The pointer is only tested for null within this
        // statement, so the temporary list of spans lives long enough.
        QVERIFY(KeywordColumns::find(table->columnSpans(), KeywordColumn::pin));
    }

    void selectionAndSelectAll()
    {
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(0));
        QVERIFY(table->state().selectedIds().isEmpty()); // outside selection mode a click selects nothing
        table->enterSelectionMode();
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(0));
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(2));
        QCOMPARE(table->state().selectedIds(), (QSet<QString>{"photo editor:us", "filters:us"}));
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(2));
        QCOMPARE(table->state().selectedIds(), (QSet<QString>{"photo editor:us"}));
        // With one row already selected, the header's box selects all five instead of clearing;
        // only when everything is selected does the next click clear.
        clickHeader(KeywordColumn::select);
        QCOMPARE(table->state().selectedIds().size(), 5);
        clickHeader(KeywordColumn::select);
        QVERIFY(table->state().selectedIds().isEmpty());
        // A double click toggles twice and opens nothing.
        QTest::mouseDClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(1));
        QVERIFY(calls.isEmpty());
        // A new rows list ends selection mode.
        inputs.rowsGeneration = 2;
        apply();
        QVERIFY(!table->state().selectionMode());
    }

    // Rows 0 and 1 are selected and row 3 is clicked. The menu must then act on "camera" alone,
    // and its answer must go to onRemove, leaving the selected rows out of it.
    void rightClickOnUnselectedRowGivesTheSingleMenu()
    {
        table->enterSelectionMode();
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(0));
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(1));
        menuAnswer = QStringLiteral("remove");
        QTest::mouseClick(table->rowsView()->viewport(), Qt::RightButton, {}, rowPoint(3));
        // The menu is a coroutine, so the request and the callback after it are polled for instead
        // of being expected right after the click.
        QTRY_COMPARE(menus.size(), 1);
        QVERIFY(!menus[0].plan.bulk);
        QCOMPARE(menus[0].plan.keyword, QStringLiteral("camera"));
        QVERIFY(menus[0].showStats);
        QTRY_COMPARE(calls, QStringList{"remove camera:us"});
    }

    void bulkMenuPassesKeywordsOnce()
    {
        // "a" stands in two countries, so three selected rows hold only two different keywords.
        // The bulk callback gets the keywords {a, b} and the row ids {a:us, a:gb, b:us}; the
        // unselected "c" appears in neither.
        inputs.rows = {row("a", "us", 1), row("a", "gb", 2), row("b", "us", 3), row("c", "us", 4)};
        inputs.rowsGeneration = 5;
        apply();
        table->enterSelectionMode();
        for (int i : {0, 1, 2}) QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(i));
        menuAnswer = QStringLiteral("remove");
        // Row 1 belongs to the selection, which is what makes this right click a bulk one.
        QTest::mouseClick(table->rowsView()->viewport(), Qt::RightButton, {}, rowPoint(1));
        QTRY_COMPARE(menus.size(), 1);
        QVERIFY(menus[0].plan.bulk);
        QCOMPARE(menus[0].plan.selectedCount, 3);
        QTRY_COMPARE(calls, QStringList{"bulkRemove a,b a:gb,a:us,b:us"});
        // Without the removal callback the menu offers no removal and an answer does nothing.
        callbacks.onBulkRemove = nullptr;
        apply();
        QTest::mouseClick(table->rowsView()->viewport(), Qt::RightButton, {}, rowPoint(1));
        QTRY_COMPARE(menus.size(), 2);
        QVERIFY(!menus[1].canRemove);
        // Proving that nothing happens needs time to pass: the answer is still "remove", and a
        // late callback would show up as a second entry.
        QTest::qWait(10);
        QCOMPARE(calls.size(), 1);
    }

    // Outside selection mode Escape must reach the parent, so the window around the table can use
    // it. In selection mode the table consumes it, which keeps the count at 1, and both the mode
    // and the selection end.
    void escapeOnlyInSelectionMode()
    {
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Escape);
        QCOMPARE(host->passed, 1);
        table->enterSelectionMode();
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(0));
        QTest::keyClick(table, Qt::Key_Escape);
        QCOMPARE(host->passed, 1);
        QVERIFY(!table->state().selectionMode());
        QVERIFY(table->state().selectedIds().isEmpty());
    }

    void relevanceEditorReportsEveryValue()
    {
        QList<int> opened;
        std::function<void(int)> report;
        table->setRelevanceEditor([&](QWidget *, int value, QRect, std::function<void(int)> r) -> OverlayLayer * {
            opened << value;
            report = r;
            return nullptr;
        });
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(0, KeywordColumn::relevance));
        QCOMPARE(opened, QList<int>{80});
        // Two values from one opening give two callbacks: they are not merged, and the first does
        // not end the reporting.
        report(55);
        report(56);
        QCOMPARE(calls, (QStringList{"relevance photo editor:us=55", "relevance photo editor:us=56"}));
        // A viewer's cell opens nothing.
        inputs.canEdit = false;
        apply();
        QTest::mouseClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(0, KeywordColumn::relevance));
        QCOMPARE(opened.size(), 1);
    }

    // Outside selection mode a double click opens the statistics of the row under it, here the
    // third one. The exact list shows that the clicks making up the double click fire no other
    // logged callback.
    void doubleClickOpensStatistics()
    {
        QTest::mouseDClick(table->rowsView()->viewport(), Qt::LeftButton, {}, rowPoint(2));
        QCOMPARE(calls, QStringList{"stats filters"});
    }

    // Pins the limit to one pixel: at 899 the table scrolls sideways, at 900 it fits. The short
    // waits let queued layout events run before the check.
    void narrowTableScrollsSideways()
    {
        host->resize(899, 600);
        table->setGeometry(0, 0, 899, 600);
        QTest::qWait(20);
        QVERIFY(table->scrollsSideways());
        host->resize(900, 600);
        table->setGeometry(0, 0, 900, 600);
        QTest::qWait(20);
        QVERIFY(!table->scrollsSideways());
    }

    void competitorButtonsWithAScrollBar_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    // With rows enough for a scroll bar, the competitor buttons answer where the rows paint them
    // (across the rows' viewport), and the header's columns stand over the rows' columns.
    void competitorButtonsWithAScrollBar()
    {
        QFETCH(bool, rightToLeft);
        table->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // Seven rivals are more than the five icons asked for below, so the box after the icons
        // has something to open.
        QList<CompetitorApp> rivals;
        for (int i = 0; i < 7; ++i) rivals << CompetitorApp(QString::number(1000 + i), QString());
        inputs.rows.clear();
        // Forty rows overflow the 700 pixel window, which brings in the vertical scroll bar and
        // makes the rows' viewport narrower than the table.
        for (int i = 0; i < 40; ++i) {
            KeywordRankDisplayRow::Fields f = row(QStringLiteral("keyword %1").arg(i), "us", i + 1).fields();
            f.competitors = rivals;
            inputs.rows << KeywordRankDisplayRow(f);
        }
        inputs.rowsGeneration = 2;
        QStringList shown;
        QStringList tapped;
        callbacks.onShowAllCompetitors = [&shown](const QString &k, const QList<CompetitorApp> &, double) { shown << k; };
        callbacks.onCompetitorTap = [&tapped](const QString &id) { tapped << id; };
        apply();
        QTest::qWait(20);
        QListView *rows = table->rowsView();
        QVERIFY(rows->verticalScrollBar()->isVisible());

        // Where the rows paint: their own width, the columns the inputs ask for.
        KeywordColumnOptions columns;
        columns.relevance = true;
        // Worked out from the viewport's width rather than the table's; the two differ by the
        // scroll bar, and the wrong one would shift the click points.
        const QList<KeywordColumnSpan> painted = KeywordColumns::layout(rows->viewport()->width(), columns, rightToLeft);
        const KeywordColumnSpan *competitors = KeywordColumns::find(painted, KeywordColumn::competitors);
        const QList<QRectF> boxes = KeywordRowDelegate::competitorIconRects(*competitors, 5, 0, rightToLeft);
        const QRect first = rows->visualRect(table->model()->index(0, 0));
        // The boxes are relative to the row, so the row's top left corner is added to get viewport
        // coordinates. Box 0 is the first rival, with id 1000; box 5 follows the five icons and
        // asks for the full list.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, boxes[0].center().toPoint() + first.topLeft());
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, boxes[5].center().toPoint() + first.topLeft());
        QCOMPARE(tapped, QStringList{"1000"});
        QCOMPARE(shown, QStringList{table->state().visibleRow(0).keyword()});

        // The header's cells over the painted cells, in the table's coordinates.
        const QList<KeywordColumnSpan> header = table->headerSpans();
        QCOMPARE(header.size(), painted.size());
        // Spans count from the left edge of their own widget. Right to left, Qt puts the scroll
        // bar on the left and the viewport starts further in, so both edges are mapped to the
        // table before they are compared.
        const int rowsLeft = rows->viewport()->mapTo(table, QPoint(0, 0)).x();
        const int headerLeft = table->header()->mapTo(table, QPoint(0, 0)).x();
        for (int i = 0; i < painted.size(); ++i) {
            QCOMPARE(header[i].column, painted[i].column);
            QCOMPARE(header[i].left + headerLeft, painted[i].left + rowsLeft);
            QCOMPARE(header[i].width, painted[i].width);
        }
    }

    // The status badges and a failed rank's retry explain themselves, as the kit's badges do;
    // beside a badge, and on a plain row, there is no tooltip.
    void badgesShowTheirTooltips()
    {
        inputs.rows.clear();
        KeywordRankDisplayRow::Fields fresh = row("collage", "us", 8).fields();
        fresh.isNewEntry = true;
        KeywordRankDisplayRow::Fields gone = row("filters", "us", 0).fields();
        gone.isDropped = true;
        inputs.rows = {KeywordRankDisplayRow(fresh), KeywordRankDisplayRow(gone), row("stickers", "us", 150)};
        inputs.rowsGeneration = 2;
        // A failed keyword is named by keyword and country together, the same form
        // visibleKeywords() builds.
        inputs.failedKeywords = {"stickers:us"};
        callbacks.onRefreshKeyword = [](const QString &) {};
        apply();
        const QStringList order = visibleKeywords(table->state());
        // Finds the row by keyword, wherever it is shown, and returns its index with the centre of
        // the cell relative to the row's corner, which is the form tooltipAt() is given here.
        auto at = [&](const QString &keyword, KeywordColumn column) {
            const int index = int(order.indexOf(keyword + ":us"));
            const QRect r = table->rowsView()->visualRect(table->model()->index(index, 0));
            return std::pair{index, rowPoint(index, column) - r.topLeft()};
        };
        const auto [freshRow, freshBadge] = at("collage", KeywordColumn::status);
        QCOMPARE(table->tooltipAt(freshRow, freshBadge), translate("tooltip_new_entry"));
        QCOMPARE(table->tooltipAt(freshRow, freshBadge + QPoint(0, 14)), QString()); // below the badge
        const auto [goneRow, goneBadge] = at("filters", KeywordColumn::status);
        QCOMPARE(table->tooltipAt(goneRow, goneBadge), translate("tooltip_dropped_out"));
        const auto [failedRow, retry] = at("stickers", KeywordColumn::rank);
        QCOMPARE(table->tooltipAt(failedRow, retry), translate("tooltip_fetch_failed_retry"));
        // The failure belongs to the rank cell alone; the same row's status cell has no badge and
        // so no tooltip.
        QCOMPARE(table->tooltipAt(failedRow, at("stickers", KeywordColumn::status).second), QString());

        // The rows' tooltip event shows it where the pointer rests.
        QWidget *viewport = table->rowsView()->viewport();
        // The event goes to the viewport, so this point is in viewport coordinates, unlike the
        // row-relative points above.
        const QPoint local = rowPoint(freshRow, KeywordColumn::status);
        QHelpEvent help(QEvent::ToolTip, local, viewport->mapToGlobal(local));
        QCoreApplication::sendEvent(viewport, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), translate("tooltip_new_entry"));
        // The tooltip is a window shared by the whole application, so it is hidden before the next
        // test.
        QToolTip::hideText();
    }

    void statusTitle_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("initialOnly");
        // The first three languages use scripts with capital letters; the other five use scripts
        // that have none.
        QTest::newRow("English") << "en" << true;
        QTest::newRow("Russian") << "ru" << true;
        QTest::newRow("Greek") << "el" << true;
        QTest::newRow("Arabic") << "ar" << false;
        QTest::newRow("Hebrew") << "he" << false;
        QTest::newRow("Hindi") << "hi" << false;
        QTest::newRow("Thai") << "th" << false;
        QTest::newRow("Chinese") << "zh" << false;
    }

    // The status column's header is the initial of its title where a capital letter stands for
    // a word, else the whole title in a column wide enough for it (not its first character: an
    // Arabic article, a consonant without its vowel sign).
    void statusTitle()
    {
        QFETCH(QString, language);
        QFETCH(bool, initialOnly);
        AppLocalizations::setActive(AppLocalizationsDelegate::load(language));
        // A failed QCOMPARE or QVERIFY returns from the function at once; the guard still puts the
        // language back, so later tests do not run in this one.
        const auto restore = qScopeGuard([] { AppLocalizations::resetForTests(); });
        // The table was built by init() under the earlier language and has to be told before its
        // spans are read.
        emit LocalizationNotifier::instance().changed();
        const QString title = translate(QStringLiteral("table_status"));
        // Rules out getting the key itself back in place of a title, which the comparisons below
        // could accept as a title like any other.
        QVERIFY(title != QLatin1String("table_status"));
        const QString header = KeywordColumns::statusHeader(title);
        QCOMPARE(header, initialOnly ? title.left(1) : title);

        QFont font = pieces::font(11, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        // The span lists are held here: find() points into the list it is given.
        const QList<KeywordColumnSpan> headerSpans = table->headerSpans();
        const KeywordColumnSpan *status = KeywordColumns::find(headerSpans, KeywordColumn::status);
        QVERIFY(status);
        // The text has to fit in the column's width less 14 pixels: an initial in the 30 pixel
        // column has 16. A whole title needs more, so the column must grow.
        QVERIFY2(status->width - 14 >= QFontMetricsF(font).horizontalAdvance(header), qPrintable(QString::number(status->width)));
        // Checks both directions: exactly 30 for an initial, and any other width for a whole
        // title.
        QCOMPARE(status->width == 30, initialOnly);
        // The rows lay their cells out as the header does.
        const QList<KeywordColumnSpan> columnSpans = table->columnSpans();
        const KeywordColumnSpan *painted = KeywordColumns::find(columnSpans, KeywordColumn::status);
        QVERIFY(painted);
        QCOMPARE(painted->width, status->width);
    }

    void footerCounts()
    {
        // The counts come from the rows set in init(): all five are in the total, but "collage"
        // with rank 0 is not ranked. The four others fall in a bucket each: "camera" 1, "photo
        // editor" 3, "filters" 12 and "stickers" 150.
        const KeywordFooterCounts &f = table->state().footer();
        QCOMPARE(f.total, 5);
        QCOMPARE(f.ranked, 4);
        QCOMPARE(f.buckets[0], 1); // #1
        QCOMPARE(f.buckets[2], 1); // #3
        QCOMPARE(f.buckets[6], 1); // 11-20
        QCOMPARE(f.buckets[9], 1); // 100+
    }
};

// Supplies main() with the application object that widgets need before any of them is created.
QTEST_MAIN(TestKeywordTable)
#include "tst_keyword_table.moc"
