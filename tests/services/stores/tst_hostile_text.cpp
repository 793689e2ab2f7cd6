// Outside texts of about 1 MB built so that a scan that looks again from every candidate position
// would take minutes: each is read (or refused) with the result a well-formed reading gives.
// How long they take is measured by bench/bench_hostile_text.
#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "services/crash/local_crashlytics_backend.h"
#include "services/engine/engine_reports.h"
#include "services/engine/keyword_candidates.h"

#include <QTest>

namespace {

// Counted in UTF-16 units, not bytes: 1,048,576 QChars take about 2 MB in memory.
constexpr qsizetype kSize = 1024 * 1024;

// Appends whole pieces until the size is reached, so a piece is not cut and the text may run over
// by up to one character less than a piece: six-character "eyJab-" goes in 174,763 times and gives
// 1,048,578 characters. The piece must not be empty, or the loop would not end.
QString repeated(const QString &piece, qsizetype size = kSize)
{
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size) {
        text += piece;
    }
    return text;
}

// Entries go in unescaped, so a row can put broken markup inside an array that is itself properly
// closed.
QString hintsAnswer(const QString &entries)
{
    return QStringLiteral("<plist><dict><key>hints</key><array>") + entries + QStringLiteral("</array></dict></plist>");
}

// The hints, one a line, or "refused: " and the reason.
QString hintsOf(const QString &text)
{
    // Only a format refusal becomes text. Another exception goes through and fails the row. An
    // answer without hints gives an empty string.
    try {
        return AppStoreSuggestService::parseHints(text).join(QLatin1Char('\n'));
    } catch (const StoreFormatError &error) {
        return QStringLiteral("refused: ") + QString::fromUtf8(error.what());
    }
}

} // namespace

class TestHostileText : public QObject {
    Q_OBJECT

private slots:
    // The first column picks the function under test, and the lambdas below fill it in, so that a
    // row gives just its name, text and expected result.
    void longTextsAreReadInOnePass_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto hints = [](const char *name, const QString &text, const QString &expected) {
            QTest::newRow(name) << QStringLiteral("hints") << text << expected;
        };
        const auto description = [](const char *name, const QString &text, const QString &expected) {
            QTest::newRow(name) << QStringLiteral("description") << text << expected;
        };
        hints("string elements never closed", hintsAnswer(repeated(QStringLiteral("<dict><key>term</key><string>x"))),
              QString());
        // The broken tail must not cost the hint already read before it.
        hints("one hint, then string elements never closed",
              hintsAnswer(QStringLiteral("<dict><key>term</key><string>first</string></dict>")
                          + repeated(QStringLiteral("<dict><key> term </key>\n<string>x"))),
              QStringLiteral("first"));
        // Neither key leads to a hint: the first is followed by another key, the second by the
        // broken "<strin ".
        hints("term keys without strings, strings without keys",
              hintsAnswer(repeated(QStringLiteral("<key> term \n</key> <key>term</key><strin <string>a</string>"))),
              QString());
        QString closed;
        QStringList closedHints;
        // The thousand hints a0 to a999 must come back complete and in order. The megabyte of url
        // entries after them adds nothing.
        for (int i = 0; i < 1000; ++i) {
            closed += QStringLiteral("<dict><key>term</key><string>a%1</string></dict>").arg(i);
            closedHints << QStringLiteral("a%1").arg(i);
        }
        hints("every hint closed", hintsAnswer(closed + repeated(QStringLiteral("<key>url</key><string>https://x</string>"))),
              closedHints.join(QLatin1Char('\n')));
        // Built without hintsAnswer, which would close the array. The "<array >" with a space also
        // has to count as an opening.
        hints("arrays opened and never closed",
              QStringLiteral("<plist><dict><key>hints</key><array>") + repeated(QStringLiteral("<array ><key>term</key>")),
              QStringLiteral("refused: hints array is not closed"));
        // Without a semicolon these are no character references, so the text comes back unchanged
        // as a single hint.
        hints("references never ended",
              hintsAnswer(QStringLiteral("<key>term</key><string>") + repeated(QStringLiteral("&#12&#x1f&")) + QStringLiteral("</string>")),
              repeated(QStringLiteral("&#12&#x1f&")));
        description("a \"<\" never followed by \">\"", repeated(QStringLiteral("a <b")), repeated(QStringLiteral("a <b")));
        // The only ">" stands at the very end, so everything from the first "<" up to it is one
        // tag and goes.
        description("one tag around a megabyte of \"<\"", QStringLiteral("x") + repeated(QStringLiteral("<b")) + QStringLiteral(">y"),
                    QStringLiteral("xy"));
        description("break tags and references never ended", repeated(QStringLiteral("<br  \t&#12&#x&#xab<BR /")),
                    repeated(QStringLiteral("<br  \t&#12&#x&#xab<BR /")));
        const auto candidates = [](const char *name, const QString &text, const QStringList &expected) {
            QTest::newRow(name) << QStringLiteral("candidates") << text << expected.join(QLatin1Char('\n'));
        };
        candidates("a would-be domain word that never names one",
                   repeated(QStringLiteral("a-b-c-d.e-f-")) + QStringLiteral(".comx"), {"comx"});
        // The domain word drops out whole and its neighbours become adjacent, hence "editor rest"
        // and "photo editor rest". Order counts, as the lists are compared joined.
        candidates("a megabyte domain word between words",
                   QStringLiteral("photo editor ") + repeated(QStringLiteral("a-b.c-")) + QStringLiteral("x.com rest words here"),
                   {"editor", "editor rest", "editor rest words", "photo", "photo editor", "photo editor rest", "rest",
                    "rest words", "words"});
        const auto redaction = [](const char *name, const QString &text, const QString &expected) {
            QTest::newRow(name) << QStringLiteral("redaction") << text << expected;
        };
        redaction("token starts that never finish a token", repeated(QStringLiteral("eyJ-")) + QStringLiteral(".x"),
                  repeated(QStringLiteral("eyJ-")) + QStringLiteral(".x"));
        // The marker must replace the text from the first "eyJ". Starting at the later "eyJhbGci"
        // would leave the megabyte before it in place.
        redaction("one megabyte token", repeated(QStringLiteral("eyJab-")) + QStringLiteral("eyJhbGci.eyJzdWIi.sig"),
                  QStringLiteral("[redacted]"));
    }

    void longTextsAreReadInOnePass()
    {
        QFETCH(QString, reader);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString actual;
        if (reader == QLatin1String("hints")) {
            actual = hintsOf(text);
        } else if (reader == QLatin1String("description")) {
            actual = PlayStoreService::htmlToText(text);
        } else if (reader == QLatin1String("candidates")) {
            // Joined by line breaks, as in the expected column. A reader name that matches no
            // branch ends up in redactSecrets below.
            actual = KeywordCandidates::candidatesFromText(text, QString()).join(QLatin1Char('\n'));
        } else {
            actual = redactSecrets(text);
        }
        // Sizes first, for a short and telling message. The contents go through QVERIFY, which
        // does not print two megabyte strings on a mismatch.
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }
};

QTEST_GUILESS_MAIN(TestHostileText)
#include "tst_hostile_text.moc"
