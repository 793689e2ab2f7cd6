// CSV text as a user's file gives it: read plainly, streamed in pieces and with numbers as
// values. What the writer writes from the records read comes back as the same records (its
// formula guard taken off).

#include "fuzz_target.h"

#include "services/export/csv_reader.h"
#include "services/export/csv_writer.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QStringList> records = CsvReader::read(text);
    // Streamed in three pieces cut at places the input chooses, the text reads alike.
    {
        struct Collect : CsvReader::Sink {
            QList<QStringList> records;
            QStringList record;
            bool field(qsizetype, qsizetype, QString field, bool) override
            {
                record.append(std::move(field));
                return true;
            }
            bool recordEnd(qsizetype, qsizetype) override
            {
                records.append(std::move(record));
                record = QStringList();
                return true;
            }
        } sink;
        const QStringView whole(text);
        const qsizetype first = size > 0 ? data[0] % (whole.size() + 1) : 0;
        const qsizetype second = first + (size > 1 ? data[1] % (whole.size() - first + 1) : 0);
        CsvReader::Stream stream(sink);
        stream.feed(whole.first(first));
        stream.feed(whole.sliced(first, second - first));
        stream.feed(whole.sliced(second));
        stream.finish();
        if (sink.records != records) {
            std::abort();
        }
    }
    CsvReader::Options numbers;
    numbers.numbersAsValues = true;
    CsvReader::read(text, numbers);

    // A last record of one empty field is written as an empty last line, which reads as no record
    // at all: the one shape the written form cannot carry.
    if (!records.isEmpty() && records.last() == QStringList{QString()}) {
        return 0;
    }
    CsvWriter writer;
    for (const QStringList &record : records) {
        writer.addRecord(record);
    }
    // Fields a spreadsheet would run as formulas are written with an apostrophe in front, which
    // the reading side takes off again.
    QList<QStringList> readBack = CsvReader::read(writer.text());
    for (QStringList &record : readBack) {
        for (QString &field : record) {
            field = CsvWriter::withoutFormulaGuard(field);
        }
    }
    if (readBack != records) {
        std::abort();
    }
    return 0;
}
