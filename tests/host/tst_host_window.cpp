// The main window's rules, the menu bar the host builds and its enabled states, and the
// single running copy.
#include "host/about_dialog.h"
#include "host/host_runner.h"
#include "host/mac_platform.h"
#include "utils/preference_store.h"
#include "host/main_window.h"
#include "host/single_instance.h"
#include "host_test_kit.h"
#include "system/language/app_localizations.h"
#include "support/await.h"

#include <QDialogButtonBox>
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

using channel::Value;

namespace {

// "Menu/Title [shortcut] {command id} <link>" for every item of the menu bar.
QStringList menuTree(QMenuBar *bar)
{
    QStringList out;
    for (QAction *top : bar->actions()) {
        QMenu *menu = top->menu();
        if (!menu)
            continue;
        for (QAction *item : menu->actions()) {
            QString line = menu->title() + QLatin1Char('/');
            if (item->isSeparator()) {
                out.append(line + QLatin1Char('-'));
                continue;
            }
            line += item->text();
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

QAction *itemTitled(QMenuBar *bar, const QString &title)
{
    for (QAction *top : bar->actions())
        if (top->menu())
            for (QAction *item : top->menu()->actions())
                if (item->text() == title)
                    return item;
    return nullptr;
}

} // namespace

class TestHostWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    bool trayAvailable = false;
    bool browserOpens = true;
    int quits = 0;
    std::shared_ptr<SettingsPreferenceStore> settings;
    std::unique_ptr<HostRunner> runner;
    std::unique_ptr<hostkit::LibraryEnd> library;

    void startRunner()
    {
        library.reset();
        runner.reset();
        HostRunner::Options options;
        options.preferences = settings;
        options.platform = hostkit::quietEnvironment(dir.filePath(QStringLiteral("config")), &trayAvailable);
        options.platform.openUrl = [this](const QUrl &) { return browserOpens; };
        options.quit = [this] { ++quits; };
        options.startLibrary = false;
        runner = std::make_unique<HostRunner>(std::move(options));
        library = std::make_unique<hostkit::LibraryEnd>(runner->messenger());
        runner->start();
        QVERIFY(QTest::qWaitForWindowExposed(runner->window()));
    }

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
    void init()
    {
        QVERIFY(dir.isValid());
        QFile::remove(dir.filePath(QStringLiteral("host.ini")));
        settings = std::make_shared<SettingsPreferenceStore>(dir.filePath(QStringLiteral("host.ini")));
        trayAvailable = false;
        browserOpens = true;
        quits = 0;
        startRunner();
    }
    void cleanup()
    {
        library.reset();
        runner.reset();
        settings.reset();
    }

    void menuTreeSnapshot()
    {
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

    // The menus speak the interface language and take its direction, switching in place while
    // the window is shown; items the bridges added later switch too.
    void menusFollowTheLanguage()
    {
        const auto restore = qScopeGuard([] { AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en"))); });
        QMenuBar *bar = runner->window()->menuBar();
        const QStringList english = menuTree(bar);

        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("ar")));
        QCOMPARE(bar->layoutDirection(), Qt::RightToLeft);
        QStringList titles;
        for (QAction *top : bar->actions()) {
            QMenu *menu = top->menu();
            if (!menu)
                continue;
            titles << menu->title();
            menu->popup(runner->window()->mapToGlobal(QPoint(20, 20)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QVERIFY2(menu->layoutDirection() == Qt::RightToLeft, qPrintable(menu->title()));
            menu->hide();
        }
        QCOMPARE(titles, (QStringList{"Tallyfox", "ملف", "تحرير", "عرض", "نافذة", "مساعدة"}));
        const QStringList arabic = menuTree(bar);
        QCOMPARE(arabic.size(), english.size());
        QVERIFY(arabic.contains(QStringLiteral("مساعدة/مساعدة Tallyfox [F1] <https://tallyfox.app/help>")));
        QVERIFY(arabic.contains(QStringLiteral("ملف/إضافة تطبيق… [Ctrl+N] {addApplication}")));
        // Nothing stays English but the program's name.
        static const QRegularExpression latinWord(QStringLiteral("^[^/]*/[^\\[{<]*\\b(?!Tallyfox\\b)[A-Za-z]{2,}"));
        for (const QString &line : arabic)
            QVERIFY2(!latinWord.match(line).hasMatch(), qPrintable(line));

        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        QCOMPARE(bar->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(menuTree(bar), english);
    }

    // The tray menu and the About window take a new language at once, closed or open: the
    // tray's own items, the update item the library has not named, the About window's texts.
    void trayAndAboutFollowTheLanguage()
    {
        const auto restore = qScopeGuard([] { AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en"))); });
        QMenu *status = runner->platform()->statusMenu();
        runner->platform()->showAboutPanel();
        AboutDialog *about = runner->platform()->aboutPanel();
        QVERIFY(about);
        const auto shown = [&] {
            QStringList texts{about->windowTitle(), about->findChild<QLabel *>("version")->text(),
                              about->findChild<QLabel *>("description")->text(),
                              about->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->text()};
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

        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("ar")));
        QCOMPARE(status->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(about->layoutDirection(), Qt::RightToLeft);
        const QStringList arabic = shown();
        QCOMPARE(arabic.at(1), QStringLiteral("الإصدار ") + version);
        QCOMPARE(arabic.at(6), QStringLiteral("تحديث الآن"));
        // Nothing stays English but the program's and the stores' names.
        static const QRegularExpression latinWord(
            QStringLiteral("\\b(?!Tallyfox\\b|App\\b|Store\\b|Google\\b|Play\\b)[A-Za-z]{2,}"));
        for (const QString &text : arabic)
            QVERIFY2(!latinWord.match(text).hasMatch(), qPrintable(text));

        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        QCOMPARE(status->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(shown(), english);
    }

    void enabledStatesFollowTheLibrary()
    {
        QMenuBar *bar = runner->window()->menuBar();
        QMenu *status = runner->platform()->statusMenu();
        const QStringList always{
            "Tallyfox/About Tallyfox", "Tallyfox/Quit Tallyfox", "File/Close Window", "Edit/Undo", "Edit/Redo",
            "Edit/Cut", "Edit/Copy", "Edit/Paste", "Edit/Select All", "View/Full Screen", "Window/Minimize",
            "Window/Zoom", "Help/Tallyfox Help", "Help/Website", "Help/Privacy Policy", "Help/Terms of Service",
            "/Open Tallyfox", "/Quit Tallyfox",
        };
        QCOMPARE(enabledItems(bar, status), always);

        enable({"search", "refreshOutdated", "openSettings", "unknownCommand"});
        QStringList got = enabledItems(bar, status);
        for (const QString &item : {"Tallyfox/Settings…", "View/Search", "/Update Now", "/Settings…"})
            QVERIFY2(got.removeOne(item), qPrintable(item));
        QCOMPARE(got, always);

        // The tray menu is rebuilt on every summary and keeps following the set.
        testkit::await(runner->messenger()->send(channel::Side::App, MacPlatform::kChannelName,
                                                 channel::MethodCall{QStringLiteral("setStatusSummary"),
                                                                     Value{{"updateTitle", "Update 3"}}}));
        got = enabledItems(bar, status);
        QVERIFY(got.contains("/Update 3"));

        enable({});
        QCOMPARE(enabledItems(bar, status), always);
    }

    void windowCommandsRaiseTheWindowFirst()
    {
        enable({"refresh", "search"});
        runner->window()->hide();
        itemTitled(runner->window()->menuBar(), QStringLiteral("Refresh"))->trigger();
        QTRY_COMPARE(library->commands(), QStringList{"refresh"});
        QVERIFY(runner->window()->isHidden());

        itemTitled(runner->window()->menuBar(), QStringLiteral("Search"))->trigger();
        QVERIFY(runner->window()->isVisible());
        QTRY_COMPARE(library->commands(), (QStringList{"refresh", "search"}));
    }

    // The Edit items act on the focused widget: its own slot, or else the key itself.
    void editItemsReachTheFocusedWidget()
    {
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
        runner->window()->setCentralWidget(panel);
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
        QCOMPARE(window->size(), QSize(1280, 700));
        QCOMPARE(window->pos(),
                 QPoint(area.x() + (area.width() - 1280) / 2, area.y() + (area.height() - 700) / 2));

        // A later launch restores what the user left.
        window->setGeometry(QRect(40, 30, 1000, 640));
        window->saveGeometryNow();
        startRunner();
        QCOMPARE(runner->window()->geometry(), QRect(40, 30, 1000, 640));
    }

    void closeHidesOrQuits_data()
    {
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
        trayAvailable = tray;
        testkit::await(runner->messenger()->send(channel::Side::App, MacPlatform::kChannelName,
                                                 channel::MethodCall{QStringLiteral("setStatusItemVisible"), preference}));
        QCOMPARE(runner->platform()->statusItem() != nullptr, hides);
        runner->window()->close();
        QVERIFY(runner->window()->isHidden());
        QCOMPARE(quits, hides ? 0 : 1);

        // Quit always quits, and the window then closes for good.
        runner->window()->show();
        itemTitled(runner->window()->menuBar(), QStringLiteral("Quit Tallyfox"))->trigger();
        QCOMPARE(quits, hides ? 1 : 2);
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
        emit status->aboutToShow();
        status->actions().at(status->actions().size() - 5)->trigger();  // "Open Tallyfox"
        QVERIFY(runner->window()->isVisible());
        status->actions().last()->trigger();  // "Quit Tallyfox"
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
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        SingleInstance first(QStringLiteral(TALLYFOX_APP_ID));
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activateRequested);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath(QStringLiteral("config")));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TALLYFOX_BINARY_DIR "/Tallyfox"), {});
        QVERIFY(second.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The running copy's window comes back when asked.
        runner->window()->hide();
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
            SingleInstance probe(QStringLiteral(TALLYFOX_APP_ID));
            QFile stale(probe.socketPath());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance first(QStringLiteral(TALLYFOX_APP_ID));
        QVERIFY(first.claim());
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

QTEST_MAIN(TestHostWindow)
#include "tst_host_window.moc"
