// The spreadsheet template under arbitrary bytes (a whole file, or the texts of its parts as
// XlsxFuzzBook.h packs them): filled with parameter rows, and when that
// succeeds the result must read back with the written rows in place.

#include "XlsxFuzzBook.h"
#include "params/Xlsx.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer templ;
    templ.setData(FuzzBook(data, size));
    templ.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const std::vector<QStringList> rows{{"P0.00", "Accel <&> time", "10.0", "", "F00A"},
                                        {"P0.01", "\x01 ctl", " 2 ", "x", "F00B"}};
    if (!FillTemplate(templ, out, 4, rows).Ok()) return 0;
    TXlsxSheet sheet;
    out.close();
    out.open(QIODevice::ReadOnly);
    if (!ReadFirstSheet(out, sheet).Ok()) __builtin_trap();
    if (sheet.Text(4, 2) != QStringLiteral("Accel <&> time") || sheet.Text(5, 5) != u"F00B")
        __builtin_trap();
    return 0;
}
