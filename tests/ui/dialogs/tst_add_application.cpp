/*
 * Drives the add-application dialog with mouse and key events in a shown window, while fakes stand
 * in for the store lookups and the app search. Before each case init() installs fresh services and
 * a fresh window; open() then shows the dialog and leaves its pending task with the case, which
 * inspects the form and may await the task for the result. With the default fake, region lookups
 * are recorded in order in a shared list and stay pending until the case settles their reply, so
 * the form can be examined between two answers. Cleanup destroys the window first and only then
 * fails the replies still open.
 */
#include "data/application_categories.h"
#include "dialog_test_kit.h"

#include "resources/widgets/dialogs/add_application_dialog.h"
#include "resources/widgets/dialogs/add_application_form.h"
#include "resources/widgets/dialogs/app_picker_dialog.h"
#include "resources/widgets/dialogs/app_picker_search.h"
#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/tiles/region_tab.h"
#include "resources/widgets/tiles/version_tile.h"
#include "support/await.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace dialogtest;

namespace {

// Records the region lookups in the order the form asks for them. A call holds its reply through a
// shared pointer, because the list may move its entries as it grows while a coroutine is still
// waiting on a reply.
struct Lookups {
    struct Call {
        QString appId;
        QString country;
        // The fake appends a call with only the app id and country, and this initializer then
        // gives it a new, unsettled reply of its own.
        std::shared_ptr<Reply<RegionLookup>> reply = std::make_shared<Reply<RegionLookup>>();
    };
    QList<Call> calls;
};

// Builds a positive answer of the store. An empty version is still written as an empty text, so
// the key exists; the case of a listing without a version relies on that.
RegionLookup available(const QString &version, const QString &name)
{
    Json metadata = Json::object();
    metadata["appName"] = toJson(name);
    metadata["appVersion"] = toJson(version);
    metadata["appDeveloper"] = "Bright Studio";
    return RegionLookup{RegionAvailability::available, metadata};
}

// The one app of these tests, returned by the fake search and also handed straight to the form.
// Its track id is what the result later carries as the app id.
AppSearchResult notesApp()
{
    AppSearchResult r;
    r.trackId = "284882215";
    r.trackName = "Notes Pro";
    r.bundleId = "com.bright.notes";
    r.iconUrl = "https://example.com/icon.png";
    r.artistName = "Bright Studio";
    return r;
}

} // namespace

