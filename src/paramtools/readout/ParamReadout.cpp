#include "ParamReadout.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "params/ParamDb.h"
#include "params/ParamStatements.h"
#include "params/ParamText.h"
#include "params/ParamTextFile.h"
#include "params/Xlsx.h"
#include "widgets/UserPrompt.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

const QString TParamReadout::Export = QStringLiteral("√");
const QString TParamReadout::NoExport = QStringLiteral("×");

QString ReadoutValueText(const std::vector<uint16_t>& values, size_t k, int dot,
                         const QString& minimum, const TValueScale& scale) {
    if (k >= values.size() || values[k] == ValueNotRead) return {};
    const auto code = static_cast<uint16_t>(dot);
    if (values[k] > 32767 && minimum.startsWith(QLatin1Char('-'))) {
        const uint16_t magnitude[2] = {static_cast<uint16_t>(65536 - values[k]), 0};
        return QLatin1Char('-') + FormatValue(magnitude, code, scale, 2);
    }
    // The 32-bit codes take the next entry as the upper word.
    return FormatValue(&values[k], code, scale,
                       static_cast<int>(std::min<size_t>(2, values.size() - k)));
}

bool AppendReadoutRows(TResultSet& q, const QString& series, const std::vector<uint16_t>& values,
                       bool onlyModified, bool english, const TValueScale& scale,
                       std::vector<QStringList>& rows, std::vector<size_t>* valueIndex) {
    if (!OpenTypeParams(q, series)) return false;
    size_t k = 0;
    for (q.First(); !q.Eof(); q.Next(), ++k) {
        const int attribute = q.FieldByName(QStringLiteral("Attribute")).AsInteger();
        // Monitor values and factory parameters cannot be written back.
        if (attribute != 0 && attribute != 1) continue;
        const qint64 stored = q.FieldByName(QStringLiteral("Default1")).AsLargeInt();
        const bool read = k < values.size() && values[k] != ValueNotRead;
        if (onlyModified && (!read || values[k] == static_cast<uint16_t>(stored & 0xFFFF)))
            continue;
        const int dot = q.FieldByName(QStringLiteral("DotPosition")).AsInteger();
        const QString minimum = q.FieldByName(QStringLiteral("MinValue")).AsString().trimmed();
        QStringList row;
        row << QString::number(static_cast<int>(rows.size()))
            << q.FieldByName(QStringLiteral("FunctNo")).AsString().trimmed()
            << q.FieldByName(QStringLiteral("Name")).AsString().trimmed()
            << ReadoutValueText(values, k, dot, minimum, scale)
            << DefaultText(stored, dot, english, scale)
            << q.FieldByName(QStringLiteral("Unit")).AsString().trimmed()
            << q.FieldByName(QStringLiteral("MaxValue")).AsString().trimmed() << minimum
            << AttributeMark(attribute);
        using R = TParamReadout;
        row << (!row[R::ColValue].isEmpty() && row[R::ColValue] != row[R::ColDefault]
                    ? R::Export
                    : R::NoExport);
        row << WordToHex(static_cast<uint16_t>(q.FieldByName(QStringLiteral("ID")).AsLargeInt()));
        rows.push_back(row);
        if (valueIndex) valueIndex->push_back(k);
    }
    return true;
}

std::vector<TParamTextRecord> ReadoutTextRecords(const std::vector<QStringList>& rows) {
    using R = TParamReadout;
    std::vector<TParamTextRecord> records;
    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row[R::ColSave] != R::Export || !IsNumText(row[R::ColValue])) continue;
        // A text that passes the character check but is no number ("1-2") would be written
        // as a wrong value: it is left out like any other text that is no number.
        const int raw = ValueTextToRaw(row[R::ColValue]);
        const int reg = HexTextToWord(row[R::ColAddress]);
        if (raw < 0 || reg < 0) continue;
        records.push_back({row[R::ColName], WriteRecordLine(static_cast<uint16_t>(reg),
                                                            static_cast<uint16_t>(raw))});
    }
    return records;
}

