/*
 * Drives the country picker, and briefly the dialog for moving an application, with clicks and
 * typed text in a shown window. open() starts the dialog's coroutine and leaves its task with the
 * caller; the test then works chips, rows and the search field by object name, and awaiting the
 * task gives the user's choice. An empty optional means that nothing was chosen, which is not the
 * same as an empty list. init() sets fresh services and a fresh window before each test, so no
 * selection carries over.
 */
#include "dialog_test_kit.h"

#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/dialogs/move_application_dialog.h"
#include "resources/widgets/shared/motion.h"
#include "support/await.h"
#include "system/extensions/itunes_countries.h"

#include <QLabel>

using namespace dialogtest;

Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestCountryPicker : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;

    // The task goes into the caller's optional because the test needs it again to await the
    // result. The dialog is looked up right after show() returns, which works only if show() puts
    // it up before it first suspends.
    CountryPickerDialog *open(const QStringList &codes, std::optional<QCoro::Task<std::optional<QStringList>>> *task)
    {
        task->emplace(CountryPickerDialog::show(m_window.get(), codes));
        return findDialog<CountryPickerDialog>(m_window.get());
    }
    QuickChip *chip(CountryPickerDialog *dialog, const char *name)
    {
        return dialog->findChild<QuickChip *>(QString::fromLatin1(name));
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
        DialogServices::setCurrent(emptyServices());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void sectionsAndGroupsCoverTheStoreTable()
    {
        // A set alone would hide a code listed in two sections, so each insert is preceded by a
        // check. With the comparison below, this makes the sections a partition of the table.
        QSet<QString> inSections;
        for (const CountryRegion &section : CountryPickerDialog::sections()) {
            for (const QString &code : section.codes) {
                QVERIFY2(!inSections.contains(code), qPrintable(code));
                inSections.insert(code);
            }
        }
        const QStringList table = countryCodes();
        QCOMPARE(inSections, QSet<QString>(table.begin(), table.end()));
        QList<int> sizes;
        for (const CountryRegion &group : CountryPickerDialog::groups()) {
            sizes << int(group.codes.size());
        }
        // Unlike the sections, the groups don't split up the table: these sizes add up to 207,
        // against 180 codes in the full list. The sizes are compared in the order of groups().
        QCOMPARE(sizes, (QList<int>{46, 27, 2, 38, 37, 57}));
    }

    void groupChipsToggleInOrder_data()
    {
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<int>("taps");
        QTest::addColumn<QStringList>("expected");
        // The group is "us", then "ca". An incomplete group gets its missing codes appended, so
        // {ca} becomes {ca, us} and not the group's own order. A complete one loses them all, so
        // {us} goes to {us, ca}, then to nothing, then back to {us, ca}.
        QTest::newRow("completes the group") << QStringList{"us"} << 1 << QStringList{"us", "ca"};
        QTest::newRow("second tap empties") << QStringList{"us"} << 2 << QStringList{};
        QTest::newRow("third tap adds in group order") << QStringList{"us"} << 3 << QStringList{"us", "ca"};
        QTest::newRow("keeps earlier places") << QStringList{"ca"} << 1 << QStringList{"ca", "us"};
    }
    void groupChipsToggleInOrder()
    {
        QFETCH(QStringList, initial);
        QFETCH(int, taps);
        QFETCH(QStringList, expected);
        std::optional<QCoro::Task<std::optional<QStringList>>> task;
        CountryPickerDialog *dialog = open(initial, &task);
        QVERIFY(dialog);
        for (int i = 0; i < taps; ++i) {
            click(chip(dialog, "country_picker_group_north_america"));
        }
        QCOMPARE(dialog->selected(), expected);
        QCOMPARE(chip(dialog, "country_picker_group_north_america")->isSelected(), expected.size() == 2);
        QCOMPARE(isEnabledButton(dialog->findChild<QWidget *>("done")), !expected.isEmpty());
    }

    void searchMatchesNamesAndCodesWithoutHeadings()
    {
        std::optional<QCoro::Task<std::optional<QStringList>>> task;
        CountryPickerDialog *dialog = open({"us"}, &task);
        auto *list = dialog->findChild<TickListView *>("countries");
        type(dialog->findChild<QWidget *>("search"), "us");
        const QStringList found = keys(list);
        // Besides the code "us" itself, these match inside the English name: Austria, Australia,
        // Belarus, Cyprus, Mauritius, Russia. The result therefore depends on the language set in
        // initTestCase().
        for (const QString &code : {"us", "at", "au", "by", "cy", "mu", "ru"}) {
            QVERIFY2(found.contains(code), qPrintable(code));
        }
        QVERIFY(!found.contains("de"));
        for (const TickRow &row : list->tickModel()->rows()) {
            QCOMPARE(row.kind, TickRow::Kind::entry);
        }
        // In the table's order, striped on every second line.
        QStringList inTableOrder;
        for (const QString &code : countryCodes()) {
            if (found.contains(code)) {
                inTableOrder << code;
            }
        }
        QCOMPARE(found, inTableOrder);
        QVERIFY(!list->tickModel()->row(0).striped);
        QVERIFY(list->tickModel()->row(1).striped);

        clearField(dialog->findChild<QWidget *>("search"));
        // A query of blanks alone counts as no query: the headings return and all 180 countries
        // are listed.
        type(dialog->findChild<QWidget *>("search"), "   ");
        QCOMPARE(list->tickModel()->row(0).kind, TickRow::Kind::heading);
        QCOMPARE(keys(list).size(), 180);
        // Searching never changes the selection.
        QCOMPARE(dialog->selected(), QStringList{"us"});
    }

    void rowsToggleAndTheHintFollowsTheCount()
    {
        std::optional<QCoro::Task<std::optional<QStringList>>> task;
        // Ten countries still leave the hint hidden. Adding "gb" makes eleven and shows it, and
        // removing "us" brings the count back to ten.
        CountryPickerDialog *dialog = open({"us", "de", "fr", "es", "it", "nl", "be", "lu", "at", "ch"}, &task);
        auto *hint = dialog->findChild<QLabel *>("manyHint");
        QVERIFY(!hint->isVisible());
        auto *list = dialog->findChild<TickListView *>("countries");
        clickRow(list, "gb");
        QVERIFY(hint->isVisible());
        clickRow(list, "us");
        QVERIFY(!hint->isVisible());
        clickRow(list, "us");
        QCOMPARE(dialog->selected().last(), QString("us")); // removed and added again: at the end
    }

    void selectAllAndClearEnableEachOther()
    {
        std::optional<QCoro::Task<std::optional<QStringList>>> task;
        // "zz" is not in the table and "us" is already ticked. Selecting all gives "zz" plus the
        // 180 table codes, so "us" is not added twice and "zz" keeps its first place. Clearing
        // drops the unknown code as well.
        CountryPickerDialog *dialog = open({"zz", "us"}, &task);
        click(chip(dialog, "selectAll"));
        QCOMPARE(dialog->selected().size(), 181); // the unknown code stays
        QCOMPARE(dialog->selected().first(), QString("zz"));
        QVERIFY(!chip(dialog, "selectAll")->isEnabledChip());
        click(chip(dialog, "clear"));
        QVERIFY(dialog->selected().isEmpty());
        QVERIFY(!chip(dialog, "clear")->isEnabledChip());
        QVERIFY(chip(dialog, "selectAll")->isEnabledChip());
    }

    void closingGivesTheChoiceOrNothing_data()
    {
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<QStringList>>("expected");
        QTest::newRow("done at once") << QStringList{"us", "de"} << "done" << std::optional<QStringList>(QStringList{"us", "de"});
        QTest::newRow("close with a choice") << QStringList{"de"} << "closeButton"
                                             << std::optional<QStringList>(QStringList{"de"});
        // Closing with nothing selected returns no value rather than an empty list. Escape, in the
        // row below, returns no value even with "de" still chosen, where the close button would
        // hand it over.
        QTest::newRow("close after clearing") << QStringList{"de"} << "clear+closeButton"
                                              << std::optional<QStringList>();
        QTest::newRow("click beside, then Escape") << QStringList{"de"} << "barrier+escape" << std::optional<QStringList>();
    }
    void closingGivesTheChoiceOrNothing()
    {
        QFETCH(QStringList, initial);
        QFETCH(QString, action);
        QFETCH(std::optional<QStringList>, expected);
        std::optional<QCoro::Task<std::optional<QStringList>>> task;
        CountryPickerDialog *dialog = open(initial, &task);
        // A step is one of the three words handled here or else a child's object name, so
        // "clear+closeButton" clicks the chip and then the button.
        for (const QString &step : action.split('+')) {
            if (step == "barrier") {
                // Beside the card: nothing happens.
                QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
                // Lets the event loop run, so that a close set off by the click would show in the
                // check.
                QTest::qWait(10);
                QVERIFY(findDialog<CountryPickerDialog>(m_window.get()) == dialog);
            } else if (step == "escape") {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else if (step == "clear") {
                click(chip(dialog, "clear"));
            } else {
                click(dialog->findChild<QWidget *>(step));
            }
        }
        QCOMPARE(testkit::await(std::move(*task)), expected);
    }

    void moveDialogMarksTheCurrentRowAndReturnsTheTappedOne()
    {
        auto task = MoveApplicationDialog::show(m_window.get(), "clients");
        auto *dialog = findDialog<MoveApplicationDialog>(m_window.get());
        QVERIFY(dialog);
        // Tapping the row the dialog was opened with still closes it and returns that row.
        click(dialog->findChild<QWidget *>("clients"));
        QCOMPARE(testkit::await(std::move(task)), std::optional<QString>("clients"));

        auto cancelled = MoveApplicationDialog::show(m_window.get(), "myApps");
        click(findDialog<MoveApplicationDialog>(m_window.get())->findChild<QWidget *>("cancel"));
        QCOMPARE(testkit::await(std::move(cancelled)), std::optional<QString>());
    }
};

QTEST_MAIN(TestCountryPicker)
#include "tst_country_picker.moc"
