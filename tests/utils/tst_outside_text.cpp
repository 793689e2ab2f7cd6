// Outside text on its way into log lines, tooltips and stored keywords.
#include "utils/outside_text.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextDocument>

class TestOutsideText : public QObject {
    Q_OBJECT
private slots:
    void logLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("line breaks") << QStringLiteral("line\nbreak\r\nCR") << QStringLiteral("line\\nbreak\\r\\nCR");
        QTest::newRow("terminal escapes") << QStringLiteral("\x1b[31mANSI\abell") << QStringLiteral("\\u{1B}[31mANSI\\u{7}bell");
        QTest::newRow("bidi, separators, nul") << QString::fromUtf16(u"a\u202Eb\u2028c\u0000d", 7)
                                               << QStringLiteral("a\\u{202E}b\\u{2028}c\\u{0}d");
        QTest::newRow("backslash kept apart from escapes") << QStringLiteral("a\\nb") << QStringLiteral("a\\\\nb");
        QTest::newRow("joiners and other scripts kept") << QString::fromUtf16(u"می\u200Cخواهم 👩\u200D💻")
                                                        << QString::fromUtf16(u"می\u200Cخواهم 👩\u200D💻");
        QTest::newRow("long text cut") << QString(400, u'x') << QString(300, u'x') + QChar(0x2026);
    }
    void logLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(outside_text::forLog(text), logged);
    }

    void invisiblesRemoved()
    {
        QCOMPARE(outside_text::withoutInvisibles(QString::fromUtf16(u"foo\u0000bar\u0007 abc\u202Etxt\uFEFF\u200B\u2066x", 20)),
                 QStringLiteral("foobar abctxtx"));
        // A surrogate pair is never split.
        QCOMPARE(outside_text::bounded(QString::fromUtf16(u"ab😀"), 3), QStringLiteral("ab"));
    }

    // Tooltips show outside text character for character, never as markup.
    void toolTips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("tags") << QStringLiteral("<b>Bold</b><img src=\"file:///etc/hostname\">");
        QTest::newRow("image first") << QStringLiteral("<img src=\"file:///etc/hostname\">Notes");
        QTest::newRow("tag inside") << QStringLiteral("Notes <b>Pro</b> & more");
        QTest::newRow("plain") << QStringLiteral("Photo Editor");
    }
    void toolTips()
    {
        QFETCH(QString, text);
        const QString tip = outside_text::forToolTip(text);
        if (!Qt::mightBeRichText(tip)) {
            QCOMPARE(tip, text);
            return;
        }
        QTextDocument document;
        document.setHtml(tip);
        QCOMPARE(document.toPlainText(), text);
        QVERIFY(!tip.contains(QStringLiteral("<img")));
    }
};

QTEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
