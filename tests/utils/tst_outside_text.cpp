// Outside text on its way into log lines, labels, tooltips and stored keywords.
#include "utils/outside_text.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>

// Log text keeps unwanted characters visible as escapes, while the display form drops them. The
// tooltip test takes its expected text from forDisplay, so a change to that function shifts what
// both tests compare.
class TestOutsideText : public QObject {
    Q_OBJECT
private slots:
    void logLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("line breaks") << QStringLiteral("line\nbreak\r\nCR") << QStringLiteral("line\\nbreak\\r\\nCR");
        // The compiler reads \a as the bell character, so "bell" stays as plain letters after it.
        // Only the control characters are escaped; the "[31m" behind the escape character is
        // ordinary text.
        QTest::newRow("terminal escapes") << QStringLiteral("\x1b[31mANSI\abell") << QStringLiteral("\\u{1B}[31mANSI\\u{7}bell");
        // The length 7 is given because fromUtf16 would otherwise stop at the nul. It must be
        // counted again when the literal changes.
        QTest::newRow("bidi, separators, nul") << QString::fromUtf16(u"a\u202Eb\u2028c\u0000d", 7)
                                               << QStringLiteral("a\\u{202E}b\\u{2028}c\\u{0}d");
        // Doubling the backslash keeps a typed backslash and n apart from a real line feed, which
        // is logged with a single one.
        QTest::newRow("backslash kept apart from escapes") << QStringLiteral("a\\nb") << QStringLiteral("a\\\\nb");
        QTest::newRow("joiners and other scripts kept") << QString::fromUtf16(u"می\u200Cخواهم 👩\u200D💻")
                                                        << QString::fromUtf16(u"می\u200Cخواهم 👩\u200D💻");
        // The ellipsis comes on top of the limit: 400 characters become 300 and the mark, 301 in
        // all.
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

    // Labels, menus and painted rows draw outside text without what would reorder it or them.
    void displayForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("override") << QString::fromUtf16(u"Evil\u202Egnp.exe\u202C") << QStringLiteral("Evilgnp.exe");
        QTest::newRow("embeddings and isolates") << QString::fromUtf16(u"\u202Aa\u202Bb\u202Dc\u2066d\u2067e\u2068f\u2069")
                                                 << QStringLiteral("abcdef");
        // Controls vanish without an escape here, unlike in the log. The carriage return goes too,
        // while the next row keeps tab and line feed.
        QTest::newRow("controls") << QString::fromUtf16(u"a\u0000b\u001B[31mc\u0007\u007F\u0085d\re", 15)
                                  << QStringLiteral("ab[31mcde");
        QTest::newRow("tab, line feed, marks and joiners kept")
            << QString::fromUtf16(u"a\tb\nc\u200Ed\u200Fe\u061Cf \u0645\u06CC\u200C\u062E 👩\u200D💻")
            << QString::fromUtf16(u"a\tb\nc\u200Ed\u200Fe\u061Cf \u0645\u06CC\u200C\u062E 👩\u200D💻");
    }
    void displayForm()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(outside_text::forDisplay(text), shown);
    }

    // Tooltips show outside text character for character (in its display form), never as markup;
    // a long one wraps, also inside a long word.
    void toolTips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("tags") << QStringLiteral("<b>Bold</b><img src=\"file:///etc/hostname\">") << false;
        QTest::newRow("image first") << QStringLiteral("<img src=\"file:///etc/hostname\">Notes") << false;
        QTest::newRow("tag inside") << QStringLiteral("Notes <b>Pro</b> & more") << false;
        QTest::newRow("plain") << QStringLiteral("Photo Editor") << false;
        QTest::newRow("override") << QString::fromUtf16(u"Evil\u202Egnp.exe\u202C") << false;
        QTest::newRow("long words") << QStringLiteral("A long name ").repeated(30) << true;
        QTest::newRow("one long word") << QString(3000, u'x') << true;
    }
    void toolTips()
    {
        QFETCH(QString, text);
        QFETCH(bool, wraps);
        const QString tip = outside_text::forToolTip(text);
        const QString shown = outside_text::forDisplay(text);
        // Qt labels with automatic format use this same test to choose between plain text and
        // markup. A tip that fails it is drawn as it stands, so it must equal the display form
        // with nothing escaped.
        if (!Qt::mightBeRichText(tip)) {
            QCOMPARE(tip, shown);
            QVERIFY(!wraps);
            return;
        }
        QTextDocument document;
        QTextOption wrapping;  // as a tooltip's label wraps: at word boundaries only
        wrapping.setWrapMode(QTextOption::WordWrap);
        document.setDefaultTextOption(wrapping);
        document.setHtml(tip);
        // Zero-width spaces are taken out before comparing, so a tip may use them as break points
        // inside long words.
        QCOMPARE(document.toPlainText().remove(QChar(0x200B)), shown);
        // Escaped text holds "&lt;img" and passes; a real tag would make the document look for the
        // image.
        QVERIFY(!tip.contains(QStringLiteral("<img")));
        if (wraps) {
            // Laid out at a tooltip's width, the text takes many lines, none of them wider.
            document.setTextWidth(400);
            // With wrapping at word boundaries only, 3000 letters without a break point would stay
            // on one line far wider than 400.
            QVERIFY(document.idealWidth() <= 400);
            QVERIFY(document.size().height() > 5 * QFontMetrics(document.defaultFont()).height());
        }
    }
};

// Fonts and document layout need a QGuiApplication, so the guiless main would not do.
QTEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
