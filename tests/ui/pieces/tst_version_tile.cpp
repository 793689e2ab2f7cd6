/*
 * Drives a version tile through real clicks and keys: folding, the more menu, removing a region,
 * copying between regions and editing store texts. The tests hand the tile callbacks that only
 * record, then compare the records with what the tile shows. Menus and dialogs are looked up as
 * children of the test's window and polled for, since they may appear after the click returns. The
 * editing test shares one region data object with the tile, so a change made on either side can be
 * followed.
 */
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/tiles/region_tab.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_header.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "system/extensions/build_context_extension.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QTest>

namespace {

// Two regions with "us" first, so "us" is the tab selected at the start. Only "us" has a release
// date, rating and price.
Json metadata()
{
    Json m = Json::object();
    m["us"] = Json{{"appName", "Tallyfox"}, {"appCurrentVersionReleaseDate", "2024-03-05"}, {"appRating", 4.56},
                   {"appRatingCount", 1200}, {"appPrice", 0}};
    m["de"] = Json{{"appName", "Tallyfox DE"}, {"appDescription", "Beschreibung"}};
    return m;
}

// Flattens a menu to its values, with "|" for a divider, so that one list comparison checks both
// order and dividers.
QStringList valuesOf(const QList<ThemedMenuEntry> &entries)
{
    QStringList values;
    for (const ThemedMenuEntry &e : entries)
        values.append(e.divider ? QStringLiteral("|") : e.value);
    return values;
}

// Returns the visible tab of a region, or null. Hidden tabs are skipped, so a tab that was
// replaced but still exists is not picked up.
RegionTab *tabOf(VersionTile &tile, const QString &code)
{
    for (RegionTab *tab : tile.findChildren<RegionTab *>()) {
        if (tab->regionCode() == code && tab->isVisible())
            return tab;
    }
    return nullptr;
}

// The field of that name the tile shows (one it let go may still wait for its deletion).
LiquidGlassTextField *shownField(VersionTile &tile, const QString &name)
{
    for (LiquidGlassTextField *field : tile.findChildren<LiquidGlassTextField *>(name)) {
        if (field->isVisible())
            return field;
    }
    return nullptr;
}

} // namespace

class TestVersionTile : public QObject {
    Q_OBJECT
private slots:
    // Keeps animations still for the whole suite, so geometry and visibility can be checked right
    // after an action.
    void initTestCase() { Motion::setStill(true); }

    void collapsedUntilTheHeaderIsClicked()
    {
        QWidget window;
        window.resize(800, 600);
        AppVersion::Fields fields;
        fields.id = "v1";
        fields.versionString = "2.0";
        fields.regionMetadata = metadata();
        int edits = 0;
        auto *tile = VersionTile::fromVersion(AppVersion(fields), {}, [&] { ++edits; }, {}, StorePlatform::ios, {}, false, &window);
        tile->setGeometry(0, 0, 700, 500);
        window.show();
        QVERIFY(!tile->isExpanded());
        QVERIFY(!tile->body()->isVisible());
        QVERIFY(tile->header()->hasMoreButton());
        // The click lands at x 100 and half the header's height, away from the more button, which
        // would open the menu instead.
        QTest::mouseClick(tile->header(), Qt::LeftButton, {}, QPoint(100, tile->header()->height() / 2));
        QVERIFY(tile->isExpanded());
        QVERIFY(tile->body()->isVisible());
        QCOMPARE(tile->selectedRegion(), QStringLiteral("us"));
        // The more button opens the menu, under itself, instead of flipping the tile.
        QWidget *more = tile->header()->moreButton();
        QVERIFY(more->isVisible());
        QCOMPARE(more->geometry(), tile->header()->moreButtonRect());
        QTest::mouseClick(more, Qt::LeftButton);
        ThemedMenuLayer *menu = nullptr;
        // The layer is searched in the window, not in the tile, and polled for because it need not
        // exist when the click returns.
        QTRY_VERIFY((menu = window.findChild<ThemedMenuLayer *>()) != nullptr);
        QVERIFY(tile->isExpanded());
        const QRect button(more->mapTo(&window, QPoint(0, 0)), more->size());
        // QRect::bottom() is the last row inside the button, so 1 is added to reach its lower
        // edge, and the menu starts 4 pixels below that. A button covering rows 10 to 33 would put
        // the menu's top at 38.
        QCOMPARE(menu->menuRect().top(), button.bottom() + 1 + 4);
        // The menu has to span the button's centre horizontally; its exact left edge is left open.
        QVERIFY(menu->menuRect().left() <= button.center().x() && menu->menuRect().right() >= button.center().x());
        // Only the edit callback was filled in above, so the menu offers a single entry and no
        // divider.
        QCOMPARE(valuesOf(menu->entries()), QStringList{"edit"});
        menu->choose(0);
        // The callback may run after choose() returns, so the count is polled.
        QTRY_COMPARE(edits, 1);
    }

