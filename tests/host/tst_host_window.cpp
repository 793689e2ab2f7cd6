// The main window's rules, the menu bar the host builds and its enabled states, and the
// single running copy.
#include "host/about_dialog.h"
#include "host/app_updater.h"
#include "host/host_runner.h"
#include "host/host_texts.h"
#include "host/mac_platform.h"
#include "utils/preference_store.h"
#include "host/main_window.h"
#include "host/single_instance.h"
#include "host_test_kit.h"
#include "services/platform/mac_platform_service.h"
#include "system/language/app_localizations.h"
#include "support/await.h"
#include "support/scripted_http_server.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QVBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using channel::Value;

namespace {

// "Menu/Title [shortcut] {command id} <link>" for every item of the menu bar.
QStringList menuTree(QMenuBar *bar)
{
    // The shape of each line comes from the item's data: a string is taken as a command id and
    // goes in braces, a URL goes in angle brackets, and an item with neither gets no suffix. The
    // View menu's search item becomes "View/Search [Ctrl+F] {search}".
    QStringList out;
    for (QAction *top : bar->actions()) {
        QMenu *menu = top->menu();
        if (!menu)
            continue;
        for (QAction *item : menu->actions()) {
            QString line = menu->title() + QLatin1Char('/');
            // Separators are listed as "-", so their places count in the comparison just as the
            // items' do.
            if (item->isSeparator()) {
                out.append(line + QLatin1Char('-'));
                continue;
            }
            line += item->text();
            // PortableText spells the keys the same way whatever the language, so "[Ctrl+N]" can
            // be compared in the Arabic tree as well.
            if (!item->shortcut().isEmpty())
                line += QStringLiteral(" [%1]").arg(item->shortcut().toString(QKeySequence::PortableText));
            if (item->data().typeId() == QMetaType::QString)
                line += QStringLiteral(" {%1}").arg(item->data().toString());
            if (item->data().typeId() == QMetaType::QUrl)
                line += QStringLiteral(" <%1>").arg(item->data().toUrl().toString());
            out.append(line);
        }
    }
    return out;
}

// Every enabled item of the menu bar and the tray menu, by title.
QStringList enabledItems(QMenuBar *bar, QMenu *statusMenu)
{
    // The menu bar's menus come first and the tray menu last. The tray menu has an empty title, so
    // its items start with a bare slash, as in "/Open Tallyfox".
    QStringList out;
    QList<QMenu *> menus;
    for (QAction *top : bar->actions())
        if (top->menu())
            menus.append(top->menu());
    menus.append(statusMenu);
    for (QMenu *menu : menus)
        for (QAction *item : menu->actions())
            if (!item->isSeparator() && item->isEnabled())
                out.append(menu->title() + QLatin1Char('/') + item->text());
    return out;
}

// Every text of the host's message windows now open: title, text and button labels.
QStringList messageTexts(const QString &objectName)
{
    // Hidden boxes are passed over, so a message that was closed but not yet deleted does not
    // count as shown.
    QStringList texts;
    for (QWidget *shown : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(shown);
        if (!box || !box->isVisible() || box->objectName() != objectName)
            continue;
        // Callers rely on this order: index 0 is the title, 1 the text, and the buttons follow
        // from 2.
        texts << box->windowTitle() << box->text();
        for (QAbstractButton *button : box->buttons())
            texts << button->text();
    }
    return texts;
}

void closeMessages()
{
    // Boxes are closed whatever their object name. The loop walks a list returned by value, so
    // closing a window does not disturb it.
    for (QWidget *shown : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(shown))
            shown->close();
}

// A word of Latin letters other than the names that stay as they are (the program's, the stores').
bool hasEnglishWord(const QString &text)
{
    // The lookahead drops a listed name only as a whole word: "App" passes, "Apps" is reported.
    // Single letters pass because two are required. Arabic letters lie outside the class, so a
    // translated title that holds just the program's name gives no match.
    static const QRegularExpression latinWord(
        QStringLiteral("\\b(?!Tallyfox\\b|App\\b|Store\\b|Google\\b|Play\\b)[A-Za-z]{2,}"));
    return latinWord.match(text).hasMatch();
}

QAction *itemTitled(QMenuBar *bar, const QString &title)
{
    // Gives the first item with exactly this text, or null. Callers trigger the result directly,
    // so the title must be in the language the menu bar shows at that moment.
    for (QAction *top : bar->actions())
        if (top->menu())
            for (QAction *item : top->menu()->actions())
                if (item->text() == title)
                    return item;
    return nullptr;
}

} // namespace

