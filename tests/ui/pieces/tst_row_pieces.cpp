/*
 * Checks the small pieces of a list row on two levels: plain functions in the pieces namespace are
 * compared with tables of expected values, and widgets are drawn into images whose pixels are
 * sampled. A function ending in _data fills a table, and Qt Test runs the function of the same
 * name once per row, where QFETCH reads the columns by name and type. The frame ticker is reached
 * through a shared instance, so a fetching badge left showing by one test would break another that
 * expects the ticker stopped.
 */
#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "system/theme/current_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

// Lets the enum travel inside a QVariant, which addColumn and QFETCH need for the "expected"
// column. The macro has to stand at global scope and before the first use of the type in a test
// table.
Q_DECLARE_METATYPE(pieces::RankBadgeCase)

namespace {

// Draws a widget that need not be on screen at its own preferred size, so pixel positions in the
// tests depend on the size hint and not on a window.
QImage render(QWidget &w)
{
    // Polishing comes first because style and font can change the size hint that the next line
    // reads.
    w.ensurePolished();
    w.resize(w.sizeHint());
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this fill pixels the widget leaves alone
    // could match a colour by chance.
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

// Whether some pixel of the image is close to the colour (ignoring alpha blending at edges).
bool hasPixelNear(const QImage &image, const QColor &color, int tolerance = 24)
{
    // Stops at the first match. The tolerance is inclusive and applies to each channel separately:
    // with 24, a red of 50 is matched by 26 to 74. Pixels with alpha 230 or less are skipped, and
    // an image without pixels gives false.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            if (px.alpha() > 230 && std::abs(px.red() - color.red()) <= tolerance
                && std::abs(px.green() - color.green()) <= tolerance && std::abs(px.blue() - color.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

} // namespace

class TestRowPieces : public QObject {
    Q_OBJECT
private slots:
    // The rows sit on both sides of each band edge (10/11, 50/51, 100/101), so an edge moved by
    // one fails. Ranks 0 and -1 both count as unranked and share the grey colour and the dash.
    void rankBands_data()
    {
        QTest::addColumn<int>("rank");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("-1") << -1 << QColor(0xFF606060) << QStringLiteral("\u2013");
        QTest::newRow("0") << 0 << QColor(0xFF606060) << QStringLiteral("\u2013");
        QTest::newRow("1") << 1 << QColor(0xFF32D74B) << QStringLiteral("#1");
        QTest::newRow("10") << 10 << QColor(0xFF32D74B) << QStringLiteral("#10");
        QTest::newRow("11") << 11 << QColor(0xFFFFD60A) << QStringLiteral("#11");
        QTest::newRow("50") << 50 << QColor(0xFFFFD60A) << QStringLiteral("#50");
        QTest::newRow("51") << 51 << QColor(0xFFFF9F0A) << QStringLiteral("#51");
        QTest::newRow("100") << 100 << QColor(0xFFFF9F0A) << QStringLiteral("#100");
        QTest::newRow("101") << 101 << QColor(0xFFFF453A) << QStringLiteral("#101");
    }
    void rankBands()
    {
        QFETCH(int, rank);
        QFETCH(QColor, color);
        QFETCH(QString, text);
        // Colour and text come from separate functions, so both are checked for the same rank to
        // keep them agreeing on what counts as unranked.
        QCOMPARE(pieces::rankBandColor(rank), color);
        QCOMPARE(pieces::rankText(rank), text);
    }

    // Pins the precedence of the flags: paused, then fetching, then pending, then retry, then the
    // plain rank. The first four rows also set flags of lower precedence, so a changed order of
    // checks gives a different case.
    void rankBadgeCases_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("fetching");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<pieces::RankBadgeCase>("expected");
        using C = pieces::RankBadgeCase;
        QTest::newRow("paused and fetching") << true << true << true << true << true << C::paused;
        QTest::newRow("fetching and failed") << false << true << false << true << true << C::fetching;
        QTest::newRow("pending and failed") << false << false << true << true << true << C::pending;
        QTest::newRow("failed with retry") << false << false << false << true << true << C::retry;
        // A failure with nothing to retry falls back to the rank, so failed alone is not enough
        // for the retry case.
        QTest::newRow("failed without retry") << false << false << false << true << false << C::rank;
        QTest::newRow("plain") << false << false << false << false << true << C::rank;
    }
    void rankBadgeCases()
    {
        QFETCH(bool, paused);
        QFETCH(bool, fetching);
        QFETCH(bool, pending);
        QFETCH(bool, failed);
        QFETCH(bool, retry);
        QFETCH(pieces::RankBadgeCase, expected);
        pieces::RankBadgeState state;
        // No expected value depends on this number; it just gives the state an ordinary positive
        // rank.
        state.rank = 7;
        state.paused = paused;
        state.fetching = fetching;
        state.pending = pending;
        state.failed = failed;
        QCOMPARE(pieces::rankBadgeCase(state, retry), expected);
    }

    void retryClickCallsTheActionOnlyWhenShown()
    {
        int calls = 0;
        pieces::RankBadgeState failed;
        failed.failed = true;
        failed.rank = 12;
        // The lambda captures calls by reference, so the counter has to be declared before the
        // badge and outlive it.
        RankBadge badge(failed, [&] { ++calls; });
        badge.resize(80, 24);
        badge.show();
        // With no position given the click lands in the widget's centre. It is delivered
        // synchronously, so the counter can be read on the next line.
        QTest::mouseClick(&badge, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QCOMPARE(badge.cursor().shape(), Qt::PointingHandCursor);
        // A fetching badge is not a retry button, whatever the failed flag says.
        failed.fetching = true;
        badge.setState(failed);
        QTest::mouseClick(&badge, Qt::LeftButton);
        // Still 1: the second click added nothing. The same badge is used for both clicks, so this
        // also covers the change from retry to fetching.
        QCOMPARE(calls, 1);
    }

    // Walks one badge through the ways its subscription can start and end: show, hide, a change of
    // state and destruction. The ticker has to run exactly while the badge is both shown and
    // fetching.
    void spinningBadgeTicksOnlyWhileShownAndFetching()
    {
        FrameTicker &ticker = FrameTicker::instance();
        // The ticker must be idle on entry, otherwise the later checks would measure somebody
        // else's subscription.
        QVERIFY(!ticker.isRunning());
        pieces::RankBadgeState fetching;
        fetching.fetching = true;
        auto badge = std::make_unique<RankBadge>(fetching);
        QVERIFY(!ticker.isRunning()); // not shown yet
        badge->show();
        QVERIFY(ticker.isRunning());
        // This state leaves the fetching flag at its default, so the ticker has to stop although
        // the badge stays on screen.
        badge->setState(pieces::RankBadgeState{5});
        QVERIFY(!ticker.isRunning());
        badge->setState(fetching);
        QVERIFY(ticker.isRunning());
        badge->hide();
        QVERIFY(!ticker.isRunning());
        badge->show();
        QVERIFY(ticker.isRunning());
        // Destroyed while shown and fetching, with no hide() before it, so destruction itself must
        // end the subscription. The count of 0 below shows that no entry stays behind.
        badge.reset();
        QVERIFY(!ticker.isRunning());
        QCOMPARE(ticker.subscriberCount(), 0);
    }

    // A rise is green, a fall is red and no change uses neither. Both colours are tested on every
    // row, so a chip showing the wrong one fails as well as a chip showing none.
    void changeChipColours_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("green");
        QTest::addColumn<bool>("red");
        QTest::newRow("+3") << 3 << true << false;
        QTest::newRow("-3") << -3 << false << true;
        QTest::newRow("0") << 0 << false << false;
    }
    void changeChipColours()
    {
        QFETCH(int, change);
        QFETCH(bool, green);
        QFETCH(bool, red);
        ChangeChip chip(change);
        const QImage image = render(chip);
        const CustomThemes &c = CurrentTheme::instance().colors();
        QCOMPARE(hasPixelNear(image, c.green), green);
        QCOMPARE(hasPixelNear(image, c.red), red);
    }

    // The compact form keeps the first character of the label, for both kinds of badge. With an
    // empty label they differ: N for a new entry and O for one that dropped out.
    void compactStatusLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("newEntry");
        QTest::addColumn<QString>("droppedOut");
        QTest::newRow("words") << QStringLiteral("NEW") << QStringLiteral("N") << QStringLiteral("N");
        QTest::newRow("empty") << QString() << QStringLiteral("N") << QStringLiteral("O");
        QTest::newRow("arabic") << QStringLiteral("جديد") << QStringLiteral("ج") << QStringLiteral("ج");
        // A flag is one character made of two code points (four UTF-16 units).
        QTest::newRow("flag") << QStringLiteral("🇩🇪x") << QStringLiteral("🇩🇪") << QStringLiteral("🇩🇪");
    }
    void compactStatusLabels()
    {
        QFETCH(QString, label);
        QFETCH(QString, newEntry);
        QFETCH(QString, droppedOut);
        // The factories return plain pointers without a parent, so the test takes ownership to
        // free them.
        std::unique_ptr<StatusBadge> a(StatusBadge::newEntryCompact(label));
        std::unique_ptr<StatusBadge> b(StatusBadge::droppedOutCompact(label));
        QCOMPARE(a->look().label, newEntry);
        QCOMPARE(b->look().label, droppedOut);
        // The compact badge is a fixed square, while the full badge below has only a lower bound
        // on its width because text width depends on the font.
        QCOMPARE(a->sizeHint(), QSize(20, 20));
        std::unique_ptr<StatusBadge> full(StatusBadge::newEntry(QStringLiteral("NEW")));
        QCOMPARE(full->look().label, QStringLiteral("NEW"));
        QVERIFY(full->sizeHint().width() > 16);
    }

    // The value is a percentage turned into a share and clamped at both ends: 50 gives 0.5, 150
    // gives 1.0 and -5 gives 0.0.
    void statBarFill_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("fill");
        QTest::newRow("0") << 0 << 0.0;
        QTest::newRow("50") << 50 << 0.5;
        QTest::newRow("100") << 100 << 1.0;
        QTest::newRow("above") << 150 << 1.0;
        QTest::newRow("below") << -5 << 0.0;
    }
    void statBarFill()
    {
        QFETCH(int, value);
        QFETCH(double, fill);
        QCOMPARE(pieces::statBarFill(value), fill);
        // The bar's pixels agree: filled up to the share, track beyond it.
        StatBar bar(value, QColor(0xFF00BFA5));
        const QImage image = render(bar);
        const int y = image.height() / 2;
        // The fill colour has red 0 and green 191, so high green with low red identifies it
        // without demanding an exact match.
        const auto isFill = [&](int x) { return image.pixelColor(x, y).green() > 150 && image.pixelColor(x, y).red() < 60; };
        // One sample lies near the start and one near the end. At 50 the share is 0.5, so x = 5
        // must be filled and x = 55 must be track; at 100 both are filled, at 0 neither.
        QCOMPARE(isFill(5), fill > 0.1);
        QCOMPARE(isFill(55), fill > 0.95);
    }

