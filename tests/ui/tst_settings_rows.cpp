/*
 * Checks the building blocks of a settings page as real widgets: grouped rows, text that is cut to
 * fit, the help link and the section title. The cases give a widget a fixed size, drive it with
 * synthetic mouse events where it reacts to them, and then read its state or its painted pixels.
 * Motion is switched off once for the whole run, which lets hover results be compared right after
 * the event. The theme is global, so cases that compare colours set it themselves before they
 * build their widget.
 */
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/shared/settings/help_link.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/settings/settings_row.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "system/theme/current_theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Delivers the enter or leave event straight to the widget with sendEvent(), which returns only
// after it has been handled. The result doesn't depend on where the real mouse pointer is.
void hover(QWidget *w, bool in)
{
    if (in) {
        QEnterEvent event(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
}

} // namespace

class TestSettingsRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        Motion::setStill(true);
    }

    void dividersOnlyBetweenRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("dividers");
        QTest::newRow("one row") << 1 << 0;
        QTest::newRow("three rows") << 3 << 2;
    }
    void dividersOnlyBetweenRows()
    {
        QFETCH(int, rows);
        QFETCH(int, dividers);
        QList<QWidget *> children;
        for (int i = 0; i < rows; ++i)
            children << new SettingsRow(QStringLiteral("Row %1").arg(i), new LinkIcon(KitIcon::chevronRight));
        SettingsGroup group(children);
        group.resize(400, group.sizeHint().height());
        group.show();
        // Dividers lie between neighbouring rows, so n rows give n - 1 of them: 3 rows give 2, and
        // a single row gives none, in which case the loop below checks nothing.
        const QList<QLineF> lines = group.dividerLines();
        QCOMPARE(lines.size(), dividers);
        for (const QLineF &line : lines) {
            // Each divider is inset by 16 on both sides, so in a group 400 wide it runs from 16 to
            // 384, while the rows themselves fill the full 400.
            QCOMPARE(line.x1(), 16.0);
            QCOMPARE(line.x2(), 400.0 - 16.0);
        }
        for (QWidget *child : children)
            QCOMPARE(child->width(), 400);
    }

    void rowReactsOnlyWithATapAction()
    {
        int taps = 0;
        SettingsRow tappable("Notifications", new QLabel("On"), [&] { ++taps; }, "Daily at 9:00");
        // Built without a tap action, which is the one difference that matters here: the cursor,
        // the hover level and the click must all leave this row unaffected.
        SettingsRow inert("Version", new QLabel("1.0"));
        for (SettingsRow *row : {&tappable, &inert}) {
            row->resize(400, row->sizeHint().height());
            row->show();
            QVERIFY(row->height() >= 48);
        }
        QCOMPARE(tappable.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(inert.cursor().shape(), Qt::ArrowCursor);
        hover(&tappable, true);
        hover(&inert, true);
        QCOMPARE(tappable.hoverLevel(), 1.0);
        QCOMPARE(inert.hoverLevel(), 0.0);
        hover(&tappable, false);
        QCOMPARE(tappable.hoverLevel(), 0.0);
        // A tap on empty space of the row counts.
        QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(200, 4));
        QTest::mouseClick(&inert, Qt::LeftButton, {}, QPoint(200, 4));
        // Both rows were clicked at the same spot, and the single count comes from the tappable
        // one.
        QCOMPARE(taps, 1);
    }

    void ellipsisTextOffersTheWholeTextOnlyWhenCut_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << 2000 << false;
        QTest::newRow("cut") << 60 << true;
    }
    void ellipsisTextOffersTheWholeTextOnlyWhenCut()
    {
        QFETCH(int, width);
        QFETCH(bool, cut);
        const QString text = "Keyword rankings for every tracked country";
        EllipsisText label(text);
        QVERIFY(label.toolTip().isEmpty()); // not laid out yet: shown plainly
        label.resize(width, 20);
        label.show();
        QCOMPARE(label.isCut(), cut);
        QCOMPARE(label.toolTip(), cut ? text : QString());
        QCOMPARE(label.shownText() == text, !cut);
        // Widening the label must take the tooltip away again. In the "cut" row this goes from 60
        // to 2000, so the cut is worked out anew on each resize and not just once.
        label.resize(2000, 20);
        QVERIFY(label.toolTip().isEmpty());
    }

    void helpLinkOpensTheHelpPage()
    {
        // Declared before the override whose callback appends to it, so the list is still alive
        // for as long as that callback can be called.
        QStringList opened;
        KitEnvironmentOverride env({.openUrl = [&](const QString &link) { opened << link; },
                                    .siteAddress = "http://127.0.0.1:9"});
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE)));
        HelpLink link;
        link.resize(link.sizeHint());
        link.show();
        const CustomThemes &c = CurrentTheme::instance().colors();
        QCOMPARE(link.currentColor(), c.accent);
        hover(&link, true);
        QVERIFY(link.isHovered());
        QCOMPARE(link.currentColor(), c.accentHover);
        hover(&link, false);
        QCOMPARE(link.currentColor(), c.accent);
        QTest::mouseClick(&link, Qt::LeftButton);
        // The address is siteAddress with /help appended. Comparing the whole list also proves
        // that one click opens the page exactly once.
        QCOMPARE(opened, QStringList({"http://127.0.0.1:9/help"}));
    }

    // What is drawn is as wide as the title in its own case, not as the title upper-cased.
    void sectionTitleKeepsItsCase()
    {
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE)));
        const QString text = QStringLiteral("Refresh schedule and more");
        SettingsSectionTitle title(text);
        title.resize(400, title.sizeHint().height());
        QCOMPARE(title.font().pixelSize(), 11);
        const QImage image = title.grab().toImage();
        const QColor ink = CurrentTheme::instance().colors().textSecondary;
        // The bounds start inside out, so an image in which no ink is found leaves right at -1 and
        // fails the check after the loop instead of passing with a made-up width.
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Smoothed glyph edges don't have the exact ink colour, so the three channel
                // differences are summed and anything below 120 counts: 30 off in each channel
                // gives 90 and is ink, 40 off gives 120 and is not. Fully transparent pixels are
                // skipped, whatever their colour values.
                if (c.alpha() > 0 && qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 120) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        QVERIFY(right > left);
        const int asGiven = QFontMetrics(title.font()).horizontalAdvance(text);
        const int upperCased = QFontMetrics(title.font()).horizontalAdvance(text.toUpper());
        // The ink is as wide as the text as given, give or take its side bearings: far nearer to
        // that than to the width of the text upper-cased.
        const int drawn = right - left + 1;
        // The error may be at most just under a third of the gap between the two widths. With 150
        // as given and 180 upper-cased, a drawn width of 159 passes (27 < 30) and 160 fails (30 <
        // 30), while text drawn in capitals at about 180 is far outside (90 < 30).
        QVERIFY2(qAbs(drawn - asGiven) * 3 < upperCased - asGiven,
                 qPrintable(QString("drawn %1, as given %2, upper-cased %3").arg(drawn).arg(asGiven).arg(upperCased)));
    }
};

QTEST_MAIN(TestSettingsRows)
#include "tst_settings_rows.moc"
