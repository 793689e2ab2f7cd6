#include "data/aso_field_spec.h"
#include "data/store_platform.h"
#include "system/language/app_localizations.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// Every key the code asks the translation tables for has an English text, so no screen shows a
// raw key. Keys are collected from the sources (every literal handed to a lookup) and from the
// records that carry keys as data.
class TestTranslationKeys : public QObject {
    Q_OBJECT

    QHash<QString, QString> m_usedAt; // key -> first file that asks for it

    static bool hasEnglish(const QString &key)
    {
        return AppLocalizations::translateCurrent(key).has_value();
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        // translate("key"), translate(QStringLiteral("key")), translateCurrent(...), and the
        // services' text("key", fallback) helpers. A literal followed by "+" is a prefix the
        // code completes; those are checked from their records below.
        static const QRegularExpression lookup(QStringLiteral(
            R"re(\b(?:translate|translateCurrent|tr|text)\(\s*(?:QStringLiteral\(|QLatin1String\(|u)?"([A-Za-z0-9_.]+)"(?!\s*\)?\s*\+))re"));
        static const QRegularExpression counted(QStringLiteral(R"re(\badd\(\s*\w+\s*,\s*"([a-z0-9_]+)")re"));
        QDirIterator it(QStringLiteral(TALLYFOX_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(file.readAll());
            for (const auto *pattern : {&lookup, &counted}) {
                for (auto match = pattern->globalMatch(source); match.hasNext();) {
                    const QString key = match.next().captured(1);
                    if (!m_usedAt.contains(key))
                        m_usedAt.insert(key, QDir(QStringLiteral(TALLYFOX_SOURCE_DIR)).relativeFilePath(path));
                }
            }
        }
        QVERIFY2(m_usedAt.size() > 20, "the scan found almost no lookups: has the lookup's name changed?");
    }

    void everyLiteralKeyHasEnglish()
    {
        QStringList missing;
        for (auto it = m_usedAt.cbegin(); it != m_usedAt.cend(); ++it) {
            if (!hasEnglish(it.key()))
                missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no English text for: ") + missing.join(", ")));
    }

    // Keys the code builds or carries as data.
    void builtKeysHaveEnglish()
    {
        QStringList keys{QStringLiteral("team_role_owner"), QStringLiteral("team_role_member"),
                         QStringLiteral("team_role_viewer")};
        for (StorePlatform platform : {StorePlatform::ios, StorePlatform::android}) {
            for (const AsoFieldSpec &textField : AsoFieldSpec::forPlatform(platform))
                keys << textField.labelKey << textField.hintKey;
        }
        QStringList missing;
        for (const QString &key : keys) {
            if (!hasEnglish(key))
                missing << key;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no English text for: ") + missing.join(", ")));
    }
};

QTEST_MAIN(TestTranslationKeys)
#include "tst_translation_keys.moc"
