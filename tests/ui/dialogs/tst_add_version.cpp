/*
 * Drives the add-version dialog against store calls that stay pending until the test answers them.
 * For each test, init() installs recording services and a new window; open() then shows the dialog
 * and leaves its coroutine in an optional that the test owns. A test waits until the expected
 * number of calls is recorded, resolves a call by its index, and reads the form, the toasts and
 * the alerts. Waiting before indexing matters, because the form asks for its regions one after
 * another. Awaiting the task at the end gives what the dialog returned: a result after a
 * successful submit, an empty optional after cancel.
 */
#include "dialog_test_kit.h"

#include "resources/widgets/dialogs/add_version_dialog.h"
#include "resources/widgets/dialogs/add_version_form.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/tiles/region_tab.h"
#include "resources/widgets/tiles/version_tile.h"
#include "support/await.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"

#include <QLabel>
#include <QPointer>

using namespace dialogtest;

namespace {

// Builds one raw store answer. The default date already has the form that formatReleaseDate leaves
// unchanged, so tests can compare it directly with what the form stores.
Json listing(const QString &version, const QString &name, const QString &date = "05.03.2026")
{
    Json m = Json::object();
    m["appName"] = toJson(name);
    m["appVersion"] = toJson(version);
    m["appDeveloper"] = "Bright Studio";
    m["appPrimaryGenre"] = "Productivity";
    m["appCurrentVersionReleaseDate"] = toJson(date);
    m["appRating"] = 4.5;
    // A key outside the stored set: repack has to drop it, which
    // storedMetadataHasExactlyTwelveKeys checks.
    m["appSummary"] = "dropped";
    return m;
}

// The category and the store id are the parameters that change what the form does; tests that pass
// an empty storeId answer no store calls.
Application app(QStringList countries, QString category = "myApps", QString storeId = "284882215")
{
    Application::Fields f;
    f.id = "app-1";
    f.appId = storeId;
    f.appName = "Notes";
    f.countries = countries;
    f.category = category;
    return Application(f);
}

// Keeps the lookups in the order in which the form made them, so calls[0] is the first region
// asked.
struct Store {
    struct Call {
        QString country;
        // The default initializer runs for each Call, so append({country}) sets just the country
        // and still gets a reply of its own. The pointer is shared between the waiting lookup and
        // the test that resolves it.
        std::shared_ptr<Reply<std::optional<Json>>> reply = std::make_shared<Reply<std::optional<Json>>>();
    };
    QList<Call> calls;
};

} // namespace