TResult WriteReadoutSheet(const QString& templateFile, const QString& target,
                          const std::vector<QStringList>& rows, int columnMask,
                          const TSheetProgress& progress) {
    std::vector<QStringList> sheetRows;
    sheetRows.reserve(rows.size());
    for (size_t r = 1; r < rows.size(); ++r)
        sheetRows.push_back(TParamReadout::SheetCells(rows[r], columnMask));
    return FillTemplateFile(templateFile, target, TParamReadout::FirstSheetRow, sheetRows,
                            progress);
}

TParamReadout::TParamReadout(TMainCore& core, TUserPrompt& prompt)
    : FCore(core)
    , FPrompt(prompt) {
    Rows = {Headers()};
    FRemovalWatch = FCore.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (dev != D7) return;
        D7 = nullptr;
        if (OnDeviceGone) OnDeviceGone();
    });
}

QStringList TParamReadout::Headers() const {
    return Headers(FCore.English);
}

QStringList TParamReadout::Headers(bool english) {
    const TLangText text(english);
    return {text("序号", "Rec"),         text("功能码", "F.Code"),    text("名称", "name"),
            text("当前值▼", "value▼"),   text("默认值", "default"),   text("单位", "unit"),
            text("最大值", "Max value"), text("最小值", "Min value"), text("属性", "property"),
            text("保存▼", "save▼"),      text("地址", "address")};
}

void TParamReadout::CountValues() {
    Total = D7 ? static_cast<int>(D7->w_Value.size()) : 0;
    ReadCount = D7 ? static_cast<int>(std::count_if(D7->w_Value.begin(), D7->w_Value.end(),
                                                    [](uint16_t v) { return v != ValueNotRead; }))
                   : 0;
}

QString TParamReadout::Title() const {
    return FCore.DevTypeNameOf(D7) + LangText(FCore.English, " 请先浏览更新所有参数",
                                              " Please browse and update all parameters first");
}

QString TParamReadout::SumText() const {
    return LangText(FCore.English, "参数合计：%1", "Parameter total: %1").arg(Total);
}

QString TParamReadout::ReadText() const {
    return LangText(FCore.English, "读取数：%1", "Read number: %1").arg(ReadCount);
}

void TParamReadout::ListParams() {
    Rows = {Headers()};
    if (!D7) return;
    TParamDb& db = *FCore.Db;
    if (!db.ISConnect()) return;
    if (!AppendReadoutRows(db.Qf, D7->sType, D7->w_Value, OnlyModified, FCore.English, FCore.Scale,
                           Rows))
        db.ReportError(db.Qf.LastError());
}

bool TParamReadout::IsRedRow(int row) const {
    if (OnlyModified || row < 1 || row >= static_cast<int>(Rows.size())) return false;
    const QStringList& r = Rows[static_cast<size_t>(row)];
    return !r[ColValue].isEmpty() && IsNumText(r[ColDefault]) && r[ColDefault] != r[ColValue];
}

void TParamReadout::ToggleSave(int row) {
    if (row < 1 || row >= static_cast<int>(Rows.size())) return;
    QString& mark = Rows[static_cast<size_t>(row)][ColSave];
    mark = mark == Export ? NoExport : Export;
}

void TParamReadout::EditValue(int row) {
    if (row < 1 || row >= static_cast<int>(Rows.size())) return;
    QString& cell = Rows[static_cast<size_t>(row)][ColValue];
    if (cell.isEmpty()) return;
    QString text = cell;
    if (!FPrompt.AskText(QStringLiteral("修改参数"), QStringLiteral("请输入数字"), text)) return;
    if (IsNumText(text)) cell = text;
}

void TParamReadout::ListUnread() {
    if (Total == ReadCount) {
        FPrompt.ShowMessage(QStringLiteral("Parameter total=Read number"));
        return;
    }
    Rows = {Headers()};
    if (D7) {
        const std::vector<uint16_t>& values = D7->w_Value;
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] != ValueNotRead) continue;
            // The rest of the row stays empty: a listed parameter's values beside an entry
            // number would belong to another parameter.
            QStringList row;
            for (int c = 0; c < ColumnCount; ++c) row << QString();
            row[ColCode] = QString::number(i);
            Rows.push_back(row);
        }
    }
    if (Rows.size() == 1) Rows.push_back(QStringList(QList<QString>(ColumnCount)));
}

