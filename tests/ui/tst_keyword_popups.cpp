/*
 * Checks the popups around the keyword table: the filter panel, the relevance cell with its slider
 * card, and the pill with its period, country and more menus. The rules that need no open popup,
 * such as positions, colour bands and menu entries, are tested as tables of input and expected
 * result. The others open a layer in the overlay host of m_window, which is new for each data row,
 * and work it with synthetic mouse and key events. Slider drags are written in values and turned
 * into pixels by the slider itself. Layers close through the event loop, so the tests poll until
 * they have gone.
 */
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/country_and_more_pill.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/popups/glass_slider.h"
#include "resources/widgets/shared/popups/keyword_filter_popup.h"
#include "resources/widgets/shared/popups/relevance_cell.h"
#include "resources/widgets/shared/popups/relevance_slider_popup.h"
#include "system/theme/current_theme.h"
#include "support/await.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace {

// Delivers the event directly, so what the widget reports has arrived when this returns. `buttons`
// is the state after the event, which is why it is empty for the release. Positions stay
// fractional, since some drags use values such as 50.2.
void send(QWidget *w, QEvent::Type type, QPointF pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses at `from`, moves to each point in turn, releases at the last one.
void drag(QWidget *w, QPointF from, const QList<QPointF> &path)
{
    send(w, QEvent::MouseButtonPress, from);
    for (const QPointF &p : path)
        send(w, QEvent::MouseMove, p);
    // With an empty path this is a click in place.
    send(w, QEvent::MouseButtonRelease, path.isEmpty() ? from : path.back());
}

// Asks the slider where a value lies, so the tests need not know its width or margins. The slider
// must already have its final size.
QPointF at(GlassSliderBase *slider, double value) { return QPointF(slider->positionOf(value), slider->height() / 2.0); }

// Varies only the fields the tests need; the relevance always ends at 100 and the remaining fields
// keep their defaults.
FilterState filter(double popStart, double popEnd, int minCompetitors, double relStart = 0)
{
    FilterState::Fields f;
    f.popularity = FilterRange(popStart, popEnd);
    f.relevance = FilterRange(relStart, 100);
    f.minCompetitors = minCompetitors;
    return FilterState(f);
}

// Writes a menu as one line, so that order, dividers and enabled state are compared together: "-"
// is a divider and brackets mark a disabled entry, as in "(refresh) - export". It uses the
// entries' values, so the result does not depend on the language.
QString shape(const QList<ThemedMenuEntry> &entries)
{
    QStringList parts;
    for (const ThemedMenuEntry &e : entries)
        parts << (e.divider ? QStringLiteral("-") : e.enabled ? e.value : QStringLiteral("(%1)").arg(e.value));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// m_window owns the anchors, cells, pills and layers of a test. init() and cleanup() run around
// each data row, so no open popup passes from one row to the next.
class TestKeywordPopups : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;

    // Gives a popup a rectangle in window coordinates to open at. The window is already visible,
    // and a child added after that stays hidden until it is shown itself.
    QWidget *anchorAt(QRect geometry)
    {
        auto *anchor = new QWidget(m_window.get());
        anchor->setGeometry(geometry);
        anchor->show();
        return anchor;
    }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(assets); }
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    // The numbers follow from a panel 280 wide, a margin of 16 and a gap of 4. An anchor at x 400,
    // 40 wide, has its centre at 420, so the panel starts at 420 - 140 = 280, and its top is 50 +
    // 30 + 4 = 84.
    void filterPopupPosition_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("centred under the anchor") << QRect(400, 50, 40, 30) << 1000 << QPoint(280, 84);
        // The centre is 100, and 100 - 140 = -40 is raised to the margin of 16.
        QTest::newRow("near the left edge") << QRect(85, 50, 30, 30) << 1000 << QPoint(16, 84);
        // The centre is 900, which would give 760; the largest start that keeps the right margin
        // is 1000 - 280 - 16 = 704.
        QTest::newRow("near the right edge") << QRect(885, 50, 30, 30) << 1000 << QPoint(704, 84);
        // Here the right limit, 300 - 280 - 16 = 4, is below the left margin, so the order in
        // which the two limits apply matters.
        QTest::newRow("narrow window: the left margin wins") << QRect(100, 10, 20, 20) << 300 << QPoint(16, 34);
    }
    void filterPopupPosition()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, windowWidth);
        QFETCH(QPoint, topLeft);
        QCOMPARE(keywordFilterPopupPosition(anchor, windowWidth), topLeft);
        // Without an anchor the answer is the origin, whatever the width of the window.
        QCOMPARE(keywordFilterPopupPosition(std::nullopt, windowWidth), QPoint(0, 0));
    }

    // The same scheme with a card 200 wide and a margin of 8: a cell centred on 560 gives 460, one
    // centred on 90 would give -10 and is raised to 8, and one centred on 1150 is held at 1200 -
    // 200 - 8 = 992.
    void relevanceCardPosition_data()
    {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("centred") << QRect(500, 200, 120, 30) << 1200 << QPoint(460, 234);
        QTest::newRow("near the left edge") << QRect(30, 200, 120, 30) << 1200 << QPoint(8, 234);
        QTest::newRow("near the right edge") << QRect(1090, 200, 120, 30) << 1200 << QPoint(992, 234);
    }
    void relevanceCardPosition()
    {
        QFETCH(QRect, cell);
        QFETCH(int, windowWidth);
        QFETCH(QPoint, topLeft);
        // The leading :: is needed because this test has the same name as the function it calls
        // and hides it inside the class.
        QCOMPARE(::relevanceCardPosition(cell, windowWidth), topLeft);
    }

    // The rows stand on both sides of each limit: up to 0 is grey, 1 to 39 orange, 40 to 69 yellow
    // and from 70 teal. The band below zero has no lower end.
    void relevanceBands_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("colour");
        const QColor grey(0xFF606060), orange(0xFFFF9F0A), yellow(0xFFFFD60A), teal(0xFF00BFA5);
        QTest::newRow("-5") << -5 << grey;
        QTest::newRow("0") << 0 << grey;
        QTest::newRow("1") << 1 << orange;
        QTest::newRow("39") << 39 << orange;
        QTest::newRow("40") << 40 << yellow;
        QTest::newRow("69") << 69 << yellow;
        QTest::newRow("70") << 70 << teal;
        QTest::newRow("100") << 100 << teal;
    }
    void relevanceBands()
    {
        QFETCH(int, value);
        QFETCH(QColor, colour);
        QCOMPARE(relevanceBandColor(value), colour);
    }

    // In the keyword table's column (100 wide, 4 kept clear on each side by the row) the cell
    // draws exactly what an uncut stat bar draws: the number whole, never an ellipsis.
    void relevanceCellShowsTheWholeNumberInTheTableColumn_data()
    {
        QTest::addColumn<int>("value");
        // Covers numbers of one, two and three digits; 100 is the widest.
        for (int value : {0, 7, 74, 100}) QTest::newRow(qPrintable(QString::number(value))) << value;
    }
    void relevanceCellShowsTheWholeNumberInTheTableColumn()
    {
        QFETCH(int, value);
        // The column's 100 less 4 on each side.
        const QSize box(92, 28);
        // Starts from a fresh transparent image of the same size and format each time, so two
        // drawings can be compared pixel for pixel.
        auto paint = [&](const std::function<void(QPainter &)> &draw) {
            QImage image(box, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            draw(p);
            return image;
        };
        const QImage cell = paint([&](QPainter &p) {
            paintRelevanceCell(p, QRectF(QPointF(0, 0), QSizeF(box)), value, relevanceBandColor(value), false);
        });
        bool matched = false;
        // The reference bar gets 300 of width, far more than the image, so nothing in it is
        // shortened. Where the cell starts its bar is not fixed here: any inset from 0 to 6 will
        // do, but the whole image must then be equal. A number cut short in the cell matches at
        // none of them.
        for (int inset = 0; inset <= 6 && !matched; ++inset) {
            const QImage uncut = paint([&](QPainter &p) {
                pieces::paintStatBar(p, QRectF(inset, 0, 300, box.height()), value, relevanceBandColor(value));
            });
            matched = uncut == cell;
        }
        QVERIFY2(matched, "the cell does not draw the bar and number of an uncut stat bar");
    }

    // Apart from the relevance row, the changes are the smallest possible, one step away from the
    // default, so a limit that is off by one shows up.
    void filterActive_data()
    {
        QTest::addColumn<FilterState>("state");
        QTest::addColumn<bool>("active");
        QTest::newRow("default") << FilterState() << false;
        QTest::newRow("one competitor") << filter(0, 100, 1) << true;
        QTest::newRow("popularity from 1") << filter(1, 100, 0) << true;
        QTest::newRow("popularity to 99") << filter(0, 99, 0) << true;
        QTest::newRow("relevance from 20") << filter(0, 100, 0, 20) << true;
    }
    void filterActive()
    {
        // Whether a filter counts as active is read from the pill's icon: orange if it is, the
        // secondary text colour if not.
        QFETCH(FilterState, state);
        QFETCH(bool, active);
        CountryAndMorePill pill({.filterState = state});
        const CustomThemes &c = CurrentTheme::instance().colors();
        QCOMPARE(pill.filterIconColor(), active ? c.orange : c.textSecondary);
    }

    // Follows one open panel through a drag of the range slider, a drag of the single slider up
    // and back, and a reset, checking the reports and the labels after each.
    void filterDragReportsEveryStep()
    {
        QWidget *anchor = anchorAt(QRect(400, 20, 40, 30));
        QList<FilterState> reports;
        KeywordFilterPopupLayer *layer = showKeywordFilterPopup(anchor, FilterState(), [&](const FilterState &f) { reports << f; });
        QVERIFY(layer);
        // The anchor's centre is 420, less half the panel's 280 gives 280; the top is 20 + 30 + 4
        // = 54.
        QCOMPARE(layer->panel()->geometry().topLeft(), QPoint(280, 54));
        QVERIFY(!layer->resetLink()->isVisible()); // the default filter has nothing to reset
        GlassRangeSlider *slider = layer->popularitySlider();
        drag(slider, at(slider, 0), {at(slider, 5), at(slider, 12), at(slider, 20)});
        // One report for each of the three moves. The press at 0 changes nothing, and the release
        // repeats the last position, so neither adds one.
        QCOMPARE(reports.size(), 3); // during the drag, not only at the release
        QCOMPARE(reports[0].popularity().start(), 5.0);
        QCOMPARE(reports[2].popularity().start(), 20.0);
        // The press at 0 took hold of the lower handle; the upper one has not moved.
        QCOMPARE(reports[2].popularity().end(), 100.0);
        QCOMPARE(layer->valueLabel(0)->text(), QStringLiteral("20 \u2013 100"));
        QVERIFY(layer->resetLink()->isVisible());

        GlassSlider *competitors = layer->competitorsSlider();
        drag(competitors, at(competitors, 0), {at(competitors, 5)});
        QCOMPARE(reports.back().minCompetitors(), 5);
        // Label 3 belongs to the competitors. A minimum of 5 reads "5+", and 0, which filters
        // nothing, reads as a dash.
        QCOMPARE(layer->valueLabel(3)->text(), QStringLiteral("5+"));
        drag(competitors, at(competitors, 5), {at(competitors, 0)});
        QCOMPARE(reports.back().minCompetitors(), 0);
        QCOMPARE(layer->valueLabel(3)->text(), QStringLiteral("\u2013"));

        QTest::mouseClick(layer->resetLink(), Qt::LeftButton);
        // The reset goes through the same callback as a drag, so the caller receives the default
        // filter.
        QVERIFY(!reports.back().isActive());
        QVERIFY(!layer->resetLink()->isVisible());
        // The panel stays open after a reset, and the slider's handle moves back along with the
        // filter.
        QCOMPARE(slider->start(), 0.0);
    }

    void filterClosesOnAClickBesideWhichGoesNoFurther()
    {
        QWidget *anchor = anchorAt(QRect(400, 20, 40, 30));
        bool anchorPressed = false;
        // Only watches: it notes a press on the anchor and returns false, so the event carries on
        // as usual. Qt drops the filter by itself when this local object is destroyed.
        struct Catcher : QObject {
            bool *flag;
            explicit Catcher(bool *f) : flag(f) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::MouseButtonPress)
                    *flag = true;
                return false;
            }
        } catcher(&anchorPressed);
        anchor->installEventFilter(&catcher);
        int reports = 0;
        // The QPointer turns null when the layer is deleted, which is how the closing is observed.
        // The filter is not the default one, so the reset link shows from the start.
        QPointer<KeywordFilterPopupLayer> layer = showKeywordFilterPopup(anchor, filter(10, 90, 2), [&](const FilterState &) { ++reports; });
        QVERIFY(layer->resetLink()->isVisible());
        // A click on the anchor while open lands on the catcher: it closes and opens nothing.
        QTest::mouseClick(layer, Qt::LeftButton, {}, anchor->geometry().center());
        // The click was sent to the layer, so the flag could be set only if the layer had passed
        // the press on.
        QVERIFY(!anchorPressed);
        QTRY_VERIFY(!layer);
        QVERIFY(OverlayHost::of(m_window.get())->layers().isEmpty());
        // Closing is not a change: the filter that was set stays and is not reported again.
        QCOMPARE(reports, 0);
    }

    // The panel closes on a change of the window's metrics: its size, the display it is on, or
    // that display's scale.
    void filterClosesWhenTheWindowsMetricsChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("window resized") << "resize";
        QTest::newRow("moved to another display") << "display";
        QTest::newRow("display scale changed") << "scale";
    }
    void filterClosesWhenTheWindowsMetricsChange()
    {
        QFETCH(QString, change);
        // An empty callback is enough, since no filter is changed here.
        QPointer<KeywordFilterPopupLayer> layer = showKeywordFilterPopup(anchorAt(QRect(10, 10, 30, 30)), FilterState(), {});
        QVERIFY(layer);
        if (change == "resize") {
            m_window->resize(900, 600);
        } else if (change == "display") {
            // Sends the event by which Qt tells a widget of a new screen, so the test does not
            // need a second display.
            QEvent moved(QEvent::ScreenChangeInternal);
            QCoreApplication::sendEvent(m_window.get(), &moved);
        } else {
            QScreen *screen = m_window->screen();
            // Emits the screen's signal by hand. The real resolution stays as it is, so the panel
            // has to react to the signal itself.
            emit screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch() * 2);
        }
        QTRY_VERIFY(!layer);
    }

    void relevanceReportsRoundedChangesOnly()
    {
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::dark, QColor(0x7B, 0x6F, 0xEE)));
        QList<int> reports;
        auto *cell = new RelevanceCell(50, relevanceBandColor(50), [&](int v) { reports << v; }, m_window.get());
        cell->setGeometry(30, 200, 120, 30);
        cell->show();
        // The cell has a callback and can therefore be edited, so a click opens the card.
        QTest::mouseClick(cell, Qt::LeftButton);
        auto *layer = qobject_cast<RelevanceSliderLayer *>(OverlayHost::of(m_window.get())->topLayer());
        QVERIFY(layer);
        // The cell's centre is 90, so the card would start at -10 and is held at the margin of 8;
        // the top is 200 + 30 + 4 = 234.
        QCOMPARE(layer->card()->geometry(), QRect(8, 234, 200, 48));
        GlassSlider *slider = layer->slider();
        // Many pointer positions, few distinct rounded values.
        drag(slider, at(slider, 50), {at(slider, 50.2), at(slider, 50.4), at(slider, 69.6), at(slider, 69.7), at(slider, 39.4)});
        // Starting from 50, the positions 50.2 and 50.4 still round to 50 and are not reported.
        // 69.6 gives 70, 69.7 is 70 again and stays silent, and 39.4 gives 39.
        QCOMPARE(reports, QList<int>({70, 39}));
        QCOMPARE(layer->number()->text(), QStringLiteral("39"));
        // 39 is the last value of the orange band, so the number's colour follows the slider and
        // not the 50 at which the card opened.
        QCOMPARE(layer->number()->palette().color(QPalette::WindowText), QColor(0xFFFF9F0A));
        drag(slider, at(slider, 39.4), {at(slider, 0)});
        QCOMPARE(reports.back(), 0);
        QCOMPARE(layer->number()->palette().color(QPalette::WindowText), QColor(0xFF606060));
        // Escape closes it; nothing more is reported.
        QPointer<RelevanceSliderLayer> guard(layer);
        // The key goes to the slider, the control in use, and must still close the card around it.
        QTest::keyClick(slider, Qt::Key_Escape);
        QTRY_VERIFY(!guard);
        // The three are 70, 39 and 0.
        QCOMPARE(reports.size(), 3);
    }

    // An empty callback makes the cell read-only: it shows no hand cursor, and a click opens no
    // card.
    void readOnlyRelevanceCellDoesNothing()
    {
        auto *cell = new RelevanceCell(80, relevanceBandColor(80), {}, m_window.get());
        cell->setGeometry(30, 200, 120, 30);
        cell->show();
        QCOMPARE(cell->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(cell, Qt::LeftButton);
        QVERIFY(OverlayHost::of(m_window.get())->layers().isEmpty());
    }

    // The expected text is in the form that shape() writes. An action that is not given leaves its
    // entry out, except for export and history, which stay in the menu disabled.
    void moreMenu_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<QString>("expected");
        const QStringList all = {"refresh", "discover", "advancedDiscover", "addKeywords", "transferKeywords", "importCsv",
                                 "exportCsv", "exportHistory", "moveApplication", "deleteApplication", "selectKeywords"};
        QTest::newRow("nothing given") << QStringList() << false << true << "(export) (history)";
        QTest::newRow("everything, idle") << all << false << true
                                          << "refresh - discovery advanced_discovery add transfer import_csv - select - "
                                             "move - export history - delete";
        // Busy disables refresh, the two discoveries, add, transfer, import and delete. Select,
        // move, export and history stay usable.
        QTest::newRow("everything, busy") << all << true << true
                                          << "(refresh) - (discovery) (advanced_discovery) (add) (transfer) (import_csv) "
                                             "- select - move - export history - (delete)";
        // The action is given, but without the right to edit the select entry is left out along
        // with its dividers.
        QTest::newRow("viewer: no select") << QStringList({"selectKeywords", "exportCsv"}) << false << false
                                           << "export (history)";
        // Select brings a divider on both sides, even when it is the first entry.
        QTest::newRow("select for an editor") << QStringList({"selectKeywords"}) << false << true
                                              << "- select - (export) (history)";
        // Discovery is set off from export by a divider, while the import entry in the next row is
        // not.
        QTest::newRow("discovery without refresh") << QStringList({"discover", "exportHistory"}) << false << true
                                                   << "discovery - (export) history";
        QTest::newRow("import alone: no divider before export") << QStringList({"importCsv"}) << false << true
                                                                << "import_csv (export) (history)";
        QTest::newRow("delete alone") << QStringList({"deleteApplication"}) << false << true
                                      << "(export) (history) - delete";
    }
    void moreMenu()
    {
        QFETCH(QStringList, given);
        QFETCH(bool, busy);
        QFETCH(bool, canEdit);
        QFETCH(QString, expected);
        MoreMenuActions a;
        // The names in a row are matched as plain text, so a misspelt one does not fail here: it
        // just leaves its flag false.
        a.refresh = given.contains("refresh");
        a.discover = given.contains("discover");
        a.advancedDiscover = given.contains("advancedDiscover");
        a.addKeywords = given.contains("addKeywords");
        a.transferKeywords = given.contains("transferKeywords");
        a.importCsv = given.contains("importCsv");
        a.exportCsv = given.contains("exportCsv");
        a.exportHistory = given.contains("exportHistory");
        a.moveApplication = given.contains("moveApplication");
        a.deleteApplication = given.contains("deleteApplication");
        a.selectKeywords = given.contains("selectKeywords");
        QCOMPARE(shape(moreMenuEntries(a, busy, canEdit)), expected);
    }

    void moreMenuReadsBusyWhenItOpensAndRunsTheChoice()
    {
        bool busy = false;
        // Kept in a local for the whole test. The busy state is given as a function over `busy`,
        // so later changes of the variable reach the menu.
        KitEnvironmentOverride env({.canEdit = [] { return true; }, .refreshBusy = [&] { return busy; }});
        int refreshes = 0;
        auto *pill = new CountryAndMorePill({.onRefresh = [&] { ++refreshes; }}, m_window.get());
        pill->move(600, 20);
        pill->show();
        // Changed after the pill was built and shown, so the disabled entry below proves that the
        // state is read when the menu opens.
        busy = true;
        QTest::mouseClick(pill->moreButton(), Qt::LeftButton);
        auto *menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(m_window.get())->topLayer());
        QVERIFY(menu);
        QCOMPARE(shape(menu->entries()), QStringLiteral("(refresh) - (export) (history)"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center());
        // A click on a disabled entry neither runs it nor closes the menu.
        QVERIFY(!menu->isFinished());
        QTest::keyClick(menu, Qt::Key_Escape);
        busy = false;
        // The first menu must be gone before the next click; otherwise topLayer() could still
        // return it.
        QTRY_VERIFY(OverlayHost::of(m_window.get())->layers().isEmpty());
        QTest::mouseClick(pill->moreButton(), Qt::LeftButton);
        menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(m_window.get())->topLayer());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center());
        // Exactly 1 also shows that the earlier click on the disabled entry ran nothing.
        QTRY_COMPARE(refreshes, 1);
    }

    void countryMenu()
    {
        QList<std::optional<QString>> reports;
        auto *pill = new CountryAndMorePill({.selectedCountry = std::nullopt,
                                             .countries = {"us", "de", "jp"},
                                             .onCountryChanged = [&](const std::optional<QString> &c) { reports << c; }},
                                            m_window.get());
        pill->move(600, 20);
        pill->show();
        QVERIFY(!pill->periodButton()->isVisible()); // no period given: the pill starts with the flag
        QTest::mouseClick(pill->countryButton(), Qt::LeftButton);
        auto *menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(m_window.get())->topLayer());
        QVERIFY(menu);
        // The entry for all countries comes first, and the others keep the order in which they
        // were given.
        QCOMPARE(shape(menu->entries()), QStringLiteral("_all us de jp"));
        // With no country selected, the mark is on "_all".
        QVERIFY(menu->entries()[0].trailingCheck);
        QVERIFY(!menu->entries()[1].trailingCheck);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center());
        QTRY_COMPARE(reports.size(), 1);
        QCOMPARE(reports[0], std::nullopt); // "_all" means no country, not the text
        // The new configuration names its callback again: setConfig() takes a whole configuration
        // and not single changes.
        pill->setConfig({.selectedCountry = QString("de"), .countries = {"us", "de"},
                         .onCountryChanged = [&](const std::optional<QString> &c) { reports << c; }});
        QTest::mouseClick(pill->countryButton(), Qt::LeftButton);
        menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(m_window.get())->topLayer());
        // "de" was given second and is entry 2, because "_all" takes place 0.
        QVERIFY(menu->entries()[2].trailingCheck && !menu->entries()[0].trailingCheck);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(1).center());
        QTRY_COMPARE(reports.size(), 2);
        QCOMPARE(reports[1], std::optional<QString>("us"));
    }

    void periodMenu()
    {
        QStringList reports;
        auto *pill = new CountryAndMorePill({.period = QString("7d"), .onPeriodChanged = [&](const QString &p) { reports << p; }},
                                            m_window.get());
        pill->move(600, 20);
        pill->show();
        // The button needs both a period and its callback; this pill has the two.
        QVERIFY(pill->periodButton()->isVisible());
        QTest::mouseClick(pill->periodButton(), Qt::LeftButton);
        auto *menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(m_window.get())->topLayer());
        // The periods are the menu's own list; the caller gives only the current one.
        QCOMPARE(shape(menu->entries()), QStringLiteral("24h 7d 28d"));
        QCOMPARE(menu->entries()[1].icon, KitIcon::check);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(1).center()); // the current one reports too
        // Must be exactly one report, although the choice changes nothing.
        QTRY_COMPARE(reports, QStringList({"7d"}));
        // A period without its callback hides the button.
        pill->setConfig({.period = QString("7d")});
        QVERIFY(!pill->periodButton()->isVisible());
    }
};

QTEST_MAIN(TestKeywordPopups)
#include "tst_keyword_popups.moc"
