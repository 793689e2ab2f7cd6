// The CSV reader: records and fields of every line-end style, quoting, numbers as values.
#include "services/export/csv_reader.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<QStringList>)

class TestCsvReader : public QObject {
    Q_OBJECT

private slots:
    void readsRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");
        using R = QList<QStringList>;
        QTest::newRow("crlf") << QStringLiteral("a,b\r\nc,d\r\n") << R{{"a", "b"}, {"c", "d"}};
        QTest::newRow("lf") << QStringLiteral("a,b\nc,d\n") << R{{"a", "b"}, {"c", "d"}};
        QTest::newRow("cr") << QStringLiteral("a,b\rc,d") << R{{"a", "b"}, {"c", "d"}};
        QTest::newRow("mixed") << QStringLiteral("h\r\nx\ny\rz") << R{{"h"}, {"x"}, {"y"}, {"z"}};
        QTest::newRow("no final line end") << QStringLiteral("a\nb") << R{{"a"}, {"b"}};
        QTest::newRow("empty line") << QStringLiteral("a\n\nb\n") << R{{"a"}, {""}, {"b"}};
        QTest::newRow("empty text") << QString() << R{};
        QTest::newRow("quoted comma and line ends")
            << QStringLiteral("\"a,b\",\"c\nd\"\r\n\"e\r\nf\",g") << R{{"a,b", "c\nd"}, {"e\r\nf", "g"}};
        QTest::newRow("doubled quote") << QStringLiteral("\"say \"\"hi\"\"\",x") << R{{"say \"hi\"", "x"}};
        QTest::newRow("empty fields") << QStringLiteral(",,\n") << R{{"", "", ""}};
        QTest::newRow("trailing comma") << QStringLiteral("a,") << R{{"a", ""}};
    }

    void readsRecords()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        QCOMPARE(CsvReader::read(text), records);
    }

    void numbersAsValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("leading zeros") << QStringLiteral("007") << QStringLiteral("7");
        QTest::newRow("quoted stays") << QStringLiteral("\"007\"") << QStringLiteral("007");
        QTest::newRow("real") << QStringLiteral("1.50") << QStringLiteral("1.5");
        QTest::newRow("whole real") << QStringLiteral("2.0") << QStringLiteral("2.0");
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("-3");
        QTest::newRow("word") << QStringLiteral("photo 2") << QStringLiteral("photo 2");
    }

    void numbersAsValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        CsvReader::Options options;
        options.numbersAsValues = true;
        const QList<QStringList> records = CsvReader::read(text, options);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0][0], first);
        QCOMPARE(CsvReader::read(text).at(0).at(0), text.startsWith(u'"') ? first : text);
    }
};

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csv_reader.moc"
