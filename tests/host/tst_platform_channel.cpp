// The host end of the platform channel: every method read leniently, one reply per call,
// never an error; unknown names are not implemented.
#include "utils/preference_keys.h"
#include "utils/preference_store.h"
#include "host/host_texts.h"
#include "host/main_window.h"
#include "host_test_kit.h"
#include "support/await.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QtTest>

using channel::Value;
// Drives the host platform object through a messenger as the app would, then checks both the reply
// and the state left behind in preferences, menus and texts. Each test function takes its rows
// from a matching _data function, which mixes well-formed arguments with missing or wrongly typed
// ones; Value is declared a metatype so that it can be a column there. Qt Test runs init and
// cleanup around each row, so the objects are new each time, while the temporary directory and the
// HostTexts singleton live on. Tests therefore often set a known, different state before the call
// they check.
Q_DECLARE_METATYPE(channel::Value)

class TestPlatformChannel : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared in order of dependence: the window and the platform get raw pointers to the
    // settings, and the platform also to the window and the messenger. Members are destroyed in
    // reverse order, so a borrowed object outlives its borrowers.
    std::unique_ptr<SettingsPreferenceStore> settings;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<channel::Messenger> messenger;
    std::unique_ptr<MacPlatform> platform;

    // Sends from the app's side and waits for the answer, so tests read as plain sequences.
    // Leaving out the argument sends null. The reply comes back whole because its kind, not only
    // its value, is under test.
    channel::Reply call(const QString &method, Value argument = nullptr)
    {
        return testkit::await(messenger->send(channel::Side::App, MacPlatform::kChannelName,
                                              channel::MethodCall{method, std::move(argument)}));
    }

    // Braces alone are ambiguous, since Value{{"refresh", true}} makes a map; starting from an
    // explicit array settles the kind. An empty list stays an array and does not become null.
    static Value list(std::initializer_list<Value> items)
    {
        Value out = Value::array();
        for (const Value &item : items)
            out.push_back(item);
        return out;
    }

