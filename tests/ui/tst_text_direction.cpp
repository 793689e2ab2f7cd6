// The direction a painted text is laid out in, whatever the layout's: right to left only with a
// right-to-left character in it.

#include "resources/widgets/shared/text_direction.h"

#include <QTest>

class TestTextDirection : public QObject {
    Q_OBJECT
private slots:
    void directionOfAText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("latin with a trailing period") << "Bright Orchard Studio Ltd." << false;
        QTest::newRow("digits and a plus") << "4+" << false;
        QTest::newRow("punctuation alone") << "–" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("arabic") << QString::fromUtf8("إعادة المحاولة") << true;
        QTest::newRow("hebrew") << QString::fromUtf8("שלום") << true;
        QTest::newRow("latin then arabic") << QString::fromUtf8("Orchard مخطط") << true;
        QTest::newRow("arabic-indic digits alone") << QString::fromUtf8("١٨٬٢٣٤") << false;
    }
    void directionOfAText()
    {
        QFETCH(QString, text);
        QFETCH(bool, rtl);
        QCOMPARE(textDirectionOf(text), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
};

QTEST_MAIN(TestTextDirection)
#include "tst_text_direction.moc"