    void noMetadataShowsOnlyTheNotice()
    {
        // No regions are set, so even an expanded tile has no tab strip and its body holds a
        // single label.
        VersionTile tile({.versionString = "1.0", .initiallyExpanded = true});
        tile.resize(600, 300);
        tile.show();
        QVERIFY(tile.tabStrip() == nullptr);
        const QList<QLabel *> labels = tile.body()->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), translate(QStringLiteral("dialog_no_metadata")));
    }

    void removingARegion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void removingARegion()
    {
        QFETCH(bool, confirm);
        QWidget window;
        window.resize(900, 700);
        QStringList removed;
        auto *tile = new VersionTile({.versionString = "1.0",
                                      .regions = VersionRegionData::make(metadata()),
                                      .initiallyExpanded = true,
                                      .onRemoveRegion = [&](const QString &r) { removed << r; }},
                                     &window);
        tile->setGeometry(10, 10, 800, 600);
        window.show();
        RegionTab *us = tabOf(*tile, "us");
        QVERIFY(us && us->isRemovable());
        // Clicks the close icon inside the tab through its own rectangle, since the rest of the
        // tab is for selecting.
        QTest::mouseClick(us, Qt::LeftButton, {}, us->closeRect().center());
        ConfirmationDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<ConfirmationDialog *>()) != nullptr);
        QCOMPARE(tile->selectedRegion(), QStringLiteral("us")); // the close icon does not select
        // The cast gives both branches of the conditional one pointer type.
        QTest::mouseClick(confirm ? static_cast<QWidget *>(dialog->confirmButton()) : dialog->cancelButton(), Qt::LeftButton);
        if (confirm) {
            QTRY_COMPARE(removed, QStringList{"us"});
            // The callback only records the code and the config is not set again, so the tile
            // itself has moved the selection off the removed region to the remaining one.
            QCOMPARE(tile->selectedRegion(), QStringLiteral("de"));
        } else {
            // Either outcome counts as closed: the dialog is deleted, or it is hidden and still
            // waiting for deletion.
            QTRY_VERIFY(!window.findChild<ConfirmationDialog *>() || !window.findChild<ConfirmationDialog *>()->isVisible());
            // Gives a late callback time to arrive; without the wait, the empty list below could
            // pass too early.
            QTest::qWait(20);
            QVERIFY(removed.isEmpty());
            QCOMPARE(tile->selectedRegion(), QStringLiteral("us"));
        }
    }

    void oneRegionCannotBeRemoved()
    {
        Json one = Json::object();
        one["us"] = Json{{"appName", "Tallyfox"}};
        // A remove callback is set, so the only thing that keeps the tab from being removable is
        // that it is the last region.
        VersionTile tile({.versionString = "1.0",
                          .regions = VersionRegionData::make(one),
                          .initiallyExpanded = true,
                          .onRemoveRegion = [](const QString &) {}});
        tile.resize(600, 300);
        tile.show();
        QVERIFY(!tabOf(tile, "us")->isRemovable());
    }

    void copyFromListsTheOtherRegions()
    {
        QWidget window;
        window.resize(900, 700);
        QStringList copies;
        Json m = metadata();
        m["fr"] = Json{{"appName", "Tallyfox FR"}};
        auto *tile = new VersionTile({.versionString = "1.0",
                                      .regions = VersionRegionData::make(m),
                                      .initiallyExpanded = true,
                                      .onCopyFrom = [&](const QString &from, const QString &to) { copies << from + ">" + to; }},
                                     &window);
        tile->setGeometry(10, 10, 800, 600);
        window.show();
        tile->selectRegion("de");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the body of "us" goes
        // Found by object name, so the old body has to be gone first, or this could return the
        // dropdown that belonged to "us".
        auto *copy = tile->findChild<LiquidGlassDropdown *>(QStringLiteral("copyFrom"));
        QVERIFY(copy);
        QTest::mouseClick(copy, Qt::LeftButton);
        ThemedMenuLayer *menu = nullptr;
        QTRY_VERIFY((menu = window.findChild<ThemedMenuLayer *>()) != nullptr);
        QStringList labels;
        for (const ThemedMenuEntry &e : menu->entries())
            labels << e.label;
        // The selected region "de" is left out and the rest keep the order of the metadata.
        QCOMPARE(labels, (QStringList{regionLabel("us"), regionLabel("fr")}));
        // Index 1 is "fr", the second label. The callback gets the source first and the selected
        // region as the target, hence "fr>de".
        menu->choose(1);
        QTRY_COMPARE(copies, QStringList{"fr>de"});
    }

    // The tile reads the caller's own texts, which its callbacks record: a field keeps focus and
    // cursor over the caller's rebuilds, takes a text the caller changed under it (a copy from
    // another region), and after a change of tab or a fold shows what was typed.
    void editableFieldsShowTheCallersTexts()
    {
        Json aso = Json::object();
        aso["us"] = Json{{"asoSubtitle", "Track habits"}};
        aso["de"] = Json{{"asoSubtitle", "Gewohnheiten"}};
        // Held by a shared pointer that the test, the config and the callback all use, so a write
        // to it is seen at the tile's next setConfig without building a new config.
        const std::shared_ptr<VersionRegionData> texts = VersionRegionData::make(Json::object(), aso);
        QStringList edits;
        // The callback writes each edit back into the shared texts. Without that, the rebuild
        // below would bring back "Track habits" and wipe what was typed.
        VersionTile::Config config{.versionString = "1.0",
                                   .regions = texts,
                                   .showAsoFields = true,
                                   .initiallyExpanded = true,
                                   .onAsoFieldChanged = [&](const QString &r, const QString &f, const QString &t) {
                                       edits << r + "/" + f + "/" + t;
                                       texts->asoFields[r.toStdString()][f.toStdString()] = t.toStdString();
                                   },
                                   .platform = StorePlatform::ios};
        VersionTile tile(config);
        tile.resize(700, 600);
        tile.show();
        auto *field = tile.findChild<LiquidGlassTextField *>(QStringLiteral("aso-asoSubtitle"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Track habits"));
        QCOMPARE(field->maxLength(), 30);
        field->editor()->setFocus();
        // Moves the cursor to the end without selecting, so the typed character is appended and
        // replaces nothing.
        field->editor()->end(false);
        QTest::keyClicks(field->editor(), "!");
        // One key gives one call, and it carries the whole new text rather than the character
        // typed.
        QCOMPARE(edits, QStringList{"us/asoSubtitle/Track habits!"});
        // The caller rebuilds (a store answer arriving meanwhile): the very field stays, with
        // what was typed and its cursor.
        tile.setConfig(config);
        // Compares the pointers: a new field with the same text would lose focus and cursor.
        QCOMPARE(tile.findChild<LiquidGlassTextField *>(QStringLiteral("aso-asoSubtitle")), field);
        QCOMPARE(field->text(), QStringLiteral("Track habits!"));
        // "Track habits!" has 13 characters, so the cursor still stands after the last one.
        QCOMPARE(field->editor()->cursorPosition(), 13);
        // The caller changes the text under it and rebuilds: the field shows it.
        texts->asoFields["us"]["asoSubtitle"] = "Build streaks";
        tile.setConfig(config);
        // Even with a text changed from outside, the field is updated in place and not replaced.
        QCOMPARE(tile.findChild<LiquidGlassTextField *>(QStringLiteral("aso-asoSubtitle")), field);
        QCOMPARE(field->text(), QStringLiteral("Build streaks"));
        // Another tab and back, a fold and back: what was typed is there.
        QTest::keyClicks(field->editor(), "!");
        tile.selectRegion("de");
        // From here on fields are looked up by visibility, because the field of the tab just left
        // may still exist under the same name.
        QCOMPARE(shownField(tile, "aso-asoSubtitle")->text(), QStringLiteral("Gewohnheiten"));
        tile.selectRegion("us");
        QCOMPARE(shownField(tile, "aso-asoSubtitle")->text(), QStringLiteral("Build streaks!"));
        tile.toggleExpanded();
        // A folded tile shows no field, whether or not the old one has been deleted yet.
        QVERIFY(!shownField(tile, "aso-asoSubtitle"));
        tile.toggleExpanded();
        // The text comes back through the shared data, where the callback stored the last edit.
        QCOMPARE(shownField(tile, "aso-asoSubtitle")->text(), QStringLiteral("Build streaks!"));
    }
};

QTEST_MAIN(TestVersionTile)
#include "tst_version_tile.moc"