private slots:
    // Builds from the bottom up: each object needs the ones before it, and the platform must be
    // attached before a test sends its first call.
    void init()
    {
        QVERIFY(dir.isValid());
        settings = std::make_unique<SettingsPreferenceStore>(dir.filePath(QStringLiteral("host.ini")));
        window = std::make_unique<MainWindow>(settings.get());
        messenger = std::make_unique<channel::Messenger>();
        MacPlatform::Environment env = hostkit::quietEnvironment(dir.filePath(QStringLiteral("config")));
        // Must be set before the environment is moved into the platform. Sharing one store lets a
        // test prepare a preference through settings and have the platform work on the same data.
        env.preferences = settings.get();
        platform = std::make_unique<MacPlatform>(window.get(), std::move(env));
        platform->attach(messenger.get());
        platform->didFinishLaunching();
    }
    // Runs after failed rows too. The language is put back because HostTexts is shared by the
    // whole process, and the objects are then released with the borrowers first.
    void cleanup()
    {
        HostTexts::instance().setLanguage(QStringLiteral("en"));
        platform.reset();
        messenger.reset();
        window.reset();
        settings.reset();
        // The directory outlasts the row, so an autostart entry left here would carry over into
        // the next one. Removing a file that does not exist merely returns false. host.ini is
        // kept, which is why a test that depends on a stored value sets it first.
        QFile::remove(dir.filePath(QStringLiteral("config/autostart/") + BundleInfo::fromBuild().bundleId
                                   + QStringLiteral(".desktop")));
    }

    void enabledCommands_data()
    {
        QTest::addColumn<Value>("argument");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("duplicates collapse") << list({"refresh", "refresh", "search"})
                                             << QStringList{"refresh", "search"};
        // One wrong element discards the whole list: {"refresh", 3} enables nothing, not just
        // "refresh".
        QTest::newRow("a number in the list") << list({"refresh", 3}) << QStringList{};
        QTest::newRow("a single string") << Value("refresh") << QStringList{};
        QTest::newRow("missing") << Value() << QStringList{};
        QTest::newRow("a map") << Value{{"refresh", true}} << QStringList{};
        QTest::newRow("empty list") << Value::array() << QStringList{};
    }
    void enabledCommands()
    {
        QFETCH(Value, argument);
        QFETCH(QStringList, enabled);
        // Starts with "dashboard" enabled, so a row expecting an empty set shows that the second
        // call replaced the old set and did not simply ignore its argument.
        QCOMPARE(call(QStringLiteral("setEnabledCommands"), list({"dashboard"})).kind, channel::Reply::Kind::Success);
        const channel::Reply reply = call(QStringLiteral("setEnabledCommands"), argument);
        QCOMPARE(reply.kind, channel::Reply::Kind::Success);
        QVERIFY(reply.value.is_null());
        QCOMPARE(platform->enabledCommands(), QSet<QString>(enabled.begin(), enabled.end()));
    }

    // Only a real boolean false hides the item. A missing argument, the text "false" and the
    // number 0 all count as true.
    void statusItemVisible_data()
    {
        QTest::addColumn<Value>("argument");
        QTest::addColumn<bool>("stored");
        QTest::newRow("false") << Value(false) << false;
        QTest::newRow("true") << Value(true) << true;
        QTest::newRow("missing") << Value() << true;
        QTest::newRow("a string") << Value("false") << true;
        QTest::newRow("zero") << Value(0) << true;
    }
    void statusItemVisible()
    {
        QFETCH(Value, argument);
        QFETCH(bool, stored);
        // Stores the opposite first; otherwise a row could pass although the call wrote nothing.
        settings->setBool(prefkeys::statusItemVisible, !stored);
        const channel::Reply reply = call(QStringLiteral("setStatusItemVisible"), argument);
        QCOMPARE(reply.kind, channel::Reply::Kind::Success);
        QVERIFY(reply.value.is_null());
        QCOMPARE(platform->isStatusItemVisible(), stored);
        // Read back from the file, as the next launch would.
        QCOMPARE(SettingsPreferenceStore(dir.filePath(QStringLiteral("host.ini"))).getBool(prefkeys::statusItemVisible),
                 std::optional<bool>(stored));
    }

    // The fallback runs the other way from the status item's: only a real boolean true enables the
    // login item, while the text "true" and the number 1 count as false.
    void loginItem_data()
    {
        QTest::addColumn<Value>("argument");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("true") << Value(true) << true;
        QTest::newRow("false") << Value(false) << false;
        QTest::newRow("missing") << Value() << false;
        QTest::newRow("the text true") << Value("true") << false;
        QTest::newRow("one") << Value(1) << false;
    }
    void loginItem()
    {
        QFETCH(Value, argument);
        QFETCH(bool, enabled);
        // Start from the opposite state so every row changes something.
        QCOMPARE(call(QStringLiteral("setLoginItemEnabled"), !enabled).value["enabled"].get<bool>(), !enabled);
        const channel::Reply reply = call(QStringLiteral("setLoginItemEnabled"), argument);
        QCOMPARE(reply.kind, channel::Reply::Kind::Success);
        const Value expected = {{"supported", true}, {"enabled", enabled}, {"requiresApproval", false}};
        // Comparing the dumped text covers the whole object, so an additional key fails as well,
        // and a mismatch prints both sides in readable form.
        QCOMPARE(QString::fromStdString(reply.value.dump()), QString::fromStdString(expected.dump()));
        // getLoginItem ignores its argument and reads the same state.
        const channel::Reply read = call(QStringLiteral("getLoginItem"), Value{{"enabled", !enabled}});
        QCOMPARE(QString::fromStdString(read.value.dump()), QString::fromStdString(expected.dump()));
    }

    // The calls whose effect lies outside the process still answer null at once, whatever the argument.
    void nullReplies_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Value>("argument");
        QTest::newRow("notification with a title only") << "showNotification" << Value{{"title", "Ranks"}};
        QTest::newRow("notification with numbers") << "showNotification" << Value{{"title", 1}, {"body", false}};
        QTest::newRow("notification from a list") << "showNotification" << list({"a", "b"});
        QTest::newRow("notification without argument") << "showNotification" << Value();
        QTest::newRow("badge text") << "setDockBadge" << Value("3");
        QTest::newRow("badge null") << "setDockBadge" << Value();
        QTest::newRow("badge number") << "setDockBadge" << Value(3);
        QTest::newRow("summary") << "setStatusSummary" << Value{{"title", "Tallyfox"}, {"lines", list({"a"})}};
        QTest::newRow("summary as text") << "setStatusSummary" << Value("x");
    }
    void nullReplies()
    {
        QFETCH(QString, method);
        QFETCH(Value, argument);
        // Only the reply is checked here. What setStatusSummary does to the menu is covered by
        // statusMenuFollowsTheSummary.
        const channel::Reply reply = call(method, argument);
        QCOMPARE(reply.kind, channel::Reply::Kind::Success);
        QVERIFY(reply.value.is_null());
    }

    // The interface language the library names: the host's texts follow it, and anything but a
    // language code counts as English.
    void language_data()
    {
        QTest::addColumn<Value>("argument");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("fileMenu");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("German") << Value("de") << "de" << "Datei" << Qt::LeftToRight;
        QTest::newRow("Hebrew") << Value("he") << "he" << "קובץ" << Qt::RightToLeft;
        QTest::newRow("Norwegian, tabled as no") << Value("no") << "no" << "Arkiv" << Qt::LeftToRight;
        QTest::newRow("missing") << Value() << "en" << "File" << Qt::LeftToRight;
        QTest::newRow("a number") << Value(7) << "en" << "File" << Qt::LeftToRight;
        QTest::newRow("upper case") << Value("DE") << "en" << "File" << Qt::LeftToRight;
        QTest::newRow("a path") << Value("../de") << "en" << "File" << Qt::LeftToRight;
        // Has the form of a language code, so it is kept as the language although no texts exist
        // for it: the code reads "xx" while the menu title falls back to "File". The malformed
        // arguments above change the code itself to "en".
        QTest::newRow("a code without a table") << Value("xx") << "xx" << "File" << Qt::LeftToRight;
    }
    void language()
    {
        QFETCH(Value, argument);
        QFETCH(QString, language);
        QFETCH(QString, fileMenu);
        QFETCH(Qt::LayoutDirection, direction);
        // Arabic is written right to left and is no row's expected language. A fallback row
        // therefore fails if the earlier language is kept, and a left-to-right row fails if the
        // direction is not turned back.
        QCOMPARE(call(QStringLiteral("setLanguage"), "ar").kind, channel::Reply::Kind::Success);
        const channel::Reply reply = call(QStringLiteral("setLanguage"), argument);
        QCOMPARE(reply.kind, channel::Reply::Kind::Success);
        QVERIFY(reply.value.is_null());
        QCOMPARE(HostTexts::instance().languageCode(), language);
        QCOMPARE(window->menuNamed(QStringLiteral("fileMenu"))->title(), fileMenu);
        QCOMPARE(window->menuBar()->layoutDirection(), direction);
        // The status menu is reached through the platform, not the window's menu bar, so its
        // direction needs a check of its own.
        QCOMPARE(platform->statusMenu()->layoutDirection(), direction);
    }

    // The footer is drawn smaller than the header whether the application's font is sized in
    // points or in pixels.
    void footerIsSmaller_data()
    {
        QTest::addColumn<QFont>("font");
        // A QFont holds its size in one unit only: after setPixelSize its point size reads -1, and
        // after setPointSizeF its pixel size does. Scaling must work from whichever one is set.
        QFont points(QApplication::font());
        points.setPointSizeF(10);
        QFont pixels(QApplication::font());
        pixels.setPixelSize(13);
        QTest::newRow("points") << points;
        QTest::newRow("pixels") << pixels;
    }
    void footerIsSmaller()
    {
        QFETCH(QFont, font);
        const QFont before = QApplication::font();
        // The application font is shared by the whole process. A failing QCOMPARE returns from the
        // function early, so the guard, not a last statement, restores it.
        const auto restore = qScopeGuard([before] { QApplication::setFont(before); });
        QApplication::setFont(font);
        call(QStringLiteral("setStatusSummary"), Value{{"lines", list({"a"})}, {"footer", "Updated 5 min ago"}});
        // The menu is never opened here, so the signal is sent by hand to let anything tied to it
        // run before the fonts are read.
        emit platform->statusMenu()->aboutToShow();
        const QList<QAction *> items = platform->statusMenu()->actions();
        const QFontInfo header(items.at(0)->font());
        const QFontInfo line(items.at(1)->font());
        const QFontInfo footer(items.at(2)->font());
        QCOMPARE(items.at(2)->text(), QStringLiteral("Updated 5 min ago"));
        QCOMPARE(line.pixelSize(), header.pixelSize());
        QVERIFY2(footer.pixelSize() < header.pixelSize(),
                 qPrintable(QStringLiteral("%1 against %2").arg(footer.pixelSize()).arg(header.pixelSize())));
    }

    void unknownNamesAreNotImplemented_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("other case") << "SetEnabledCommands";
        QTest::newRow("trailing blank") << "getLoginItem ";
        QTest::newRow("empty") << "";
        QTest::newRow("updater method") << "getInfo";
        QTest::newRow("library method") << "command";
    }
    void unknownNamesAreNotImplemented()
    {
        QFETCH(QString, method);
        QCOMPARE(call(QStringLiteral("setEnabledCommands"), list({"search"})).kind, channel::Reply::Kind::Success);
        // The argument is a valid list for setEnabledCommands, so if "SetEnabledCommands" were
        // matched regardless of case, the set would change from "search" to "refresh".
        const channel::Reply reply = call(method, list({"refresh"}));
        QCOMPARE(reply.kind, channel::Reply::Kind::NotImplemented);
        QCOMPARE(platform->enabledCommands(), QSet<QString>{QStringLiteral("search")});
    }

    // A summary that is not a map, or keys of the wrong kind, falls back to the defaults.
    void statusMenuFollowsTheSummary_data()
    {
        QTest::addColumn<Value>("summary");
        QTest::addColumn<QStringList>("items");
        // The fixed items after the summary. Rows with their own update title spell out the whole
        // menu instead, because that title replaces an item in the middle.
        const QStringList tail{"-", "Open Tallyfox", "Update Now", "-", "Settings…", "Quit Tallyfox"};
        // The empty footer adds no item: the separator follows directly after "b".
        QTest::newRow("lines, empty footer")
            << Value{{"title", "Tallyfox"}, {"lines", list({"a", "b"})}, {"footer", ""}}
            << QStringList{"Tallyfox", "a", "b"} + tail;
        QTest::newRow("numeric title") << Value{{"title", 3}} << QStringList{"Tallyfox"} + tail;
        // As with the enabled commands, one number drops all the lines, including the valid "a".
        QTest::newRow("a number among the lines") << Value{{"lines", list({"a", 2})}} << QStringList{"Tallyfox"} + tail;
        QTest::newRow("footer and update title")
            << Value{{"title", "3 apps"}, {"footer", "Updated 5 min ago"}, {"updateTitle", "Update 2 Outdated"}}
            << QStringList{"3 apps", "Updated 5 min ago", "-", "Open Tallyfox", "Update 2 Outdated", "-", "Settings…",
                           "Quit Tallyfox"};
        QTest::newRow("not a map") << Value(list({"a"})) << QStringList{"Tallyfox"} + tail;
        // Texts from data must appear as sent. An item text of "R&D" would be drawn as "RD", with
        // the D as its mnemonic.
        QTest::newRow("ampersands from data")
            << Value{{"title", "A & B"}, {"lines", list({"Notes & Lists", "R&D"})}, {"footer", "x &y"},
                     {"updateTitle", "Update && Check"}}
            << QStringList{"A & B", "Notes & Lists", "R&D", "x &y", "-", "Open Tallyfox", "Update && Check",
                           "-", "Settings…", "Quit Tallyfox"};
    }
    void statusMenuFollowsTheSummary()
    {
        QFETCH(Value, summary);
        QFETCH(QStringList, items);
        // Fills the menu first, so a row fails if "Before" or "x" survives a summary that leaves
        // out the title or the lines.
        call(QStringLiteral("setStatusSummary"), Value{{"title", "Before"}, {"lines", list({"x"})}});
        call(QStringLiteral("setStatusSummary"), summary);
        // What the menu shows: "&&" draws one "&", a single "&" marks the next letter and is not drawn.
        const auto shownText = [](QString text) {
            // The placeholder protects the pairs while single ampersands are removed: "R&&D"
            // becomes "R&D", whereas an unescaped "R&D" becomes "RD".
            return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'))
                .replace(QLatin1Char('\x01'), QLatin1Char('&'));
        };
        QStringList shown;
        // aboutToShow is not sent here, so the items must already be up to date when the call has
        // been answered.
        for (QAction *item : platform->statusMenu()->actions())
            shown.append(item->isSeparator() ? QStringLiteral("-") : shownText(item->text()));
        QCOMPARE(shown, items);
        // Quit closes the menu in every row, so last() is that item.
        QCOMPARE(platform->statusMenu()->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
};

// Creates the QApplication that the window and menus need. The class is defined in a source file,
// so its moc output has to be included after it.
QTEST_MAIN(TestPlatformChannel)
#include "tst_platform_channel.moc"