// Each test gets a fresh HostRunner from init(), with the outside world replaced by the fields
// below: the tray, the browser and quitting. Tests then act from two ends, through menu items and
// the window on one side and through calls on the messenger on the other, and compare what the
// host did.
class TestHostWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The runner's environment gets the address of this flag, so a test can change it after the
    // runner has started.
    bool trayAvailable = false;
    // Read each time a link is opened, so flipping it needs no new runner.
    bool browserOpens = true;
    // Counts the quit requests; the test process itself goes on running.
    int quits = 0;
    // Kept outside the runner so that a second startRunner() within one test finds what the first
    // runner stored.
    std::shared_ptr<SettingsPreferenceStore> settings;
    // The library end is built on this runner's messenger. It is declared after the runner so that
    // it is also destroyed before it.
    std::unique_ptr<HostRunner> runner;
    std::unique_ptr<hostkit::LibraryEnd> library;

    // Replaces any running host, so pointers taken from the earlier window, menu bar or platform
    // must be fetched again. A failed check in here returns from this helper alone; the calling
    // test goes on.
    void startRunner(const BundleInfo &bundle = BundleInfo::fromBuild())
    {
        // The library end goes first because it was built on the old runner's messenger.
        library.reset();
        runner.reset();
        HostRunner::Options options;
        options.bundle = bundle;
        options.preferences = settings;
        options.platform = hostkit::quietEnvironment(dir.filePath(QStringLiteral("config")), &trayAvailable);
        options.platform.openUrl = [this](const QUrl &) { return browserOpens; };
        options.quit = [this] { ++quits; };
        // The real application is not started. The LibraryEnd created below takes its place on the
        // channels and records the commands that the menus send.
        options.startLibrary = false;
        runner = std::make_unique<HostRunner>(std::move(options));
        // Set up before start(), so it is already there for anything the host sends while
        // starting.
        library = std::make_unique<hostkit::LibraryEnd>(runner->messenger());
        runner->start();
        QVERIFY(QTest::qWaitForWindowExposed(runner->window()));
    }

    // Sends the whole set of enabled commands, not an addition to it: a later call replaces the
    // earlier one, and enable({}) turns every command item off again.
    void enable(const QStringList &ids)
    {
        Value list = Value::array();
        for (const QString &id : ids)
            list.push_back(id.toStdString());
        const channel::Reply reply = testkit::await(runner->messenger()->send(
            channel::Side::App, MacPlatform::kChannelName, channel::MethodCall{QStringLiteral("setEnabledCommands"), list}));
        QCOMPARE(reply.kind, channel::Reply::Kind::Success);
    }

