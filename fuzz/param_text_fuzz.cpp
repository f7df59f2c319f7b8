// The parameter text file under arbitrary bytes: its Record lines read, each turned into a
// batch row, and the names written back as keys. Nothing may crash; every key must be its
// own (no parameter lost to another of the same name) and read back as one line.

#include "common/HexText.h"
#include "params/ParamTextFile.h"
#include "paramtools/batchwrite/BatchWrite.h"

#include <QSet>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<TParamTextLine> lines = ReadRecordLines(text);
    std::vector<TParamTextRecord> records;
    for (const TParamTextLine& line : lines) {
        const QStringList row = TBatchWrite::TextRow(line);
        if (row.size() != TBatchWrite::ColumnCount) __builtin_trap();
        (void)HexTextToWord(row[TBatchWrite::ColAddress]);
        (void)HexTextToWord(row[TBatchWrite::ColValue]);
        records.push_back({line.Key, WriteRecordLine(1, 2)});
    }
    const std::vector<QString> keys = RecordKeys(records);
    QSet<QString> seen;
    QByteArray written = "[Record]\n";
    for (const QString& key : keys) {
        if (seen.contains(key.toLower())) __builtin_trap();
        seen.insert(key.toLower());
        written += key.toUtf8() + "=0600010002\n";
    }
    if (ReadRecordLines(written).size() != keys.size()) __builtin_trap();
    return 0;
}
