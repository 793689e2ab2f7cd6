// The preference file: every kind read back as written, and a file written by the earlier
// versions (the application's kinded values beside the host's plain top-level ones) still read.
#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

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

    // The settings are the user's alone whatever the umask: the file (also one an earlier version
    // left open to others) gets 0600, a folder made for it 0700; an existing folder named by the
    // caller keeps its mode.
    void settingsFileIsTheUsersOwn_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("fileLeftOpen");
        QTest::newRow("new folder, umask 022") << 022 << false << false;
        QTest::newRow("new folder, umask 000") << 000 << false << false;
        QTest::newRow("existing folder and open file") << 022 << true << true;
    }
    void settingsFileIsTheUsersOwn()
    {
        QFETCH(int, umask);
        QFETCH(bool, folderExists);
        QFETCH(bool, fileLeftOpen);
        const QString folder = dir.filePath(QStringLiteral("Morvale-%1").arg(QTest::currentDataTag()));
        const QString file = folder + QStringLiteral("/Tallyfox.ini");
        if (folderExists) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        }
        if (fileLeftOpen) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("[values]\nkept=x\n");
            old.close();
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        }
        const mode_t before = ::umask(mode_t(umask));
        {
            SettingsPreferenceStore store(file);
            store.setString(QStringLiteral("s"), QStringLiteral("private"));
        }
        ::umask(before);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(folder), folderExists ? 0755 : 0700);
        QCOMPARE(SettingsPreferenceStore(file).getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("private")));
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