private slots:
    // Qt Test calls this before each test function, and before each row of a test with data.
    void init()
    {
        QVERIFY(dir.isValid());
        // The folder lasts for the whole run, so the settings file has to go. Otherwise geometry
        // saved by one test would replace the default size that windowSize() expects.
        QFile::remove(dir.filePath(QStringLiteral("host.ini")));
        settings = std::make_shared<SettingsPreferenceStore>(dir.filePath(QStringLiteral("host.ini")));
        trayAvailable = false;
        browserOpens = true;
        quits = 0;
        startRunner();
    }
    void cleanup()
    {
        // Also runs after a failed test, which may have stopped with messages open or the menus in
        // Arabic.
        closeMessages();
        // HostTexts is a single shared object that outlives the runner, so its language would
        // carry over into the next test.
        HostTexts::instance().setLanguage(QStringLiteral("en"));
        library.reset();
        runner.reset();
        settings.reset();
    }

    // The language as the library names it, on the platform channel through its real client.
    void setLanguage(const QString &code)
    {
        // Although declared among the slots, this is not run as a test, since Qt Test skips slots
        // that take parameters. It waits for the reply, so callers can check the menus right after
        // it.
        testkit::await(MacPlatformService::setLanguage(runner->messenger(), code));
    }

    void menuTreeSnapshot()
    {
        // Order, separators, shortcuts, ids and links must all match exactly. The plain build's
        // bundle information gives no update item here; menusFollowTheLanguage() sets up a release
        // bundle to get one.
        const QStringList expected{
            "Tallyfox/About Tallyfox",
            "Tallyfox/-",
            "Tallyfox/Settings… [Ctrl+,] {openSettings}",
            "Tallyfox/Account… {openAccount}",
            "Tallyfox/-",
            "Tallyfox/Quit Tallyfox [Ctrl+Q]",
            "File/Add Application… [Ctrl+N] {addApplication}",
            "File/New Folder… [Ctrl+Shift+N] {newFolder}",
            "File/-",
            "File/Export Keywords… [Ctrl+E] {exportKeywords}",
            "File/-",
            "File/Close Window [Ctrl+W]",
            "Edit/Undo [Ctrl+Z]",
            "Edit/Redo [Ctrl+Shift+Z]",
            "Edit/-",
            "Edit/Cut [Ctrl+X]",
            "Edit/Copy [Ctrl+C]",
            "Edit/Paste [Ctrl+V]",
            "Edit/Select All [Ctrl+A]",
            "View/Dashboard [Ctrl+1] {dashboard}",
            "View/Search [Ctrl+F] {search}",
            "View/Refresh [Ctrl+R] {refresh}",
            "View/-",
            "View/Toggle Sidebar [Ctrl+Alt+S] {toggleSidebar}",
            "View/-",
            "View/Full Screen [F11]",
            "Window/Minimize [Ctrl+M]",
            "Window/Zoom",
            "Help/Tallyfox Help [F1] <https://tallyfox.app/help>",
            "Help/-",
            "Help/Connect Your AI… {connectAI}",
            "Help/Send Feedback… {feedback}",
            "Help/-",
            "Help/Website <https://tallyfox.app>",
            "Help/Privacy Policy <https://tallyfox.app/privacy>",
            "Help/Terms of Service <https://tallyfox.app/terms>",
        };
        QCOMPARE(menuTree(runner->window()->menuBar()), expected);
    }

    // The menus speak the interface language the library names on the channel and take its
    // direction, switching in place while the window is shown; the items the bridges added
    // later (a release build's update item among them) and the update check's result window
    // switch too. The library's own language state is not what the host reads.
    void menusFollowTheLanguage()
    {
        // A local server answers the update check, so the test needs no network and the offered
        // version is known.
        testkit::ScriptedHttpServer feed;
        feed.route("GET", QStringLiteral("/feed.json"),
                   testkit::ScriptedResponse::json(
                       200, QByteArray("{\"version\":\"9.0.0\",\"build\":\"1\",\"page\":\"https://tallyfox.app/download\"}")));
        // The release id and a feed address are put in place before the host is started again.
        // With them the menu gains "Check for Updates…", which the snapshot test's menu lacks.
        BundleInfo release = BundleInfo::fromBuild();
        release.bundleId = AppUpdater::kReleaseId;
        release.feedUrl = feed.url(QStringLiteral("/feed.json")).toString();
        startRunner(release);
        // Taken only after the restart, because the runner made by init() is gone by now.
        QMenuBar *bar = runner->window()->menuBar();
        const QStringList english = menuTree(bar);
        QVERIFY(english.contains(QStringLiteral("Tallyfox/Check for Updates…")));

        // Switches just the library's own language state, to German, without a word on the
        // channel. The menu tree has to stay as it was.
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("de")));
        // A guard, because a failing check leaves the function early and the German state would
        // then reach the later tests.
        const auto restore = qScopeGuard([] { AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en"))); });
        // Lets queued changes arrive first; without this the comparison could pass before a wrong
        // switch had happened.
        QCoreApplication::processEvents();
        QCOMPARE(menuTree(bar), english);

        setLanguage(QStringLiteral("ar"));
        QCOMPARE(bar->layoutDirection(), Qt::RightToLeft);
        QStringList titles;
        for (QAction *top : bar->actions()) {
            QMenu *menu = top->menu();
            if (!menu)
                continue;
            titles << menu->title();
            // Each menu is really opened, so the direction is checked on the menu as displayed and
            // not just on the bar.
            menu->popup(runner->window()->mapToGlobal(QPoint(20, 20)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QVERIFY2(menu->layoutDirection() == Qt::RightToLeft, qPrintable(menu->title()));
            menu->hide();
        }
        QCOMPARE(titles, (QStringList{"Tallyfox", "ملف", "تحرير", "عرض", "نافذة", "مساعدة"}));
        // Only the titles change. Shortcuts, command ids and links stay as in English, which is
        // why the same number of lines and the same suffixes are expected.
        const QStringList arabic = menuTree(bar);
        QCOMPARE(arabic.size(), english.size());
        QVERIFY(arabic.contains(QStringLiteral("مساعدة/مساعدة Tallyfox [F1] <https://tallyfox.app/help>")));
        QVERIFY(arabic.contains(QStringLiteral("ملف/إضافة تطبيق… [Ctrl+N] {addApplication}")));
        QVERIFY(arabic.contains(QStringLiteral("Tallyfox/البحث عن تحديثات…")));
        // Nothing stays English but the program's name.
        for (const QString &line : arabic) {
            // Cuts the line down to the item's title, because menu ids and links are Latin text by
            // nature. "مساعدة/مساعدة Tallyfox [F1] <…>" first loses the menu name up to the first
            // slash, then everything from " [" on, and leaves "مساعدة Tallyfox".
            const QString title = line.section(QLatin1Char('/'), 1).section(QRegularExpression(QStringLiteral(" [\\[{<]")), 0, 0);
            QVERIFY2(!hasEnglishWord(title), qPrintable(line));
        }

        // The update check's result, and a link that no browser opens.
        itemTitled(bar, QStringLiteral("البحث عن تحديثات…"))->trigger();
        // The check goes over HTTP and ends later, so the result window has to be waited for.
        QTRY_VERIFY(!messageTexts(QStringLiteral("updateResult")).isEmpty());
        const QStringList result = messageTexts(QStringLiteral("updateResult"));
        QCOMPARE(result.at(0), QStringLiteral("تحديث البرنامج"));
        QVERIFY2(result.at(1).contains(QStringLiteral("9.0.0")), qPrintable(result.at(1)));
        QCOMPARE(result.size(), 4);  // title, text, the download page's button, Close
        browserOpens = false;
        itemTitled(bar, QStringLiteral("سياسة الخصوصية"))->trigger();
        QTRY_VERIFY(!messageTexts(QStringLiteral("noBrowser")).isEmpty());
        const QStringList noBrowser = messageTexts(QStringLiteral("noBrowser"));
        QVERIFY2(noBrowser.at(1).contains(QStringLiteral("https://tallyfox.app/privacy")), qPrintable(noBrowser.at(1)));
        // The address in the message is removed before the search for English words, since it
        // would match by itself.
        for (const QString &text : result + noBrowser)
            QVERIFY2(!hasEnglishWord(QString(text).remove(QRegularExpression(QStringLiteral("https://\\S+")))), qPrintable(text));
        for (QWidget *shown : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(shown); box && box->isVisible())
                QCOMPARE(box->layoutDirection(), Qt::RightToLeft);
        closeMessages();

        setLanguage(QStringLiteral("en"));
        QCOMPARE(bar->layoutDirection(), Qt::LeftToRight);
        // Compared with the full tree from before the switch, so an item that kept its Arabic text
        // or lost its place is noticed.
        QCOMPARE(menuTree(bar), english);
    }

    // The tray menu and the About window take a new language at once, closed or open: the
    // tray's own items, the update item the library has not named, the About window's texts.
    void trayAndAboutFollowTheLanguage()
    {
        // The tray menu exists even though init() reports no tray, so its texts can be checked
        // without an icon.
        QMenu *status = runner->platform()->statusMenu();
        runner->platform()->showAboutPanel();
        AboutDialog *about = runner->platform()->aboutPanel();
        QVERIFY(about);
        // The order is fixed, and later checks use it: 0 to 3 are the About window's title,
        // version, description and close button, then come the tray items without separators.
        // Index 6 is therefore the third tray item, "Update Now" in English.
        const auto shown = [&] {
            QStringList texts{about->windowTitle(), about->findChild<QLabel *>("version")->text(),
                              about->findChild<QLabel *>("description")->text(),
                              about->findChild<QPushButton *>("close")->text()};
            for (QAction *item : status->actions())
                if (!item->isSeparator())
                    texts.append(item->text());
            return texts;
        };
        const QString version = QStringLiteral(TALLYFOX_VERSION " (" TALLYFOX_BUILD_NUMBER ")");
        const QStringList english{"About Tallyfox", "Version " + version,
                                  "Keyword rank tracking for the App Store and Google Play.", "Close", "Tallyfox",
                                  "Open Tallyfox", "Update Now", "Settings…", "Quit Tallyfox"};
        QCOMPARE(shown(), english);

        setLanguage(QStringLiteral("ar"));
        QCOMPARE(status->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(about->layoutDirection(), Qt::RightToLeft);
        // The same open window and the same menu are read again, so the texts must have changed in
        // place.
        const QStringList arabic = shown();
        QCOMPARE(arabic.at(1), QStringLiteral("الإصدار ") + version);
        QCOMPARE(arabic.at(6), QStringLiteral("تحديث الآن"));
        // Nothing stays English but the program's and the stores' names.
        for (const QString &text : arabic)
            QVERIFY2(!hasEnglishWord(text), qPrintable(text));

        setLanguage(QStringLiteral("en"));
        QCOMPARE(status->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(shown(), english);
    }

    void enabledStatesFollowTheLibrary()
    {
        QMenuBar *bar = runner->window()->menuBar();
        QMenu *status = runner->platform()->statusMenu();
        // These items need no command from the library and are enabled before it has named any.
        // Items that carry a command id are absent, and so are the tray's update and settings
        // items.
        const QStringList always{
            "Tallyfox/About Tallyfox", "Tallyfox/Quit Tallyfox", "File/Close Window", "Edit/Undo", "Edit/Redo",
            "Edit/Cut", "Edit/Copy", "Edit/Paste", "Edit/Select All", "View/Full Screen", "Window/Minimize",
            "Window/Zoom", "Help/Tallyfox Help", "Help/Website", "Help/Privacy Policy", "Help/Terms of Service",
            "/Open Tallyfox", "/Quit Tallyfox",
        };
        QCOMPARE(enabledItems(bar, status), always);

        // Three known ids enable four items, because openSettings stands in both the menu bar and
        // the tray menu. "refreshOutdated" belongs to the tray's update item, and "unknownCommand"
        // must change nothing.
        enable({"search", "refreshOutdated", "openSettings", "unknownCommand"});
        QStringList got = enabledItems(bar, status);
        // Each expected item is taken out of the list once. What remains must equal the base list,
        // which shows that nothing else was enabled.
        for (const QString &item : {"Tallyfox/Settings…", "View/Search", "/Update Now", "/Settings…"})
            QVERIFY2(got.removeOne(item), qPrintable(item));
        QCOMPARE(got, always);

        // The tray menu is rebuilt on every summary and keeps following the set.
        testkit::await(runner->messenger()->send(channel::Side::App, MacPlatform::kChannelName,
                                                 channel::MethodCall{QStringLiteral("setStatusSummary"),
                                                                     Value{{"updateTitle", "Update 3"}}}));
        got = enabledItems(bar, status);
        // The item has a new title but is still enabled, with no second call to enable().
        QVERIFY(got.contains("/Update 3"));

        enable({});
        QCOMPARE(enabledItems(bar, status), always);
    }

    void windowCommandsRaiseTheWindowFirst()
    {
        enable({"refresh", "search"});
        // Starting from a hidden window shows the difference between the two commands: Refresh
        // runs without it, Search brings it back.
        runner->window()->hide();
        itemTitled(runner->window()->menuBar(), QStringLiteral("Refresh"))->trigger();
        QTRY_COMPARE(library->commands(), QStringList{"refresh"});
        // Checked only after the command has arrived, so the window had its chance to appear and
        // did not.
        QVERIFY(runner->window()->isHidden());

        itemTitled(runner->window()->menuBar(), QStringLiteral("Search"))->trigger();
        // Checked without waiting: the window must already be visible when trigger() returns.
        QVERIFY(runner->window()->isVisible());
        QTRY_COMPARE(library->commands(), (QStringList{"refresh", "search"}));
    }

    // The Edit items act on the focused widget: its own slot, or else the key itself.
    void editItemsReachTheFocusedWidget()
    {
        // Has no copy slot of its own, so the Edit menu has to fall back to sending it the key; it
        // records what arrives.
        class KeyReader : public QWidget {
        public:
            QList<QKeyCombination> keys;
            void keyPressEvent(QKeyEvent *event) override { keys.append(event->keyCombination()); }
        };
        auto *reader = new KeyReader;
        reader->setFocusPolicy(Qt::StrongFocus);
        auto *field = new QLineEdit(QStringLiteral("fox tally"));
        auto *panel = new QWidget;
        auto *layout = new QVBoxLayout(panel);
        layout->addWidget(reader);
        layout->addWidget(field);
        // The window takes ownership of the panel and, through it, of both child widgets, so
        // nothing is deleted here.
        runner->window()->setCentralWidget(panel);
        // A widget can have the focus only in the active window, and the waits for hasFocus()
        // below depend on that.
        QApplication::setActiveWindow(runner->window());

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        itemTitled(runner->window()->menuBar(), QStringLiteral("Select All"))->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("fox tally"));

        reader->setFocus();
        QTRY_VERIFY(reader->hasFocus());
        itemTitled(runner->window()->menuBar(), QStringLiteral("Copy"))->trigger();
        QCOMPARE(reader->keys, QList<QKeyCombination>{Qt::CTRL | Qt::Key_C});
    }

    void windowSize()
    {
        MainWindow *window = runner->window();
        QCOMPARE(window->minimumSize(), QSize(960, 600));
        const QRect area = window->screen()->availableGeometry();
        // The store is empty at this point, so this is the default size, centred in the available
        // area. An area of 1920 by 1040 at the origin gives the position (320, 170).
        QCOMPARE(window->size(), QSize(1280, 700));
        QCOMPARE(window->pos(),
                 QPoint(area.x() + (area.width() - 1280) / 2, area.y() + (area.height() - 700) / 2));

        // A later launch restores what the user left.
        window->setGeometry(QRect(40, 30, 1000, 640));
        // Written at once, because startRunner() destroys this window and the new one reads the
        // same store. The size of 1000 by 640 is above the minimum, so it can come back unchanged.
        window->saveGeometryNow();
        startRunner();
        QCOMPARE(runner->window()->geometry(), QRect(40, 30, 1000, 640));
    }

    void closeHidesOrQuits_data()
    {
        // Closing hides the window only when there is a tray and the preference is on. In the
        // other rows it would leave no way back, so closing quits.
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("preference");
        QTest::addColumn<bool>("hides");
        QTest::newRow("tray and preference") << true << true << true;
        QTest::newRow("preference off") << true << false << false;
        QTest::newRow("no tray") << false << true << false;
        QTest::newRow("neither") << false << false << false;
    }
    void closeHidesOrQuits()
    {
        QFETCH(bool, tray);
        QFETCH(bool, preference);
        QFETCH(bool, hides);
        // Set before the call below, which makes the host decide whether to show a tray icon.
        trayAvailable = tray;
        testkit::await(runner->messenger()->send(channel::Side::App, MacPlatform::kChannelName,
                                                 channel::MethodCall{QStringLiteral("setStatusItemVisible"), preference}));
        QCOMPARE(runner->platform()->statusItem() != nullptr, hides);
        runner->window()->close();
        // The window disappears in every row; only the quit count tells hiding from quitting.
        QVERIFY(runner->window()->isHidden());
        QCOMPARE(quits, hides ? 0 : 1);

        // Quit always quits, and the window then closes for good.
        runner->window()->show();
        // Quitting is only counted, so the runner is still alive for this second part. In the
        // first row the count goes from 0 to 1, in the others from 1 to 2.
        itemTitled(runner->window()->menuBar(), QStringLiteral("Quit Tallyfox"))->trigger();
        QCOMPARE(quits, hides ? 1 : 2);
        // After Quit the close is accepted without asking for another quit, so the count stays
        // where it was.
        QVERIFY(runner->window()->close());
        QCOMPARE(quits, hides ? 1 : 2);
    }

    void statusMenuQuitAndOpen()
    {
        trayAvailable = true;
        testkit::await(runner->messenger()->send(channel::Side::App, MacPlatform::kChannelName,
                                                 channel::MethodCall{QStringLiteral("setStatusItemVisible"), true}));
        runner->window()->close();
        QVERIFY(runner->window()->isHidden());
        QMenu *status = runner->platform()->statusMenu();
        // The menu is not opened on screen, so the signal that announces its opening is sent by
        // hand.
        emit status->aboutToShow();
        // Counted from the end: behind this item come the update, settings and quit items and one
        // separator. An item added after it shifts the index.
        status->actions().at(status->actions().size() - 5)->trigger();  // "Open Tallyfox"
        QVERIFY(runner->window()->isVisible());
        status->actions().last()->trigger();  // "Quit Tallyfox"
        // One quit in all, from the last item; closing the window above only hid it.
        QCOMPARE(quits, 1);
    }

    // Without a browser, a link item says so instead of doing nothing; with one, nothing is said.
    void linkWithoutABrowserIsSaid()
    {
        const auto said = [] {
            QStringList texts;
            for (QWidget *shown : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(shown); box && box->isVisible())
                    texts.append(box->text());
            return texts;
        };
        itemTitled(runner->window()->menuBar(), QStringLiteral("Privacy Policy"))->trigger();
        // That nothing appears cannot be waited for as a condition, so a short fixed wait gives a
        // late message time to show.
        QTest::qWait(50);
        QCOMPARE(said(), QStringList());

        browserOpens = false;
        itemTitled(runner->window()->menuBar(), QStringLiteral("Privacy Policy"))->trigger();
        QTRY_COMPARE(said().size(), 1);
        QVERIFY2(said().at(0).contains(QStringLiteral("https://tallyfox.app/privacy")), qPrintable(said().at(0)));
        for (QWidget *shown : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(shown))
                shown->close();
    }

    // A second launch asks the running copy to come to the front and ends at once.
    void secondLaunchActivatesTheFirst()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        // Set for this process too, because the instance here and the launched program find each
        // other through the same runtime folder.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        SingleInstance first(QStringLiteral(TALLYFOX_APP_ID));
        // Claimed before the launch, so the launched program is certain to be the second one.
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activateRequested);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // Keeps the launched program away from the user's own settings.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("no-bus")));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TALLYFOX_BINARY_DIR "/Tallyfox"), {});
        QVERIFY(second.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        // Giving way to the running copy counts as success, so the exit code is 0.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The running copy's window comes back when asked.
        runner->window()->hide();
        // The signal is connected and sent by hand here, which checks the runner's answer apart
        // from the socket. Both live in one thread, so the window is visible as soon as the emit
        // returns.
        connect(&first, &SingleInstance::activateRequested, runner.get(), &HostRunner::activate);
        emit first.activateRequested();
        QVERIFY(runner->window()->isVisible());
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // A copy that ended without cleaning up leaves its socket behind; the next copy still starts.
    void staleSocketDoesNotBlock()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        {
            // Used only to learn the socket's path and never claimed. The block ends before the
            // real claim, so the probe is gone and the file is closed, while the file itself stays
            // on disk.
            SingleInstance probe(QStringLiteral(TALLYFOX_APP_ID));
            QFile stale(probe.socketPath());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance first(QStringLiteral(TALLYFOX_APP_ID));
        QVERIFY(first.claim());
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Without the session's runtime folder the lock and the socket go into a folder of the
    // user's own in the temporary folder, never beside names another user could take first.
    void runtimeFolderIsTheUsersOwn_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("guarded");
        QTest::newRow("no folder yet") << "none" << true;
        QTest::newRow("own folder open to others") << "open" << true;
        QTest::newRow("runtime folder open to others") << "shared runtime" << true;
        QTest::newRow("a link in its place") << "link" << false;
        QTest::newRow("a file in its place") << "file" << false;
        QTest::newRow("another user's folder") << "foreign" << false;
    }
    void runtimeFolderIsTheUsersOwn()
    {
        QFETCH(QString, before);
        QFETCH(bool, guarded);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QByteArray oldTemp = qgetenv("TMPDIR");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Both variables belong to the whole process, and a failed check or a skip leaves the
        // function early, so a guard puts them back.
        const auto restore = qScopeGuard([oldTemp, oldRuntime] {
            qputenv("TMPDIR", oldTemp);
            if (oldRuntime.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", oldRuntime);
        });
        qputenv("TMPDIR", temp.path().toUtf8());
        qunsetenv("XDG_RUNTIME_DIR");
        // The name carries the user's number: user 1000 gets "tallyfox-1000" in the temporary
        // folder.
        const QString folder = temp.filePath(QStringLiteral("tallyfox-%1").arg(::getuid()));
        const QByteArray path = QFile::encodeName(folder);
        // Serves as the link's target in one row and as the shared runtime folder in another. It
        // must be empty at the end of every row.
        const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        if (before == QLatin1String("open")) {
            // The separate chmod is needed because mkdir reduces the mode by the process's umask:
            // with 022, 0777 would become 0755.
            QVERIFY(::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), 0777) == 0);
        } else if (before == QLatin1String("shared runtime")) {
            QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0777) == 0);
            // The variable is set here, but the folder is open to others, so the user's own folder
            // is expected all the same.
            qputenv("XDG_RUNTIME_DIR", elsewhere.toUtf8());
        } else if (before == QLatin1String("link")) {
            // The target is a real folder of the same user, yet a link in this place must not be
            // followed.
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (before == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (before == QLatin1String("foreign")) {
            QVERIFY(::mkdir(path.constData(), 0777) == 0 && ::chmod(path.constData(), 0777) == 0);
            // Only root can give a folder away, so for other users this row is skipped.
            if (::chown(path.constData(), 54321, 54321) != 0)
                QSKIP("giving a folder to another user needs root");
        }

        SingleInstance instance(QStringLiteral(TALLYFOX_APP_ID));
        // Succeeds in every row: a folder that cannot be used must not stop the program from
        // starting.
        QVERIFY(instance.claim());
        if (guarded) {
            QCOMPARE(QFileInfo(instance.socketPath()).absolutePath(), folder);
            QVERIFY(QFileInfo::exists(instance.socketPath()));
            struct stat info {};
            // lstat looks at the entry itself; stat would follow a link and report on its target.
            QCOMPARE(::lstat(path.constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_uid, ::getuid());
            // In the row that starts with 0777 this shows that the existing folder was narrowed to
            // its owner, not just accepted.
            QCOMPARE(int(info.st_mode & 0777), 0700);
        } else {
            // Nothing of ours beside another's names: the program runs without the guard.
            QCOMPARE(instance.socketPath(), QString());
        }
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The include after it brings
// in the moc output, which a Q_OBJECT class defined in a source file requires.
QTEST_MAIN(TestHostWindow)
#include "tst_host_window.moc"
