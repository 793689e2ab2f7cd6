#include "utils/uuid_v7.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUuid>

class TestUuidV7 : public QObject {
    Q_OBJECT

private:
    static std::int64_t millisOf(const QString &id)
    {
        const QString hex = id.left(8) + id.mid(9, 4);
        bool ok = false;
        const qint64 ms = hex.toLongLong(&ok, 16);
        return ok ? ms : -1;
    }

private slots:
    void layout_data()
    {
        QTest::addColumn<qint64>("millis");
        QTest::newRow("epoch") << qint64(0);
        QTest::newRow("2026") << qint64(1767225600123);
    }
    void layout()
    {
        QFETCH(qint64, millis);
        const QString id = newUuidV7At(millis);
        static const QRegularExpression shape(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(millisOf(id), millis);
        const QUuid parsed(id);
        QVERIFY(!parsed.isNull());
        QCOMPARE(parsed.toString(QUuid::WithoutBraces), id);
        // Qt 6.4 knows no version 7: read the nibble and the variant bits from the bytes.
        const QByteArray raw = parsed.toRfc4122();
        QCOMPARE(int(quint8(raw[6]) >> 4), 7);
        QCOMPARE(int(quint8(raw[8]) >> 6), 2);
    }

    void orderedWithinOneMillisecondAndAcrossMilliseconds()
    {
        QStringList ids;
        // The ordering state is process-wide: every case uses later times than the one before.
        const qint64 base = 1800000000000;
        for (int ms = 0; ms < 3; ++ms) {
            for (int i = 0; i < 3000; ++i) { // more than the 12-bit counter holds
                ids << newUuidV7At(base + 10 * ms);
            }
        }
        for (int i = 1; i < ids.size(); ++i) {
            QVERIFY2(ids[i - 1] < ids[i], qPrintable(ids[i - 1] + QStringLiteral(" !< ") + ids[i]));
        }
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
        // The counter overflow borrows later milliseconds but never jumps far.
        QVERIFY(millisOf(ids.last()) - (base + 20) < 5);
    }

    void clockStepBackStaysOrdered()
    {
        const QString later = newUuidV7At(1850000000000);
        const QString earlierClock = newUuidV7At(1700000000000);
        QVERIFY(later < earlierClock);
        QCOMPARE(millisOf(earlierClock), qint64(1850000000000));
    }

    void randomPartDiffers()
    {
        // Two ids of different processes' kind (same time, fresh state) still differ in the tail.
        const QString a = newUuidV7At(1900000000000);
        const QString b = newUuidV7At(1900000000001);
        QVERIFY(a.right(12) != b.right(12));
    }

    void largestTime()
    {
        const QString id = newUuidV7At(0xFFFFFFFFFFFF);
        QVERIFY(id.startsWith(QStringLiteral("ffffffff-ffff-7")));
        QCOMPARE(millisOf(id), qint64(0xFFFFFFFFFFFF));
    }
};

QTEST_GUILESS_MAIN(TestUuidV7)
#include "tst_uuid_v7.moc"
