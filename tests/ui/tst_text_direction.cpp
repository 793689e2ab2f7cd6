// The direction a painted text is laid out in, whatever the layout's: right to left only with a
// right-to-left character in it. A card's title in a right-to-left window reads as in a
// left-to-right one.

#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/shared/text_direction.h"

#include <QApplication>
#include <QImage>
#include <QScopeGuard>
#include <QVBoxLayout>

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

    // A range label keeps its order and a Latin title cut short keeps its "…" at its end: the
    // title's ink in a right-to-left window is the same picture as in a left-to-right one.
    void cardTitleReadsTheSameInBothDirections_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        QTest::newRow("rank range") << QString::fromUtf8("#1\u20135") << 200;
        QTest::newRow("open range") << QStringLiteral("100+") << 200;
        QTest::newRow("latin name cut short") << QStringLiteral("Lumina Photo Editor Pro") << 110;
    }
    void cardTitleReadsTheSameInBothDirections()
    {
        QFETCH(QString, title);
        QFETCH(int, width);
        // The title's ink, as a mask of dark-enough pixels cropped to what it covers.
        const auto titleInk = [&](Qt::LayoutDirection direction) {
            QApplication::setLayoutDirection(direction);
            const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
            QWidget window;
            auto *box = new QVBoxLayout(&window);
            box->setContentsMargins(0, 0, 0, 0);
            auto *card = new MetricCard(title, QStringLiteral("82"));
            box->addWidget(card);
            window.resize(width, card->sizeHint().height());
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                return QImage();
            const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
            const int scale = shot.width() / width;
            const int ground = qGray(shot.pixel(shot.width() / 2, 4 * scale));
            QImage mask(shot.size(), QImage::Format_Grayscale8);
            mask.fill(0);
            QRect ink;
            for (int y = 8 * scale; y < 34 * scale; ++y) // the padding and the title's line
                for (int x = 8 * scale; x < shot.width() - 8 * scale; ++x)
                    if (qAbs(qGray(shot.pixel(x, y)) - ground) > 60) {
                        mask.setPixel(x, y, 255);
                        ink |= QRect(x, y, 1, 1);
                    }
            return mask.copy(ink);
        };
        const QImage ltr = titleInk(Qt::LeftToRight);
        const QImage rtl = titleInk(Qt::RightToLeft);
        QVERIFY(!ltr.isNull());
        // The text may stand at another fraction of a pixel: the best of a few shifts counts.
        double best = 1;
        for (int dx = -3; dx <= 3; ++dx) {
            int inked = 0, apart = 0;
            for (int y = 0; y < ltr.height(); ++y)
                for (int x = 0; x < ltr.width(); ++x) {
                    const bool a = qGray(ltr.pixel(x, y)) > 0;
                    const bool b = rtl.rect().contains(x + dx, y) && qGray(rtl.pixel(x + dx, y)) > 0;
                    inked += a;
                    apart += a != b;
                }
            best = qMin(best, double(apart) / qMax(inked, 1));
        }
        QVERIFY2(best < 0.25, qPrintable(QString::number(best)));
    }
};

// Drawn four times as large, so that the glyphs, not their edges, make the pictures compared.
int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "4");
    QApplication app(argc, argv);
    TestTextDirection test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_text_direction.moc"
