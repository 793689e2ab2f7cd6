// The plain-text report of a stored version against golden files, and the proposed file name.
#include "routes/application_detail/version_text_export.h"

#include <QFile>
#include <QTest>

namespace {

// The cases vary only the app's name; the id, bundle id and default iOS platform stay fixed, so
// differences between reports come from the version passed beside it.
Application app(QString name, StorePlatform platform = StorePlatform::ios)
{
    Application::Fields f;
    f.id = QStringLiteral("a1");
    f.appId = QStringLiteral("1234567890");
    f.appName = name;
    f.bundleId = QStringLiteral("com.example.app");
    f.platform = platform;
    return Application(f);
}

// Builds the full version behind the "rich" golden file. Its regions differ on purpose: "us" is
// filled, "de" mixes empty texts with real numbers, and "fr" has ASO fields but no store metadata.
AppVersion rich()
{
    AppVersion::Fields f;
    f.id = QStringLiteral("v1");
    f.versionString = QStringLiteral("2.1");
    // The file name cases take their 2025-03-05 from this value. The release date below is another
    // day, so using the wrong one would show.
    f.createdAt = *Timestamp::fromParts(2025, 3, 5, 14, 7);
    f.appDeveloper = QStringLiteral("Example Ltd");
    f.appPrimaryGenre = QStringLiteral("Photo & Video");
    f.releasedAt = Timestamp::fromParts(2025, 3, 1);
    f.notes = QStringLiteral("Spring release");
    // The doubled backslash leaves an escape for the JSON parser, so the parsed description holds
    // a real line break.
    f.regionMetadata = Json::parse("{\n"
        "      \"us\": {\"appName\": \"Photo Pro\", \"appDescription\": \"Edit photos.\\nShare them.\", \"appDeveloper\": \"Example Ltd\",\n"
        "             \"appPrimaryGenre\": \"Photo & Video\", \"appGenres\": [\"Photo & Video\", \"Utilities\"], \"appContentRating\": \"4+\",\n"
        "             \"appRating\": 4.5, \"appRatingCount\": 1200, \"appPrice\": 0.0, \"appStoreUrl\": \"https://example.com/app\",\n"
        "             \"appCurrentVersionReleaseDate\": \"2025-03-01\"},\n"
        "      \"de\": {\"appName\": \"\", \"appStoreUrl\": \"\", \"appRating\": 5.0, \"appPrice\": 2.99}\n"
        "    }");
    f.regionAsoFields = Json::parse("{\n"
        "      \"us\": {\"asoSubtitle\": \"Edit like a pro\", \"asoKeywords\": \"photo,editor\", \"asoPromotionalText\": \"Now with layers\\nand masks\"},\n"
        "      \"de\": {\"asoSubtitle\": \"\", \"asoKeywords\": \"\"},\n"
        "      \"fr\": {\"asoSubtitle\": \"Retouche\"}\n"
        "    }");
    return AppVersion(f);
}

// Builds the sparse counterpart: one region with only a name and an empty ASO object. Its creation
// time is the last minute of 2024, so even a small forward time shift would change day, month and
// year.
AppVersion minimal()
{
    AppVersion::Fields f;
    f.id = QStringLiteral("v2");
    f.versionString = QStringLiteral("1.0");
    f.createdAt = *Timestamp::fromParts(2024, 12, 31, 23, 59);
    f.notes = QString();
    f.regionMetadata = Json::parse("{\"gb\": {\"appName\": \"Solo\"}}");
    f.regionAsoFields = Json::parse("{\"gb\": {}}");
    return AppVersion(f);
}

// An unreadable file gives a marker text instead of an empty string, so the comparison in
// reports() fails with the file's name in its message.
QString golden(const QString &name)
{
    QFile f(QStringLiteral(TALLYFOX_SOURCE_DIR "/tests/ui/application_detail/data/") + name);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing golden file %1>").arg(name);
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Lets QVariant carry an AppVersion through the data table; it has to stand at global scope,
// before the column is added.
Q_DECLARE_METATYPE(AppVersion)

class TestVersionTextExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Changing the variable alone is not enough: tzset() makes the C library read it again.
        // This runs before the data functions build their versions.
        qputenv("TZ", "UTC");
        tzset();
    }

    void reports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<AppVersion>("version");
        QTest::newRow("rich") << "version_report_rich.txt" << rich();
        QTest::newRow("minimal") << "version_report_minimal.txt" << minimal();
    }
    void reports()
    {
        QFETCH(QString, name);
        QFETCH(AppVersion, version);
        const QString report = VersionTextExport::buildReport(app(QStringLiteral("Café Photo")), version);
        QCOMPARE(report, golden(name));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("versionString");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name with colon and bang") << "My App: Pro!" << "2.1" << "My App Pro_v2.1_2025-03-05.txt";
        QTest::newRow("non-ascii dropped") << "Café" << "1.0" << "Caf_v1.0_2025-03-05.txt";
        // Dropping the slashes leaves "....etcx", and the run of dots shrinks to one, which gives
        // ".etcx".
        QTest::newRow("separators in version") << "App" << "../../etc/x" << "App_v.etcx_2025-03-05.txt";
        QTest::newRow("backslash and dots") << "App" << "1..2\\3" << "App_v1.23_2025-03-05.txt";
        QTest::newRow("bidi and invisibles in version") << "Evil" << "1.0\u202Etxt.exe\u2066\u200B\n"
                                                        << "Evil_v1.0txt.exe_2025-03-05.txt";
        // The ending "_v1.0_2025-03-05.txt" takes 20 bytes, so 235 of the 300 letters fit into
        // 255. The app name is cut, while version, date and extension stay whole.
        QTest::newRow("long name cut to 255 bytes") << QString(300, 'a') << "1.0"
                                                    << QString(235, 'a') + "_v1.0_2025-03-05.txt";
    }
    void fileNames()
    {
        QFETCH(QString, appName);
        QFETCH(QString, versionString);
        QFETCH(QString, expected);
        AppVersion::Fields f = rich().fields();
        f.versionString = versionString;
        const QString name = VersionTextExport::suggestedFileName(app(appName), AppVersion(f));
        QCOMPARE(name, expected);
        QVERIFY(!name.contains(u'/'));
        QVERIFY(!name.contains(QStringLiteral("..")));
    }

    void plainValues()
    {
        // A floating-point value keeps its decimal part even when it is zero, while the integer
        // 1200 gets none.
        QCOMPARE(VersionTextExport::plainValue(Json(0.0)), QStringLiteral("0.0"));
        QCOMPARE(VersionTextExport::plainValue(Json(4.5)), QStringLiteral("4.5"));
        QCOMPARE(VersionTextExport::plainValue(Json(0.1)), QStringLiteral("0.1"));
        QCOMPARE(VersionTextExport::plainValue(Json(1200)), QStringLiteral("1200"));
    }
};

// Nothing here draws, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestVersionTextExport)
#include "tst_version_text_export.moc"