    // The rows fit a diameter of 0.46 times the icon size, held between 10 and 18: 16 gives 7.36
    // and is raised to 10, 32 gives 14.72 unchanged, and 64 gives 29.44 and is lowered to 18.
    void appIconBadgeSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("diameter");
        QTest::newRow("16 raised to 10") << 16.0 << 10.0;
        QTest::newRow("32") << 32.0 << 14.72;
        QTest::newRow("64 lowered to 18") << 64.0 << 18.0;
    }
    void appIconBadgeSize()
    {
        QFETCH(double, size);
        QFETCH(double, diameter);
        QVERIFY(qFuzzyCompare(pieces::appIconBadgeDiameter(size), diameter));
        // The badge stands 0.22 d beyond the right and bottom edges.
        const QRectF badge = pieces::appIconBadgeRect(QRectF(0, 0, size, size));
        // For size 32 the edge lies at 32 + 0.22 * 14.72 = 35.2384. qFuzzyCompare works relative
        // to the values, which suits these because none is zero.
        QVERIFY(qFuzzyCompare(badge.right(), size + 0.22 * diameter));
        QVERIFY(qFuzzyCompare(badge.bottom(), size + 0.22 * diameter));
    }

    void emptyAddressShowsTheGradientPlaceholder()
    {
        AppIcon icon(QString(), 40);
        const QImage image = render(icon);
        // Near the top-left the gradient starts at the accent; near the bottom-right it ends at violet.
        const QColor start = image.pixelColor(12, 12);
        const QColor end = image.pixelColor(30, 30);
        const QColor accent = CurrentTheme::instance().colors().accent;
        QVERIFY(std::abs(start.blue() - accent.blue()) < 40);
        QVERIFY(std::abs(end.red() - 0x9B) < 40);
        QCOMPARE(icon.size(), QSize(40, 40));
    }

    // With a platform the icon still takes size x size in a layout; its badge reaches beyond that
    // square over its neighbours, whole.
    void appIconBadgeOverhangsItsSquare()
    {
        QWidget host;
        host.resize(120, 80);
        auto *row = new QHBoxLayout(&host);
        // Known margins and zero spacing make the neighbour start exactly where the icon's square
        // ends, so reserved room for the badge would show up as a gap.
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(0);
        auto *icon = new AppIcon(QString(), 40);
        icon->setPlatform(StorePlatform::android);
        auto *after = new QWidget;
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(after, 1);
        host.show();
        // Geometry is read only after the window is exposed, because before that the layout may
        // not have placed the children.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(icon->size(), QSize(40, 40));
        // QRect::right() is the last pixel inside, hence the + 1: the icon covers x = 10 to 49 and
        // the neighbour starts at 50.
        QCOMPARE(after->x(), icon->geometry().right() + 1); // nothing reserved for the badge
        const QRectF badge = pieces::appIconBadgeRect(QRectF(icon->geometry()));
        QVERIFY(badge.right() > icon->geometry().right() + 1);
        // The badge's background is painted beyond the icon's square too.
        const QImage image = host.grab().toImage();
        // The icon's 18 wide badge reaches 3.96 past x = 50, to 53.96. Stepping back 1.5 and
        // truncating gives x = 52, which is inside the badge but outside the icon's square.
        const QPoint beyond(int(badge.right() - 1.5), int(badge.center().y()));
        QVERIFY(!icon->geometry().contains(beyond));
        const QColor expected = CurrentTheme::instance().colors().iconBadgeBackground;
        const QColor seen = image.pixelColor(beyond);
        QVERIFY2(std::abs(seen.red() - expected.red()) < 40 && std::abs(seen.green() - expected.green()) < 40
                     && std::abs(seen.blue() - expected.blue()) < 40,
                 qPrintable(seen.name()));
        icon->setPlatform(std::nullopt);
        // The badge is a child widget found by object name. The result is dereferenced directly,
        // so clearing the platform must hide that widget and not delete it.
        QTRY_VERIFY(!host.findChild<QWidget *>(QStringLiteral("appIconBadge"))->isVisible());
    }

    // Empty values are dropped before pairing, so "a" and "c" share a row. An odd count leaves the
    // last row with one item, and nothing but empty values gives no rows.
    void metadataRows_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty middle") << QStringList{"a", "", "c"} << QStringList{"a|c"};
        QTest::newRow("five") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"a|b", "c|d", "e|"};
        QTest::newRow("all empty") << QStringList{"", ""} << QStringList{};
    }
    void metadataRows()
    {
        QFETCH(QStringList, values);
        QFETCH(QStringList, rows);
        QList<MetadataItem> items;
        for (const QString &v : values)
            items.append({QStringLiteral("label"), v});
        QStringList got;
        // The second item is optional. The bar is added in either case, so a half-filled row reads
        // "e|" and can't be confused with a missing one.
        for (const auto &[first, second] : MetadataGrid::rowsOf(items))
            got.append(first.value + QLatin1Char('|') + (second ? second->value : QString()));
        QCOMPARE(got, rows);
        QWidget parent;
        auto *grid = new MetadataGrid(items, &parent);
        // The parent is not shown, so isVisible() would be false in any case. isVisibleTo() tells
        // whether the grid hid itself for lack of rows.
        QCOMPARE(grid->isVisibleTo(&parent), !rows.isEmpty());
        // After the "all empty" row this also proves that a hidden grid comes back once it gets
        // something to show.
        grid->setItems({{QStringLiteral("label"), QStringLiteral("x")}});
        QVERIFY(grid->isVisibleTo(&parent));
        QCOMPARE(MetadataGrid(items).heightForWidth(400) > 0, !rows.isEmpty());
    }
};

QTEST_MAIN(TestRowPieces)
#include "tst_row_pieces.moc"
