// The CSV reader: records and fields of every line-end style, quoting, numbers as values; the
// same reading streamed in pieces, with fields skipped, cut or the reading ended by its sink.
#include "services/export/csv_reader.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// Collects the records a stream hands over.
struct Collect : CsvReader::Sink {
    QList<QStringList> records;
    QStringList record;
    bool field(qsizetype, qsizetype, QString text, bool) override
    {
        record.append(std::move(text));
        return true;
    }
    bool recordEnd(qsizetype, qsizetype) override
    {
        records.append(std::move(record));
        record = QStringList();
        return true;
    }
};

} // namespace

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

    // The same records whatever pieces the text comes in: split at every place (inside a quoted
    // field, between a quote and its double, between CR and LF), and one character at a time.
    void readsAlikeInPieces_data() { readsRecords_data(); }
    void readsAlikeInPieces()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        const QStringView whole(text);
        for (qsizetype at = 0; at <= whole.size(); ++at) {
            Collect sink;
            CsvReader::Stream stream(sink);
            stream.feed(whole.first(at));
            stream.feed(whole.sliced(at));
            QVERIFY(stream.finish());
            QCOMPARE(sink.records, records);
        }
        Collect sink;
        CsvReader::Stream stream(sink);
        for (qsizetype i = 0; i < whole.size(); ++i) stream.feed(whole.sliced(i, 1));
        stream.finish();
        QCOMPARE(sink.records, records);
    }

    // Only the wanted fields are built, a field over the limit comes cut, and the reading ends
    // where the sink says so.
    void streamSkipsCutsAndStops()
    {
        struct Second : CsvReader::Sink {
            QStringList seen;
            bool wants(qsizetype, qsizetype column) override { return column == 1; }
            bool field(qsizetype record, qsizetype, QString text, bool cut) override
            {
                seen << QString::number(record) + (cut ? "~" : ":") + text;
                return record < 2;
            }
        } sink;
        CsvReader::Options options;
        options.maxFieldChars = 3;
        CsvReader::Stream stream(sink, options);
        QVERIFY(stream.feed(u"a,bbbbbb\nlong first cell,\"d\"\"d\"\r\ne,ab"));
        QVERIFY(!stream.feed(u"c\nf,g\n"));
        QVERIFY(stream.stopped());
        QVERIFY(!stream.finish());
        QCOMPARE(sink.seen, (QStringList{"0~bbb", "1:d\"d", "2:abc"}));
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
