#include "ParamSheet.h"

#include "common/SaveFile.h"

#include <QBuffer>
#include <QFile>

namespace {
const QString DeviceLabel = QStringLiteral("设备：");
const QString DateLabel = QStringLiteral("日期：");
} // namespace

QString SheetDeviceLine(const QString& modeType, const QDateTime& when) {
    return DeviceLabel + modeType + QStringLiteral("    ") + DateLabel +
           when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString SheetDeviceName(const TXlsxSheet& sheet) {
    const QString line = sheet.Text(2, 1).trimmed();
    if (!line.startsWith(DeviceLabel)) return {};
    const qsizetype date = line.indexOf(DateLabel);
    return line.mid(DeviceLabel.size(), date < 0 ? -1 : date - DeviceLabel.size()).trimmed();
}

TResult WriteParamSheet(const QString& templateFile, const QString& target,
                        const QString& deviceLine, int firstRow,
                        const std::vector<QStringList>& rows, const TSheetProgress& progress) {
    QFile templ(templateFile);
    if (!templ.open(QIODevice::ReadOnly))
        return TResult::Failure(templateFile + QStringLiteral(": ") + templ.errorString());
    // Both rows filled in memory (a sheet of parameters is small), the device line first,
    // and the target written whole, so that a full disk cannot leave a part of it in place
    // of the old file.
    QByteArray withLine;
    QBuffer lineOut(&withLine);
    lineOut.open(QIODevice::WriteOnly);
    if (const TResult line = FillTemplate(templ, lineOut, 2, {{deviceLine}}); !line) return line;
    lineOut.close();
    QBuffer lineIn(&withLine);
    lineIn.open(QIODevice::ReadOnly);
    QByteArray filled;
    QBuffer out(&filled);
    out.open(QIODevice::WriteOnly);
    if (const TResult done = FillTemplate(lineIn, out, firstRow, rows, progress); !done)
        return done;
    return SaveWholeFile(target, filled);
}
