/*
 * Checks the loading placeholders: the timing of the moving highlight, the way it is painted, the
 * shapes of a keyword row and the widgets that use them. Time becomes a phase from 0 to 1, the
 * phase becomes a highlight position, and paintBox() turns that into pixels, so the first tests
 * follow this chain step by step. The widget tests then check that the shared frame ticker runs
 * while a skeleton shows and that boxes shown together have the same phase.
 */
#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/skeletons.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QTest>

#include <memory>

class TestSkeletons : public QObject {
    Q_OBJECT
private slots:
    // A cycle lasts 1500, and the highlight sits at 4 * v - 1, where -1 and 1 are the box's edges.
    // An elapsed 375 gives v = 0.25 and position 0; 1125 gives 0.75 and position 2, past the box.
    // At 1875 the cycle has wrapped back to 0.25.
    void phase_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("highlight");
        QTest::newRow("start: left edge") << qint64(0) << 0.0 << -1.0;
        QTest::newRow("middle") << qint64(375) << 0.25 << 0.0;
        QTest::newRow("right edge") << qint64(750) << 0.5 << 1.0;
        QTest::newRow("beyond the right edge") << qint64(1125) << 0.75 << 2.0;
        QTest::newRow("next cycle") << qint64(1500 + 375) << 0.25 << 0.0;
    }
    void phase()
    {
        QFETCH(qint64, elapsed);
        QFETCH(double, v);
        QFETCH(double, highlight);
        // The start is not zero, so a phase computed from the absolute time instead of the
        // difference would fail.
        QCOMPARE(skeleton::phaseAt(10000 + elapsed, 10000), v);
        QCOMPARE(skeleton::highlightAt(v), highlight);
    }

    // The positions are scaled to a box 200 wide: 0 falls on x = 100, -1 on x = 0, and 2 would be
    // x = 300, outside the box.
    void highlightOnTheBox_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("brightestX"); // -1: the box is even (base shade only)
        QTest::newRow("0.25: middle") << 0.25 << 100;
        QTest::newRow("0: left edge") << 0.0 << 0;
        QTest::newRow("0.75: beyond") << 0.75 << -1;
    }
    void highlightOnTheBox()
    {
        QFETCH(double, v);
        QFETCH(int, brightestX);
        QImage image(200, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read, since an active painter
            // may still hold unfinished drawing.
            QPainter p(&image);
            skeleton::paintBox(p, QRectF(0, 0, 200, 10), 0, v, skeleton::shadesFor(true));
        }
        int best = 0;
        int bestAlpha = -1;
        int minAlpha = 256;
        for (int x = 0; x < 200; ++x) {
            const int a = image.pixelColor(x, 5).alpha();
            minAlpha = std::min(minAlpha, a);
            // The strict comparison keeps the first of several equally bright columns.
            if (a > bestAlpha) {
                bestAlpha = a;
                best = x;
            }
        }
        if (brightestX < 0) {
            // Equal highest and lowest alpha means an even box, and 15 is the alpha of the base
            // shade.
            QCOMPARE(bestAlpha, minAlpha);
            QCOMPARE(bestAlpha, 15);
        } else {
            QVERIFY2(std::abs(best - brightestX) <= 6, qPrintable(QString::number(best)));
            // The highlight's full alpha is 30; the margin allows for its peak falling between two
            // pixel centres.
            QVERIFY(bestAlpha >= 28);
        }
    }

    void shadesFollowTheTheme()
    {
        QCOMPARE(skeleton::shadesFor(true).base, QColor(255, 255, 255, 15));
        QCOMPARE(skeleton::shadesFor(true).highlight, QColor(255, 255, 255, 30));
        QCOMPARE(skeleton::shadesFor(false).base, QColor(0, 0, 0, 15));
        QCOMPARE(skeleton::shadesFor(false).highlight, QColor(0, 0, 0, 25));
    }

    // There are two more shapes than cells in both settings, so the relevance column adds exactly
    // one cell and one shape.
    void cells_data()
    {
        QTest::addColumn<bool>("relevance");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("rowShapes");
        QTest::newRow("without relevance") << false << 8 << 10;
        QTest::newRow("with relevance") << true << 9 << 11;
    }
    void cells()
    {
        QFETCH(bool, relevance);
        QFETCH(int, cells);
        QFETCH(int, rowShapes);
        QCOMPARE(skeleton::rowCellCount(relevance), cells);
        QCOMPARE(skeleton::headerCellCount(relevance), cells);
        const QRectF row(0, 0, 1100, 38);
        const QList<skeleton::Shape> shapes = skeleton::rowShapes(row, relevance, Qt::LeftToRight);
        QCOMPARE(int(shapes.size()), rowShapes);
        // Every shape stays inside the row's inner space; right to left mirrors them.
        const QList<skeleton::Shape> mirrored = skeleton::rowShapes(row, relevance, Qt::RightToLeft);
        for (int i = 0; i < shapes.size(); ++i) {
            QVERIFY(row.adjusted(8, 0, -8, 0).contains(shapes[i].rect));
            // A mirrored left edge is the row's width minus the original right edge: a shape from
            // 8 to 28 would start at 1072. This works because the row begins at x = 0.
            QVERIFY(qAbs(mirrored[i].rect.left() - (row.width() - shapes[i].rect.right())) < 0.01);
        }
    }

    void rowsAlternate()
    {
        SkeletonKeywordRow even(0, false);
        SkeletonKeywordRow odd(1, false);
        const auto render = [](QWidget &w) {
            w.resize(1100, 38);
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // DrawChildren alone leaves out the window background, which would otherwise fill the
            // even row and hide that it paints none.
            w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // A point of the row that no shape covers: its top padding just inside the margin.
        QCOMPARE(render(even).pixelColor(30, 2).alpha(), 0);
        QCOMPARE(render(odd).pixelColor(30, 2).rgb(), CurrentTheme::instance().colors().surfaceVariant.rgb());
    }

    void clockRunsOnlyWhileASkeletonShows()
    {
        FrameTicker &ticker = FrameTicker::instance();
        QVERIFY(!ticker.isRunning());
        auto table = std::make_unique<SkeletonKeywordTable>(false);
        QVERIFY(!ticker.isRunning());
        table->show();
        QVERIFY(ticker.isRunning());
        table->hide();
        QVERIFY(!ticker.isRunning());
        table->show();
        // The table is destroyed while showing, so the ticker must be released without a hide()
        // call first.
        table.reset();
        QVERIFY(!ticker.isRunning());
    }

    void boxesShownTogetherMoveInStep()
    {
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        auto *a = new SkeletonBox(50, 12);
        // An infinite width asks for whatever the layout has left, so this box has to end up wider
        // than its fixed neighbour.
        auto *b = new SkeletonBox(std::numeric_limits<double>::infinity(), 12, 6);
        row->addWidget(a);
        row->addWidget(b);
        host.show();
        // Lets the event loop run long enough for the boxes to move before their phases are
        // compared.
        QTest::qWait(60);
        QCOMPARE(a->phase(), b->phase());
        QCOMPARE(a->width(), 50);
        QVERIFY(b->width() > 50);
    }
};

QTEST_MAIN(TestSkeletons)
#include "tst_skeletons.moc"
