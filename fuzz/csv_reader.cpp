// CSV text as a user's file gives it: read plainly and with numbers as values. What the writer
// writes from the records read comes back as the same records (its formula guard taken off).

#include "fuzz_target.h"

#include "services/export/csv_reader.h"
#include "services/export/csv_writer.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QStringList> records = CsvReader::read(text);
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