bool TParamReadout::hasRows() const {
    if (Rows.size() > 1 && !Rows[1][ColRec].isEmpty()) return true;
    FPrompt.ShowMessage(LangText(FCore.English, "空内容不能保存！", "NULL can not save！"));
    return false;
}

QString TParamReadout::askTarget(const QString& stem, const QString& suffix) {
    const QString proposed =
        FCore.AppDir + QStringLiteral("Data/") + stem +
        QDateTime::currentDateTime().toString(QStringLiteral("_yyMMdd_hhmmss")) + QLatin1Char('.') +
        suffix;
    QDir().mkpath(FCore.AppDir + QStringLiteral("Data"));
    QString file = FPrompt.AskSaveFile(LangText(FCore.English, "保存", "Save"), proposed,
                                       QStringLiteral("*.") + suffix);
    if (file.isEmpty()) return {};
    if (QFileInfo(file).fileName().size() < 4) {
        FPrompt.ShowMessage(QStringLiteral("File name Length short"));
        return {};
    }
    // The batch writer tells the two kinds of file by their names.
    if (QFileInfo(file).suffix().isEmpty()) file += QLatin1Char('.') + suffix;
    return file;
}

void TParamReadout::ExportText() {
    if (!hasRows()) return;
    const QString file = askTarget(QStringLiteral("paramet"), QStringLiteral("txt"));
    if (file.isEmpty()) return;
    const std::vector<TParamTextRecord> records = ReadoutTextRecords(Rows);
    const TResult written =
        WriteParamTextFile(file, FCore.DevTypeNameOf(D7), QDateTime::currentDateTime(), records);
    if (!written) {
        FPrompt.ShowMessage(LangText(FCore.English, "保存失败：", "Save failed: ") +
                            written.Message());
        return;
    }
    FCore.ShowInfoLine(QString::number(records.size()) + QStringLiteral("条记录存到") + file);
}

QStringList TParamReadout::SheetCells(const QStringList& row) const {
    return SheetCells(row, ColumnMask);
}

QStringList TParamReadout::SheetCells(const QStringList& row, int columnMask) {
    QStringList cells;
    for (int c = 0; c < ColumnCount && c < row.size(); ++c)
        if (columnMask == 0 || columnMask == 1 || (columnMask >> c & 1)) cells << row[c];
    return cells;
}

QString TParamReadout::TemplateFile() const {
    return FCore.AppDir + QStringLiteral("Lst/parametersStyle.xlsx");
}

void TParamReadout::ExportExcel() {
    if (!hasRows()) return;
    const QString file = askTarget(QStringLiteral("parameters"), QStringLiteral("xlsx"));
    if (file.isEmpty()) return;
    const QString templ = TemplateFile();
    if (!QFileInfo::exists(templ)) {
        FPrompt.ShowMessage(QStringLiteral("not find ") + QDir::toNativeSeparators(templ));
        return;
    }
    FCore.ShowInfoLine(QStringLiteral("请等待 打开Excel"));
    FCore.ShowInfoLine(QStringLiteral("请等待"));
    const int total = static_cast<int>(Rows.size());
    const int records = total - 1;
    const int lastRow = FirstSheetRow + records - 1;
    const auto progress = [this, total, lastRow](int sheetRow) {
        if (sheetRow % 10 == 0)
            FCore.ShowInfoLine(
                QStringLiteral("请等待 合计记录 %1 已处理 %2 ").arg(total).arg(sheetRow));
        if (sheetRow == lastRow) FCore.ShowInfoLine(QStringLiteral("请等待 保存excel"));
    };
    const TResult written = WriteReadoutSheet(templ, file, Rows, ColumnMask, progress);
    if (!written) {
        FCore.ShowInfoLine(QString());
        FPrompt.ShowMessage(LangText(FCore.English, "保存失败：", "Save failed: ") +
                            written.Message());
        return;
    }
    FCore.ShowInfoLine(QString::number(records) + QStringLiteral("条记录存到") + file);
}