class TestAddApplication : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;
    // Shared with the lookup fake, which holds its own pointer, so the list stays alive for as
    // long as a copy of the services does.
    std::shared_ptr<Lookups> m_lookups;
    // The fake reads this when it is called, not when it is installed, so a case can change it
    // after init() as long as it does so before open().
    QString m_locale;

    // Starts the dialog and returns its form, or null when no such dialog is found. The dialog is
    // looked up right after show() returns, without a turn of the event loop, so show() must have
    // put it on the window before it first suspends. The task goes into the caller's optional,
    // which has to keep it until the result is awaited.
    AddApplicationForm *open(std::optional<QCoro::Task<std::optional<AddApplicationResult>>> *task,
                             const QString &category = "myApps")
    {
        task->emplace(AddApplicationDialog::show(m_window.get(), 200, category));
        auto *dialog = findDialog<AddApplicationDialog>(m_window.get());
        return dialog ? dialog->form() : nullptr;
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
        m_lookups = std::make_shared<Lookups>();
        m_locale = "DE";
        DialogServices s = emptyServices();
        // The fake captures this local pointer rather than the fixture, so a late call still
        // writes to the list of the case it was installed for.
        auto lookups = m_lookups;
        s.lookupRegion = [lookups](QString appId, QString country, StorePlatform) {
            lookups->calls.append({appId, country});
            // The waiting coroutine takes its own copy of the shared pointer, so the reply
            // outlives any change to the list.
            return Reply<RegionLookup>::wait(lookups->calls.last().reply);
        };
        s.localeCountry = [this] { return m_locale; };
        // The typed text is ignored: any search gives the same single hit.
        s.searchApps = [](QString) -> QCoro::Task<QList<AppSearchResult>> { co_return QList<AppSearchResult>{notesApp()}; };
        DialogServices::setCurrent(s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 860);
        m_window->show();
        // Mouse and key events are sent to real widgets, so the window has to be on screen before
        // a case begins.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        // Lookups a case left unanswered end now (their form is gone), so nothing waits on them.
        for (const auto &call : m_lookups->calls) {
            if (!call.reply->isSettled())
                call.reply->fail("unanswered");
        }
        // A failed reply wakes its waiter from a zero timer, not at once. This short wait turns
        // the event loop so that those coroutines end here and not in the middle of the next case.
        QTest::qWait(5);
    }

    // The rule behind the rows: "us" comes first, followed by the locale's country in lower case
    // if the store knows it and it is not "us" already. So "DE" gives us and de, while "AQ" leaves
    // us alone.
    void defaultCountriesFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("germany") << "DE" << QStringList{"us", "de"};
        QTest::newRow("united states") << "US" << QStringList{"us"};
        QTest::newRow("no country") << "" << QStringList{"us"};
        QTest::newRow("not a store country") << "AQ" << QStringList{"us"};
        // An outdated country code is translated to its successor, here ZR to cd, instead of being
        // dropped as unknown.
        QTest::newRow("legacy zaire") << "ZR" << QStringList{"us", "cd"};
    }
    void defaultCountriesFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, expected);
        QCOMPARE(AddApplicationForm::defaultCountries(locale), expected);
    }

    void pickingAnAppLooksUpEachCountryAndDropsUnavailableOnes()
    {
        std::optional<QCoro::Task<std::optional<AddApplicationResult>>> task;
        AddApplicationForm *form = open(&task);
        QCOMPARE(form->countries(), (QStringList{"us", "de"}));
        // Through the real picker: search by name, the one hit arrives selected, done.
        click(form->findChild<QWidget *>("pickApp"));
        auto *picker = findDialog<AppPickerDialog>(m_window.get());
        QVERIFY(picker);
        type(picker->findChild<QWidget *>("search"), "notes");
        QTRY_VERIFY(picker->search()->selected().has_value());
        click(picker->findChild<QWidget *>("done"));
        // Two countries are selected but only one lookup has been made: the second is not sent
        // until the first is answered.
        QTRY_COMPARE(m_lookups->calls.size(), 1);
        QCOMPARE(m_lookups->calls[0].country, QString("us"));
        QVERIFY(form->isSyncing());
        QCOMPARE(form->checkingText(), QString("Checking availability 1 of 2…"));
        m_lookups->calls[0].reply->resolve(available("3.2.1", "Notes Pro"));
        QTRY_COMPARE(m_lookups->calls.size(), 2);
        QCOMPARE(form->checkingText(), QString("Checking availability 2 of 2…"));
        // The version is known from the first answer, while the second country is still being
        // checked.
        QCOMPARE(form->appVersion(), std::optional<QString>("3.2.1"));
        // An unavailable country leaves the selection and moves to the list of unavailable ones,
        // so us remains and de is reported by its name, Germany.
        m_lookups->calls[1].reply->resolve(RegionLookup::unavailable());
        QTRY_VERIFY(!form->isSyncing());
        QCOMPARE(form->countries(), QStringList{"us"});
        QCOMPARE(form->unavailableCountries(), QStringList{"de"});
        QVERIFY(form->findChild<QLabel *>("unavailable")->isVisible());
        QVERIFY(form->unavailableText().contains("Germany"));

        click(form->findChild<QWidget *>("add"));
        // Awaiting moves the task out of the optional, so the result can be taken only once.
        const auto result = testkit::await(std::move(*task));
        QVERIFY(result);
        QCOMPARE(result->appId, std::optional<QString>("284882215"));
        QCOMPARE(result->name, QString("Notes Pro"));
        QCOMPARE(result->developer, QString("Bright Studio"));
        QCOMPARE(result->countries, QStringList{"us"});
        QCOMPARE(result->appVersion, std::optional<QString>("3.2.1"));
        QVERIFY(!result->isResearch);
        QVERIFY(!result->gradientStart);
        QVERIFY(result->regionMetadata.contains("us"));
    }

    // A store listing without a version text announces no version: no chip, no footer note,
    // and the result carries none (the version is then recorded as 1.0.0).
    void aListingWithoutAVersionAnnouncesNone()
    {
        std::optional<QCoro::Task<std::optional<AddApplicationResult>>> task;
        AddApplicationForm *form = open(&task);
        // The countries are set before the app, because selecting the app starts the lookups. With
        // one country, a single reply ends the syncing.
        form->setCountries({"us"});
        form->setSelectedApp(notesApp());
        QTRY_COMPARE(m_lookups->calls.size(), 1);
        m_lookups->calls[0].reply->resolve(available("", "Notes Pro"));
        QTRY_VERIFY(!form->isSyncing());
        QVERIFY(!form->appVersion());
        QVERIFY(!form->findChild<QLabel *>("willCreate")->isVisible());
        QVERIFY(!form->findChild<QLabel *>("versionChip")->isVisible());
        // The tile falls back to 1.0.0 for display, while the form itself still reports no
        // version.
        QCOMPARE(form->versionTile()->config().versionString, QString("1.0.0"));
        click(form->findChild<QWidget *>("add"));
        const auto result = testkit::await(std::move(*task));
        QVERIFY(result && !result->appVersion);
    }

    // Dropping the only country would leave nothing to track, so the form keeps us selected
    // although the store said no, and does not list it as unavailable either.
    void theLastCountryStaysWhenUnavailable()
    {
        // The locale has to change before open(), since it decides which countries the form starts
        // with: only us here, instead of us and de.
        m_locale = "US";
        std::optional<QCoro::Task<std::optional<AddApplicationResult>>> task;
        AddApplicationForm *form = open(&task);
        form->setSelectedApp(notesApp());
        QTRY_COMPARE(m_lookups->calls.size(), 1);
        m_lookups->calls[0].reply->resolve(RegionLookup::unavailable());
        QTRY_VERIFY(!form->isSyncing());
        QCOMPARE(form->countries(), QStringList{"us"});
        QVERIFY(form->unavailableCountries().isEmpty());
    }

    // Changing the store while a lookup is pending clears the picked app and ends the syncing at
    // once. The answer to the old question still arrives afterwards and must leave no trace in the
    // form.
    void aStoreChangeDropsTheLateAnswer()
    {
        std::optional<QCoro::Task<std::optional<AddApplicationResult>>> task;
        AddApplicationForm *form = open(&task);
        form->setSelectedApp(notesApp());
        QTRY_COMPARE(m_lookups->calls.size(), 1);
        click(form->findChild<QWidget *>("store_android"));
        QCOMPARE(form->platform(), StorePlatform(StorePlatform::android));
        QVERIFY(!form->selectedApp());
        QVERIFY(!form->isSyncing());
        m_lookups->calls[0].reply->resolve(available("3.2.1", "Notes Pro"));
        // The reply reaches its waiter only on a later turn of the event loop. As the checks below
        // expect nothing to happen, a fixed wait is needed; a retrying check would pass before the
        // answer came in.
        QTest::qWait(30);
        QVERIFY(form->regionMetadata().empty());
        QVERIFY(!form->appVersion());
        // Still one lookup: the late answer also does not carry the old round on to de, the second
        // country.
        QCOMPARE(m_lookups->calls.size(), 1);
    }

    void researchProjectsNeedANameAndGetAGradient_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("add button") << false;
        QTest::newRow("Enter in the name") << true;
    }
    // An app is picked before the category changes to research, which shows that the earlier
    // choice does not leak into the result: it has no app id and takes its name from the typed
    // text.
    void researchProjectsNeedANameAndGetAGradient()
    {
        QFETCH(bool, byEnter);
        std::optional<QCoro::Task<std::optional<AddApplicationResult>>> task;
        AddApplicationForm *form = open(&task);
        form->setSelectedApp(notesApp());
        // The menu entry is found by its position in the category list, so the drop-down has to
        // offer the categories in that same order.
        chooseEntry(form->findChild<LiquidGlassDropdown *>("category"), int(applicationCategories().indexOf("research")));
        QTRY_COMPARE(form->category(), QString("research"));
        QVERIFY(!form->findChild<QWidget *>("pickApp")->isVisible());
        QVERIFY(!isEnabledButton(form->findChild<QWidget *>("add")));
        type(form->findChild<QWidget *>("projectName"), "   ");
        QVERIFY(!isEnabledButton(form->findChild<QWidget *>("add")));
        QTest::keyClick(editorOf(form->findChild<QWidget *>("projectName")), Qt::Key_Return); // blank: nothing
        QVERIFY(!task->isReady());
        // This is typed after the three blanks already in the field, so the name has spaces on
        // both sides; the result holds "Meditation" without them.
        type(form->findChild<QWidget *>("projectName"), "Meditation ");
        QVERIFY(isEnabledButton(form->findChild<QWidget *>("add")));
        if (byEnter)
            QTest::keyClick(editorOf(form->findChild<QWidget *>("projectName")), Qt::Key_Return);
        else
            click(form->findChild<QWidget *>("add"));
        const auto result = testkit::await(std::move(*task));
        QVERIFY(result);
        QVERIFY(result->isResearch);
        QVERIFY(!result->appId);
        QCOMPARE(result->name, QString("Meditation"));
        QVERIFY(result->gradientStart && result->gradientEnd);
        // The case does not fix which gradient is used, only that start and end belong together as
        // one of the form's own pairs.
        QVERIFY(AddApplicationForm::gradientPairs().contains({*result->gradientStart, *result->gradientEnd}));
    }

    // A click beside the dialog, on the darkened window, does nothing: the dialog stays with what
    // was typed. Escape closes it without a result.
    void aClickBesideTheDialogKeepsItAndWhatWasTyped()
    {
        std::optional<QCoro::Task<std::optional<AddApplicationResult>>> task;
        AddApplicationForm *form = open(&task, "research");
        QVERIFY(form);
        type(form->findChild<QWidget *>("projectName"), "Plant care");
        auto *layer = m_window->findChild<BlurDialogLayer *>();
        QVERIFY(layer);
        // Over the sidebar's place, left of the card.
        const QPoint beside(60, layer->height() / 2);
        // The click is sent to whichever widget lies under that point, with the position mapped
        // into its coordinates, as a real mouse press would be delivered.
        QWidget *under = layer->childAt(beside);
        QVERIFY(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(layer, beside));
        // Gives a wrongly triggered close time to happen before the dialog is looked for again.
        QTest::qWait(20);
        QVERIFY(findDialog<AddApplicationDialog>(m_window.get()));
        QLineEdit *name = editorOf(form->findChild<QWidget *>("projectName"));
        QCOMPARE(name->text(), QStringLiteral("Plant care"));
        // Escape where the user types.
        QTest::keyClick(name, Qt::Key_Escape);
        QVERIFY(!testkit::await(std::move(*task)).has_value());
    }

    // The version tile is the form's editor of the picked app's store data: copying through its
    // drop-down and removing through a tab's close icon change the form, and a removed country
    // keeps its store data in the result.
    void theVersionTileCopiesAndRemovesRegions()
    {
        std::optional<QCoro::Task<std::optional<AddApplicationResult>>> task;
        AddApplicationForm *form = open(&task, "clients");
        form->setSelectedApp(notesApp());
        QTRY_COMPARE(m_lookups->calls.size(), 1);
        m_lookups->calls[0].reply->resolve(available("3.2.1", "Notes Pro"));
        QTRY_COMPARE(m_lookups->calls.size(), 2);
        // The two regions get different names so that copying from us to de can be seen: "Notizen
        // Pro" has to be replaced.
        m_lookups->calls[1].reply->resolve(available("3.2.1", "Notizen Pro"));
        QTRY_VERIFY(!form->isSyncing());
        VersionTile *tile = form->versionTile();
        QTRY_VERIFY(tile->isVisible());
        QCOMPARE(tile->regionCodes(), (QStringList{"us", "de"}));

        auto *subtitle = tile->findChild<LiquidGlassTextField *>("aso-asoSubtitle");
        QVERIFY(subtitle);
        type(subtitle, "Fast notes");
        auto *description = tile->findChild<LiquidGlassTextField *>("description-us");
        QVERIFY(description && description->multiLineEditor());
        description->multiLineEditor()->setFocus();
        QTest::keyClicks(description->multiLineEditor(), " Write it down.");
        tile->selectRegion("de");
        // Carries out pending deleteLater() calls now, so widgets given up by the switch of region
        // are gone before the copy control is used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(tile->tabBar()->copyFrom());
        QTest::mouseClick(tile->tabBar()->copyFrom(), Qt::LeftButton);
        ThemedMenuLayer *menu = nullptr;
        QTRY_VERIFY((menu = m_window->findChild<ThemedMenuLayer *>()) != nullptr);
        // The first entry is us, as the checks below show by finding its texts under de.
        menu->choose(0);
        // Gives a null value when the region or key is missing, so a check made before the copy
        // has arrived compares unequal and is tried again instead of reading a key that is not
        // there.
        const auto at = [](const Json &maps, const char *region, const char *key) {
            return maps.contains(region) && maps[region].contains(key) ? maps[region][key] : Json();
        };
        QTRY_VERIFY(at(form->regionAsoFields(), "de", "asoSubtitle") == Json("Fast notes"));
        QVERIFY(at(form->regionMetadata(), "de", "appName") == Json("Notes Pro"));
        QVERIFY(at(form->regionMetadata(), "de", "appDescription") == at(form->regionMetadata(), "us", "appDescription"));
        QVERIFY(at(form->regionMetadata(), "de", "appDescription").get<std::string>().ends_with("Write it down."));

        RegionTab *de = nullptr;
        // The lambda runs anew on each retry, because the tabs may not be in place yet, and hidden
        // tabs are passed over.
        QTRY_VERIFY([&] {
            for (RegionTab *tab : tile->findChildren<RegionTab *>()) {
                if (tab->regionCode() == "de" && tab->isVisible()) de = tab;
            }
            return de != nullptr;
        }());
        // The click has to hit the close icon's rectangle; the tab's centre is not aimed at.
        // Removal then waits for the confirmation dialog.
        QTest::mouseClick(de, Qt::LeftButton, {}, de->closeRect().center());
        ConfirmationDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = m_window->findChild<ConfirmationDialog *>()) != nullptr);
        QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(form->countries(), QStringList{"us"});
        QCOMPARE(tile->selectedRegion(), QString("us"));
        QVERIFY(!form->findChild<QWidget *>("country_de"));

        click(form->findChild<QWidget *>("add"));
        const auto result = testkit::await(std::move(*task));
        QVERIFY(result);
        QCOMPARE(result->countries, QStringList{"us"});
        QVERIFY(result->regionMetadata.contains("de"));
        // Copying left the source alone: the subtitle typed for us is still there after de was
        // removed.
        QVERIFY(at(result->regionAsoFields, "us", "asoSubtitle") == Json("Fast notes"));
    }

    // Each control of the version tile keeps the height it asks for, however the store data
    // arrived; the form's body scrolls instead.
    void theVersionTileIsNeverSqueezed()
    {
        // The store answers at once, so the tile is rebuilt several times within one turn.
        DialogServices s = DialogServices::current();
        // Replaces only the lookup and keeps the other fakes. It answers without waiting, and br
        // is unavailable, so a country also drops out during the same burst of updates.
        s.lookupRegion = [](QString, QString country, StorePlatform) -> QCoro::Task<RegionLookup> {
            if (country == "br") co_return RegionLookup::unavailable();
            RegionLookup found = available("4.2.0", "Notes Pro");
            Json &m = *found.metadata;
            // A text long enough to wrap makes the needed height depend on the width, which short
            // texts would not test.
            m["appDescription"] = "Plan your day, build habits that last and see your progress at a glance. "
                                  "Streaks, reminders and widgets keep you on track.";
            m["appPrimaryGenre"] = "Productivity";
            m["appGenres"] = Json::array({"Productivity", "Lifestyle"});
            m["appContentRating"] = "4+";
            m["appRating"] = 4.7;
            m["appRatingCount"] = 18234;
            m["appPrice"] = 0.0;
            m["appCurrentVersionReleaseDate"] = "05.03.2026";
            co_return found;
        };
        DialogServices::setCurrent(s);
        m_window->resize(1280, 820);
        std::optional<QCoro::Task<std::optional<AddApplicationResult>>> task;
        AddApplicationForm *form = open(&task, "myApps");
        form->setCountries({"us", "de", "br"});
        form->setSelectedApp(notesApp());
        QTRY_VERIFY(!form->isSyncing());
        VersionTile *tile = form->versionTile();
        QTRY_VERIFY(tile->isVisible());
        // Returns a description of the first visible child that is lower than it needs to be, or
        // an empty text if there is none, so a failing comparison names the widget and both
        // heights. A child 30 high that needs 44 ends in "30 < 44".
        const auto squeezed = [tile] {
            for (QWidget *child : tile->findChildren<QWidget *>()) {
                // Without a layout in the parent, the child's size is not the result of sharing
                // out space, so it is skipped.
                if (!child->isVisible() || !child->parentWidget()->layout()) continue;
                // For wrapping content the need is measured at the width the child really has;
                // otherwise its minimum size hint counts.
                const int wanted = child->hasHeightForWidth() ? child->heightForWidth(child->width())
                                                              : child->minimumSizeHint().height();
                if (child->maximumHeight() < wanted) continue; // held to a height of its own on purpose
                if (child->height() < wanted)
                    return QStringLiteral("%1 %2: %3 < %4").arg(child->metaObject()->className(), child->objectName())
                        .arg(child->height()).arg(wanted);
            }
            return QString();
        };
        // Lets outstanding layout work finish, so the final heights are measured and not those
        // between two rebuilds.
        QTest::qWait(50);
        QCOMPARE(squeezed(), QString());
    }
};

// These cases show widgets, so they need the full application object and not just an event loop.
QTEST_MAIN(TestAddApplication)
#include "tst_add_application.moc"
