// The preference file: every kind read back as written, and a file written by the earlier
// versions (the application's kinded values beside the host's plain top-level ones) still read.
#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestPreferenceStore : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Tallyfox.conf")); }

private slots:
    void init() { QFile::remove(path()); }

    void kindsRoundTripAndStayApart()
    {
        {
            SettingsPreferenceStore store(path());
            store.setBool(QStringLiteral("b"), false);
            store.setInt(QStringLiteral("i"), -9000000000LL);
            store.setDouble(QStringLiteral("d"), 0.1);
            store.setString(QStringLiteral("s"), QStringLiteral("true"));
            store.setStringList(QStringLiteral("l"), {QStringLiteral("a,b"), QString()});
            store.setBytes(QStringLiteral("y"), QByteArray("\x00\xff=", 3));
            store.setString(QStringLiteral("filter_a/b"), QStringLiteral("slash"));
        }
        SettingsPreferenceStore store(path());  // the next launch
        QCOMPARE(store.getBool(QStringLiteral("b")), std::optional<bool>(false));
        QCOMPARE(store.getInt(QStringLiteral("i")), std::optional<qint64>(-9000000000LL));
        QCOMPARE(store.getDouble(QStringLiteral("d")), std::optional<double>(0.1));
        QCOMPARE(store.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(store.getStringList(QStringLiteral("l")), std::optional<QStringList>({QStringLiteral("a,b"), QString()}));
        QCOMPARE(store.getBytes(QStringLiteral("y")), std::optional<QByteArray>(QByteArray("\x00\xff=", 3)));
        QCOMPARE(store.getString(QStringLiteral("filter_a/b")), std::optional<QString>(QStringLiteral("slash")));
        // Another kind gives nothing: the text "true" is no boolean.
        QCOMPARE(store.getBool(QStringLiteral("s")), std::nullopt);
        QCOMPARE(store.getString(QStringLiteral("i")), std::nullopt);
        QCOMPARE(store.getBytes(QStringLiteral("s")), std::nullopt);
        store.remove(QStringLiteral("b"));
        QVERIFY(!store.contains(QStringLiteral("b")));
        QCOMPARE(store.getBool(QStringLiteral("b")), std::nullopt);
    }

    // The file as users have it: the application's values with their kinds, the host's tray
    // preference and window geometry as plain top-level values.
    void fileOfEarlierVersionsIsRead()
    {
        const QByteArray geometry = QByteArray::fromHex("01d9d0cb00030000000000280000");
        {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[__kind]\n"
                       "auto_refresh_enabled=bool\n"
                       "auto_refresh_time=string\n"
                       "auto_refresh_worker_count=int\n"
                       "worker_panel_width=double\n"
                       "pinned_a1=stringlist\n"
                       "\n"
                       "[values]\n"
                       "auto_refresh_enabled=false\n"
                       "auto_refresh_time=07:05\n"
                       "auto_refresh_worker_count=3\n"
                       "worker_panel_width=260.5\n"
                       "pinned_a1=fox, tally\n");
        }
        {
            // The host wrote its two values with plain QSettings calls.
            QSettings host(path(), QSettings::IniFormat);
            host.setValue(QStringLiteral("tlx_status_item_visible"), false);
            host.setValue(QStringLiteral("TallyfoxMainWindow"), geometry);
        }
        SettingsPreferenceStore store(path());
        QCOMPARE(store.getBool(prefkeys::statusItemVisible), std::optional<bool>(false));
        QCOMPARE(store.getBytes(prefkeys::mainWindowGeometry), std::optional<QByteArray>(geometry));
        QCOMPARE(store.getBool(prefkeys::autoRefreshEnabled), std::optional<bool>(false));
        QCOMPARE(store.getString(prefkeys::autoRefreshTime), std::optional<QString>(QStringLiteral("07:05")));
        QCOMPARE(store.getInt(prefkeys::workerCount), std::optional<qint64>(3));
        QCOMPARE(store.getDouble(prefkeys::workerPanelWidth), std::optional<double>(260.5));
        QCOMPARE(store.getStringList(prefkeys::pinned(QStringLiteral("a1"))),
                 std::optional<QStringList>({QStringLiteral("fox"), QStringLiteral("tally")}));
        QVERIFY(store.contains(prefkeys::statusItemVisible));

        // Written again, a host value takes the kinded form and the old copy goes.
        store.setBool(prefkeys::statusItemVisible, true);
        store.setBytes(prefkeys::mainWindowGeometry, "new");
        SettingsPreferenceStore reread(path());
        QCOMPARE(reread.getBool(prefkeys::statusItemVisible), std::optional<bool>(true));
        QCOMPARE(reread.getBytes(prefkeys::mainWindowGeometry), std::optional<QByteArray>("new"));
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text.count("tlx_status_item_visible="), 2);  // its kind and its value, nothing at the top
        QVERIFY(!text.contains("[General]"));
    }

    // Top-level values other than the host's two kinds were never written; they read as nothing.
    void foreignTopLevelValuesReadAsMissing_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("a number") << QByteArray("tlx_status_item_visible=0");
        QTest::newRow("other text") << QByteArray("tlx_status_item_visible=no");
        QTest::newRow("empty") << QByteArray("tlx_status_item_visible=");
    }
    void foreignTopLevelValuesReadAsMissing()
    {
        QFETCH(QByteArray, line);
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + line + "\n");
        file.close();
        SettingsPreferenceStore store(path());
        QCOMPARE(store.getBool(prefkeys::statusItemVisible), std::nullopt);
        QCOMPARE(store.getString(prefkeys::statusItemVisible), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