class TestAddVersion : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;
    std::shared_ptr<Store> m_store;
    QStringList m_toasts;
    QStringList m_alerts;
    // Pairs of application id and new name, one for each metadata update the form asks for.
    QList<std::pair<QString, QString>> m_patched;
    // The versions that versionExists reports as taken. It is read at the time of the call, so a
    // test may add to it while the dialog is open.
    QStringList m_existing;

    // Returns the form of the dialog just shown, or null if no dialog is found. The task goes out
    // through the pointer because it has to outlive this call: the test awaits it after it has
    // worked the form.
    AddVersionForm *open(Application application, bool manual, std::optional<AppVersion> edited,
                         std::optional<QCoro::Task<std::optional<AddVersionResult>>> *task)
    {
        // A QCoro task starts running at once, up to its first suspension, so the dialog can be
        // looked up right after this line. The empty optional is the previous version; a test that
        // needs one calls show() itself.
        task->emplace(AddVersionDialog::show(m_window.get(), application, std::nullopt, 220, manual, edited));
        auto *dialog = findDialog<AddVersionDialog>(m_window.get());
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
        m_store = std::make_shared<Store>();
        m_toasts.clear();
        m_alerts.clear();
        m_patched.clear();
        m_existing = {"3.0.0"};
        DialogServices s = emptyServices();
        // The lambda below captures this local pointer and not the member. A lookup that belongs
        // to an earlier test therefore still records into its own Store after init() has replaced
        // m_store.
        auto store = m_store;
        s.fetchFullMetadata = [store](QString, StorePlatform, QString country) {
            // Recorded before the wait begins, so a test sees the call while its answer is still
            // pending.
            store->calls.append({country});
            return Reply<std::optional<Json>>::wait(store->calls.last().reply);
        };
        s.toast = [this](QObject *, QString text, bool) { m_toasts << text; };
        s.alert = [this](QWidget *, QString, QString message) { m_alerts << message; };
        s.versionExists = [this](QString, QString version) { return m_existing.contains(version); };
        // A coroutine without a suspension point: the pair is recorded before the call returns,
        // and the captured pointer is not needed later.
        s.updateApplicationMetadata = [this](QString id, QString name, std::optional<QString>) -> QCoro::Task<void> {
            m_patched.append({id, name});
            co_return;
        };
        // The services have to be in place before a test opens a dialog, because an opening lookup
        // starts by itself.
        DialogServices::setCurrent(s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Some tests finish with their dialog still open. Dropping the window here keeps it out of the
    // next test, whose init() builds a new one.
    void cleanup() { m_window.reset(); }

    void formatsIsoReleaseDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // An ISO timestamp becomes day.month.year, so 2026-03-05 gives 05.03.2026. Day and month
        // differ, so swapping them would show. The other two rows are not ISO and come back
        // unchanged.
        QTest::newRow("iso date") << "2026-03-05T10:00:00Z" << "05.03.2026";
        QTest::newRow("store form") << "05.03.2026" << "05.03.2026";
        QTest::newRow("typed") << "early March" << "early March";
    }
    void formatsIsoReleaseDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(AddVersionForm::formatReleaseDate(text), shown);
    }

    // repack gives a fixed set of keys whatever the store sent. The listing has seven keys and at
    // least two of them go, so at least seven of the twelve are filled in: an empty string for the
    // missing description, null for the missing rating count.
    void storedMetadataHasExactlyTwelveKeys()
    {
        const Json packed = AddVersionForm::repack(listing("2.0", "Notes"));
        // QCOMPARE needs both sides to have the same type, hence the explicit std::size_t.
        QCOMPARE(packed.size(), std::size_t(12));
        QVERIFY(!packed.contains("appVersion"));
        QVERIFY(!packed.contains("appSummary"));
        QVERIFY(packed["appDescription"] == Json(""));
        QVERIFY(packed["appRatingCount"] == Json(nullptr));
    }

    // Follows an automatic form from its opening lookup to its result: the current region's answer
    // sets the version and the name, and a region on another version blocks the submit until it is
    // removed.
    void openingLookupFillsTheFormAndWarnsAboutOtherVersions()
    {
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        AddVersionForm *form = open(app({"us", "de"}), false, std::nullopt, &task);
        // One call although the application has two regions: de is asked after us has been
        // answered.
        QTRY_COMPARE(m_store->calls.size(), 1);
        QVERIFY(form->isSyncing());
        m_store->calls[0].reply->resolve(listing("3.1.0", "Notes Pro"));
        QTRY_COMPARE(m_store->calls.size(), 2);
        QCOMPARE(form->versionText(), QString("3.1.0"));
        m_store->calls[1].reply->resolve(listing("3.0.9", "Notizen Pro"));
        QTRY_VERIFY(!form->isSyncing());
        // The name changed from Notes to Notes Pro in the current region, which is saved once. The
        // German name that arrives later does not save again.
        QCOMPARE(m_patched.size(), 1);
        QCOMPARE(m_patched.first().second, QString("Notes Pro"));
        QCOMPARE(m_alerts.size(), 1);
        QVERIFY(m_alerts.first().contains("(3.0.9)"));
        // The automatic form refuses while a region carries another version.
        click(form->findChild<QWidget *>("submit"));
        QTRY_COMPARE(m_toasts.size(), 1);
        QVERIFY(m_toasts.first().contains("3.0.9"));
        // Called directly, so no confirmation dialog has to be answered. With de gone, the
        // remaining region agrees with the version text and the next submit goes through.
        form->removeRegionConfirmed("de");
        QCOMPARE(form->currentRegion(), QString("us"));
        click(form->findChild<QWidget *>("submit"));
        // The task is moved out of the optional, so it can be awaited once. This comes after the
        // click because the dialog has to be finishing for the wait to end.
        const auto result = testkit::await(std::move(*task));
        QVERIFY(result);
        QCOMPARE(result->versionString, QString("3.1.0"));
        QCOMPARE(result->countries, QStringList{"us"});
        QCOMPARE(result->source, QString("automatic"));
        QVERIFY(result->regionMetadata.contains("de")); // a removed region's data still reaches the result
        // The raw listing had seven keys, so twelve shows that the result carries repacked
        // metadata.
        QCOMPARE(result->regionMetadata["us"].size(), std::size_t(12));
        QCOMPARE(result->appDeveloper, std::optional<QString>("Bright Studio"));
    }

    void newCountriesAreComparedWithTheirOwnVersion()
    {
        // A store that rolls 3.1.0 out country by country: fr still lists 3.0.9, gb already 3.1.0.
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        // The manual form also looks up its current region when it opens. That answer sets the
        // 3.1.0 and the release date that the new countries are measured against.
        AddVersionForm *form = open(app({"us"}), true, std::nullopt, &task);
        QTRY_COMPARE(m_store->calls.size(), 1);
        m_store->calls[0].reply->resolve(listing("3.1.0", "Notes"));
        QTRY_VERIFY(!form->isSyncing());
        spawnDetached(form->syncNewCountries({"fr", "gb"}));
        // Checked without a turn of the event loop: syncNewCountries marks the form as syncing
        // before it first suspends.
        QVERIFY(form->isSyncing());
        QTRY_COMPARE(m_store->calls.size(), 2);
        // This date differs from the 05.03.2026 of the first listing, so the check below can tell
        // whose date was stored for fr.
        m_store->calls[1].reply->resolve(listing("3.0.9", "Notes FR", "01.02.2026"));
        QTRY_COMPARE(m_store->calls.size(), 3);
        m_store->calls[2].reply->resolve(listing("3.1.0", "Notes GB"));
        QTRY_VERIFY(!form->isSyncing());
        const Json &metadata = form->regionMetadata();
        QCOMPARE(metadata["fr"].size(), std::size_t(1)); // only the release date of the first listing
        QVERIFY(metadata["fr"]["appCurrentVersionReleaseDate"] == Json("05.03.2026"));
        QVERIFY(metadata["gb"]["appName"] == Json("Notes GB")); // its own version matches: full listing
        // Just fr differs from 3.1.0, so there is one toast; gb adds none.
        QCOMPARE(m_toasts.size(), 1);
        QVERIFY(m_toasts.first().contains("3.0.9"));
    }

    // Store answers and the end of the lookups draw the region's card again: the field being
    // typed in stays the same field, with its focus, cursor and text, while the card shows what
    // the answer brought; what was typed is not replaced by the answer.
    void typingGoesOnWhileStoreAnswersArrive_data()
    {
        QTest::addColumn<QString>("field");
        // The two rows end in different stores: the release date in regionMetadata, the store text
        // in regionAsoFields. Store text fields are found by "aso-" followed by their key.
        QTest::newRow("release date") << "manualReleased";
        QTest::newRow("store text") << "aso-asoSubtitle";
    }
    void typingGoesOnWhileStoreAnswersArrive()
    {
        QFETCH(QString, field);
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        AddVersionForm *form = open(app({"us", "de"}), true, std::nullopt, &task);
        QTRY_COMPARE(m_store->calls.size(), 1); // us, the current region
        LiquidGlassTextField *typing = nullptr;
        // The lookup is inside the condition, so each retry searches again until the field exists
        // and is visible.
        QTRY_VERIFY((typing = form->findChild<LiquidGlassTextField *>(field)) && typing->isVisible());
        typing->editor()->setFocus();
        QTest::keyClicks(typing->editor(), "12.03.2026");
        // Position 3 is just after the first dot. The Backspace at the end removes that dot,
        // turning 12.03.2026 into 1203.2026; with the cursor moved to the end it would remove the
        // last 6.
        typing->editor()->setCursorPosition(3);
        // Looks the field up again and compares the pointers, so a new field with the same text
        // does not pass. The comparison stands first because the later conditions use the old
        // pointer, which is not to be touched once the field has been replaced.
        const auto stillTyping = [&] {
            QPointer<LiquidGlassTextField> shown = form->findChild<LiquidGlassTextField *>(field);
            return shown == typing && typing->isVisible() && m_window->focusWidget() == typing->editor()
                   && typing->editor()->cursorPosition() == 3 && typing->text() == QStringLiteral("12.03.2026");
        };
        m_store->calls[0].reply->resolve(listing("3.1.0", "Notes")); // with a release date of its own
        QTRY_COMPARE(m_store->calls.size(), 2);
        QVERIFY(form->findChild<MetadataGrid *>());
        QVERIFY(stillTyping());
        // In the date row, the typed 12.03.2026 has to win over the 05.03.2026 of the answer. The
        // application name was not typed, so the same answer may fill it.
        const Json &us = field == "manualReleased" ? form->regionMetadata()["us"]["appCurrentVersionReleaseDate"]
                                                   : form->regionAsoFields()["us"]["asoSubtitle"];
        QVERIFY(us == Json("12.03.2026"));
        QVERIFY(form->regionMetadata()["us"]["appName"] == Json("Notes"));
        m_store->calls[1].reply->resolve(listing("3.1.0", "Notizen"));
        QTRY_VERIFY(!form->isSyncing());
        // Gives work that was queued when the lookups ended a chance to run, so a late redraw
        // would be noticed.
        QTest::qWait(20);
        QVERIFY(stillTyping());
        QTest::keyClick(typing->editor(), Qt::Key_Backspace);
        QCOMPARE(typing->text(), QStringLiteral("1203.2026"));
    }

    // The syncing state has to cover all running lookups. A simple flag cleared by the first one
    // to finish would release the submit button while the opening lookup is still waiting.
    void twoLookupsAtOnceKeepSyncingUntilBothEnd()
    {
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        AddVersionForm *form = open(app({"us", "de"}), false, std::nullopt, &task);
        QTRY_COMPARE(m_store->calls.size(), 1);
        // Runs beside the opening lookup and not after it: the second call appears while the first
        // is unanswered.
        spawnDetached(form->syncNewCountries({"fr"}));
        QTRY_COMPARE(m_store->calls.size(), 2);
        // An empty optional means the lookup brought no listing; it still ends the lookup for fr.
        m_store->calls[1].reply->resolve(std::nullopt);
        QTest::qWait(20);
        QVERIFY(form->isSyncing()); // the opening lookup still runs
        QVERIFY(!isEnabledButton(form->findChild<QWidget *>("submit")));
        // A region removed during the opening lookup is skipped, and nothing fails.
        form->removeRegionConfirmed("de");
        m_store->calls[0].reply->resolve(listing("3.1.0", "Notes"));
        QTRY_VERIFY(!form->isSyncing());
        // The two calls are us and fr. The opening lookup passed over de, which was removed before
        // its turn came.
        QCOMPARE(m_store->calls.size(), 2);
    }

    // A form with more regions than the strip shows: the plus button's picker adds regions in
    // its order, the first new one becomes current and the strip glides to its end; a tab's close
    // icon asks first and keeps the region's data; the copy-from drop-down offers the others.
    void regionTabsScrollAddRemoveAndCopy()
    {
        const QStringList many = {"us", "de", "fr", "gb", "it", "es", "nl", "se", "no", "dk", "fi", "pl", "pt", "at"};
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        AddVersionForm *form = open(app(many, "myApps", ""), true, std::nullopt, &task);
        RegionTabBar *bar = form->tabBar();
        QVERIFY(bar);
        // The strip can tell that it overflows once it has been laid out, so this is retried; when
        // it turns true, the strip still stands at its left end.
        QTRY_VERIFY(bar->strip()->canScrollRight());
        QVERIFY(!bar->strip()->canScrollLeft());

        click(bar->plusButton());
        CountryPickerDialog *picker = nullptr;
        QTRY_VERIFY((picker = findDialog<CountryPickerDialog>(m_window.get())) != nullptr);
        // The order of these two lines is the order in which the regions are added, and it makes
        // jp the current one.
        picker->toggleCountry("jp");
        picker->toggleCountry("br");
        click(picker->findChild<QWidget *>("done"));
        // The extra parentheses keep the comma inside the braces from being read as another macro
        // argument.
        QTRY_COMPARE(form->regions(), (many + QStringList{"jp", "br"}));
        QCOMPARE(form->currentRegion(), QString("jp"));
        // Both halves are needed: in a strip that cannot scroll, offset and maximum would both be
        // 0 and equal.
        QTRY_VERIFY(bar->strip()->offset() > 0 && bar->strip()->offset() == bar->strip()->maximumOffset());
        QTRY_VERIFY(bar->strip()->canScrollLeft() && !bar->strip()->canScrollRight());

        // Written to the current region, jp, so that there is something to find again after the
        // tab is removed.
        form->setAsoField("asoSubtitle", "Notes in Japan");
        RegionTab *jp = nullptr;
        for (RegionTab *tab : bar->strip()->findChildren<RegionTab *>()) {
            if (tab->regionCode() == "jp" && tab->isVisible()) jp = tab;
        }
        QVERIFY(jp && jp->isRemovable() && jp->isSelected());
        // closeRect is in the tab's own coordinates, which is what mouseClick expects.
        QTest::mouseClick(jp, Qt::LeftButton, {}, jp->closeRect().center());
        ConfirmationDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = m_window->findChild<ConfirmationDialog *>()) != nullptr);
        QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!form->regions().contains("jp"));
        // Removing the current region makes the first one in the list current.
        QCOMPARE(form->currentRegion(), QString("us"));
        QVERIFY(form->regionAsoFields()["jp"]["asoSubtitle"] == Json("Notes in Japan"));

        auto *copy = bar->copyFrom();
        QVERIFY(copy);
        QTest::mouseClick(copy, Qt::LeftButton);
        ThemedMenuLayer *menu = nullptr;
        QTRY_VERIFY((menu = m_window->findChild<ThemedMenuLayer *>()) != nullptr);
        // The 14 starting regions and br make 15, less the current one makes 14 entries. As us is
        // current, the first entry is de.
        QCOMPARE(menu->entries().size(), form->regions().size() - 1);
        QCOMPARE(menu->entries().first().label, regionLabel("de"));
    }

    // The store texts of each store: one field per text with its counter, its limit and its
    // number of lines (the Play full description is several lines).
    void storeTextFieldsHaveTheirLimitsAndLines_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<bool>("multiLine");
        // The platform decides which keys the form offers, so each row names both. Being
        // multi-line does not follow from the limit alone: keywords allow 100 characters on one
        // line, the Play short description 80 on several.
        QTest::newRow("subtitle") << "ios" << "asoSubtitle" << 30 << false;
        QTest::newRow("keywords") << "ios" << "asoKeywords" << 100 << false;
        QTest::newRow("promotional text") << "ios" << "asoPromotionalText" << 170 << true;
        QTest::newRow("play title") << "android" << "playTitle" << 30 << false;
        QTest::newRow("play short description") << "android" << "playShortDescription" << 80 << true;
        QTest::newRow("play full description") << "android" << "playFullDescription" << 4000 << true;
    }
    void storeTextFieldsHaveTheirLimitsAndLines()
    {
        QFETCH(QString, platform);
        QFETCH(QString, key);
        QFETCH(int, maxLength);
        QFETCH(bool, multiLine);
        Application::Fields f;
        f.id = "app-1";
        f.appName = "Notes";
        f.countries = {"us"};
        f.category = "clients";
        f.platform = StorePlatform::fromValue(platform);
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        AddVersionForm *form = open(Application(f), true, std::nullopt, &task);
        QTRY_VERIFY(form->findChild<LiquidGlassTextField *>("aso-" + key));
        auto *field = form->findChild<LiquidGlassTextField *>("aso-" + key);
        QCOMPARE(field->maxLength(), maxLength);
        QCOMPARE(field->isMultiLine(), multiLine);
        QCOMPARE(field->counterText(), QString("0/%1").arg(maxLength));
        // The limit holds while typing.
        QWidget *editor = multiLine ? static_cast<QWidget *>(field->multiLineEditor()) : field->editor();
        editor->setFocus();
        // Three keys more than fit: for the subtitle 33 are typed and 30 stay.
        QTest::keyClicks(editor, QString(maxLength + 3, QChar('a')));
        QCOMPARE(field->text().size(), maxLength);
        // The stored value is compared as well as the shown one, so the extra characters must not
        // reach the form's data either.
        QVERIFY(form->regionAsoFields()["us"][key.toStdString()] == Json(std::string(maxLength, 'a')));
    }

    // Store answers that arrive at once (within the opening's own turns of the event loop) still
    // end in a laid-out form: the region's store data shown, the submit button whole.
    void immediateStoreAnswersAreShown()
    {
        // Starts from the services that init() installed and replaces the fetch alone, so toasts
        // and alerts are still recorded.
        DialogServices s = DialogServices::current();
        s.fetchFullMetadata = [](QString, StorePlatform, QString country) -> QCoro::Task<std::optional<Json>> {
            // Finishes without suspending, so the answer is there as soon as it is asked for. One
            // region, jp, gets another version, so the warning about differing versions comes up
            // during the opening too.
            co_return listing(country == "jp" ? "4.1.3" : "4.2.0", "Notes");
        };
        DialogServices::setCurrent(s);
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        AddVersionForm *form = open(app({"us", "de", "jp"}), false, std::nullopt, &task);
        QTRY_VERIFY(!form->isSyncing());
        QTest::qWait(50);
        auto *grid = form->findChild<MetadataGrid *>();
        QVERIFY(grid);
        QVERIFY(grid->isVisible());
        // A grid that was filled but not laid out again would be lower than its content needs at
        // this width.
        QVERIFY(grid->height() >= grid->heightForWidth(grid->width()));
        QVERIFY(!form->findChild<QWidget *>("noMetadata"));
        auto *submit = form->findChild<LiquidGlassPillButton *>("submit");
        QCOMPARE(submit->label(), QString("Add version"));
        // The button takes its new label's width once the layout has run again (a slower build
        // may show the label a moment before that).
        QTRY_VERIFY2(submit->width() >= submit->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 < %2").arg(submit->width()).arg(submit->sizeHint().width())));
    }

    // The manual form says what it still needs while its button is off: the release date
    // shown from the previous version has to be typed for this one, and the hint goes once the
    // form can add.
    void manualFormSaysWhatItStillNeeds()
    {
        AppVersion::Fields f;
        f.id = "v-1";
        f.versionString = "2.0.0";
        f.regionMetadata["us"] = listing("2.0.0", "Notes");
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        // Calls show() directly because open() passes no previous version, and this test is about
        // one: its listing supplies the date that the form shows but does not accept yet.
        task.emplace(AddVersionDialog::show(m_window.get(), app({"us"}, "myApps", ""), AppVersion(f), 220, true, std::nullopt));
        auto *dialog = findDialog<AddVersionDialog>(m_window.get());
        QVERIFY(dialog);
        AddVersionForm *form = dialog->form();
        auto *hint = form->findChild<QLabel *>("missingHint");
        QVERIFY(hint);
        QTRY_VERIFY(hint->isVisible());
        QVERIFY(!isEnabledButton(form->findChild<QWidget *>("submit")));
        QCOMPARE(hint->text(), translate("settings_add_version_needs_date"));
        clearField(form->findChild<QWidget *>("version"));
        // Version and date are both missing now, yet the hint names the version: it shows one need
        // at a time, version before date.
        QCOMPARE(hint->text(), translate("settings_add_version_needs_version"));
        type(form->findChild<QWidget *>("version"), "2.1.0");
        QCOMPARE(hint->text(), translate("settings_add_version_needs_date"));
        clearField(form->findChild<QWidget *>("manualReleased"));
        type(form->findChild<QWidget *>("manualReleased"), "01.04.2026");
        // Not retried: the hint and the button follow the last key at once.
        QVERIFY(!hint->isVisible());
        QVERIFY(isEnabledButton(form->findChild<QWidget *>("submit")));
        clearField(form->findChild<QWidget *>("manualName"));
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), translate("settings_add_version_needs_name"));
        click(form->findChild<QWidget *>("cancel"));
        QVERIFY(!testkit::await(std::move(*task)));
    }

    // An edited version may keep its own number although it is in the list of existing ones, while
    // the number of another version is refused.
    void editingKeepsItsOwnVersionAndChecksOthers()
    {
        AppVersion::Fields f;
        f.id = "v-1";
        f.versionString = "3.0.0";
        f.regionMetadata["us"]["appName"] = "Notes Classic";
        // Unlike the date taken over from a previous version, the stored date of the edited
        // version counts without being typed again, so canAdd() is true from the start.
        f.regionMetadata["us"]["appCurrentVersionReleaseDate"] = "2026-01-10T00:00:00Z";
        std::optional<QCoro::Task<std::optional<AddVersionResult>>> task;
        AddVersionForm *form = open(app({"us"}, "competitors"), true, AppVersion(f), &task);
        // Leaves time for a lookup to start, without which the empty list would prove nothing.
        QTest::qWait(20);
        QVERIFY(m_store->calls.isEmpty()); // editing looks nothing up
        QVERIFY(form->canAdd());
        QVERIFY(!form->findChild<QWidget *>("aso-asoSubtitle"));
        m_existing << "2.9.0";
        form->setVersionText("2.9.0");
        click(form->findChild<QWidget *>("submit"));
        // The toast is the refusal of 2.9.0. The dialog stays open, so the same task can still
        // deliver the result of the second submit.
        QTRY_COMPARE(m_toasts.size(), 1);
        form->setVersionText("3.0.0");
        click(form->findChild<QWidget *>("submit"));
        const auto result = testkit::await(std::move(*task));
        QVERIFY(result);
        // The id of the edited version comes back in the result, so the caller can tell which
        // version to change.
        QCOMPARE(result->id, std::optional<QString>("v-1"));
        QCOMPARE(result->source, QString("manual"));
        QVERIFY(result->regionAsoFields.empty());
    }
};

// The test class is defined in this source file, so the code that moc generates for it has to be
// included below.
QTEST_MAIN(TestAddVersion)
#include "tst_add_version.moc"
