// The spreadsheet reader under arbitrary bytes, taken as a whole workbook file or as the
// texts of its parts (XlsxFuzzBook.h), and the rows the batch writer takes from what it read.
// Nothing may crash, hang or read out of bounds.

#include "XlsxFuzzBook.h"
#include "params/Xlsx.h"
#include "paramtools/batchwrite/BatchWrite.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer file;
    file.setData(FuzzBook(data, size));
    file.open(QIODevice::ReadOnly);
    TXlsxSheet sheet;
    if (!ReadFirstSheet(file, sheet).Ok()) return 0;
    // A few registers with decimals and defaults, so that values take the typed path too.
    static const TSheetParams params{
        {0x0001, {0, 0}}, {0x0003, {2, 5000}}, {0x0B00, {1, std::nullopt}}, {0xF000, {3, 65535}}};
    std::vector<TSheetRow> rows;
    QString error;
    TBatchWrite::SheetRows(sheet, params, size % 2 == 0, rows, error);
    return 0;
}
