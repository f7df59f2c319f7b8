/*
 * Builds a table of one drive's writable parameters from the database records of its series and
 * the register values already read, and exports it as a parameter text file or an xlsx sheet. Row
 * 0 of the table is the header; behind the data rows runs a parallel list with the raw word, dot
 * code and kind of default, always one entry shorter than the table while both are in step. A
 * drive is set first, then its values are counted and its parameters listed. After that the user
 * may flip save marks or type other values, which change only this table, not the drive. Both
 * exports start from a copy in which texts that do not give back their raw word are replaced by
 * that word.
 */
#include "ParamReadout.h"

#include "app/MainCore.h"
#include "common/FileNameText.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "params/ParamDb.h"
#include "params/ParamSheet.h"
#include "params/ParamStatements.h"
#include "params/ParamText.h"
#include "params/ParamTextFile.h"
#include "params/Xlsx.h"
#include "paramtools/ParamValueInput.h"
#include "widgets/UserPrompt.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

// The save mark is kept as plain cell text, and the toggle and the text export compare cells with
// these constants, so a mark set from elsewhere must be exactly one of them.
const QString TParamReadout::Export = QStringLiteral("√");
const QString TParamReadout::NoExport = QStringLiteral("×");

// An empty answer means "not read". The rest of the table relies on that: rows without a value
// text are not marked for export, drawn red or opened for typing.
QString ReadoutValueText(const TParamValues& values, uint16_t reg, int dot, const QString& minimum,
                         const TValueScale& scale) {
    if (!values.IsRead(reg)) return {};
    // The 32-bit codes take the next register as the upper word, when it was read.
    const auto next = static_cast<uint16_t>(reg + 1);
    const uint16_t words[2] = {values.At(reg), values.At(next)};
    // For register 0xFFFF the next address wraps to 0, an unrelated register, so only one word is
    // offered there.
    return ParamValueText(words, dot, minimum, scale, reg != 0xFFFF && values.IsRead(next) ? 2 : 1);
}

// Appends to both vectors in step, one entry each per parameter. The caller puts the header into
// rows beforehand, since the running number is taken from its size. False comes back before
// anything is appended, with the error left in q.
bool AppendReadoutRows(TResultSet& q, const QString& series, const TParamValues& values,
                       bool onlyModified, bool english, const TValueScale& scale,
                       std::vector<QStringList>& rows, std::vector<TReadoutValue>& rowValues) {
    if (!OpenTypeParams(q, series)) return false;
    for (q.First(); !q.Eof(); q.Next()) {
        const int attribute = q.FieldByName(QStringLiteral("Attribute")).AsInteger();
        // Monitor values and factory parameters cannot be written back.
        if (attribute != 0 && attribute != 1) continue;
        const auto reg = static_cast<uint16_t>(q.FieldByName(QStringLiteral("ID")).AsLargeInt());
        const qint64 stored = q.FieldByName(QStringLiteral("Default1")).AsLargeInt();
        // The stored default may be wider than a register. What is compared with the value read is
        // its low word, so 65541 (0x10005) counts as 5.
        const auto storedLow = static_cast<uint16_t>(stored & 0xFFFF);
        const bool read = values.IsRead(reg);
        // In the modified-only listing an unread register is left out too, as nothing shows that
        // it differs.
        if (onlyModified && (!read || values.At(reg) == storedLow)) continue;
        const int dot = q.FieldByName(QStringLiteral("DotPosition")).AsInteger();
        const QString minimum = q.FieldByName(QStringLiteral("MinValue")).AsString().trimmed();
        QStringList row;
        // With only the header in rows the first number is 1. The nine cells added here, then the
        // save mark and the address, follow the column order of Headers.
        row << QString::number(static_cast<int>(rows.size()))
            << q.FieldByName(QStringLiteral("FunctNo")).AsString().trimmed()
            << q.FieldByName(QStringLiteral("Name")).AsString().trimmed()
            << ReadoutValueText(values, reg, dot, minimum, scale)
            << DefaultText(stored, dot, english, scale)
            << q.FieldByName(QStringLiteral("Unit")).AsString().trimmed()
            << q.FieldByName(QStringLiteral("MaxValue")).AsString().trimmed() << minimum
            << AttributeMark(attribute);
        using R = TParamReadout;
        // The mark compares the texts as shown, not the raw words: "50.00" against a default of
        // "50.00" is not exported, while a default that is a wording differs from any number read
        // and so is.
        row << (!row[R::ColValue].isEmpty() && row[R::ColValue] != row[R::ColDefault]
                    ? R::Export
                    : R::NoExport);
        row << WordToHex(reg);
        rows.push_back(row);
        TReadoutValue v;
        v.Register = reg;
        v.Dot = dot;
        // Raw stays unset for an unread register, which keeps it apart from a value of 0.
        if (read) v.Raw = values.At(reg);
        // These stored codes stand for a default shown as words. The comparison above has then set
        // a value against a code and not a real default, which ListedWhy explains to the user.
        v.TextDefault = storedLow == DefaultFactoryCorrected ||
                        storedLow == DefaultModelDependent || storedLow == DefaultStudyParam;
        rowValues.push_back(v);
    }
    return true;
}

// The variant for callers that need only the registers; rowRegisters may be null. It is appended
// to, not cleared, so a caller may collect several series.
bool AppendReadoutRows(TResultSet& q, const QString& series, const TParamValues& values,
                       bool onlyModified, bool english, const TValueScale& scale,
                       std::vector<QStringList>& rows, std::vector<uint16_t>* rowRegisters) {
    std::vector<TReadoutValue> rowValues;
    const bool listed =
        AppendReadoutRows(q, series, values, onlyModified, english, scale, rows, rowValues);
    if (rowRegisters)
        for (const TReadoutValue& v : rowValues) rowRegisters->push_back(v.Register);
    return listed;
}

// Turns the marked rows into write records. Rows without the export mark, or whose value or
// address does not convert, drop out silently, so the result can be shorter than the number of
// marks.
std::vector<TParamTextRecord> ReadoutTextRecords(const std::vector<QStringList>& rows) {
    using R = TParamReadout;
    std::vector<TParamTextRecord> records;
    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row[R::ColSave] != R::Export || !IsNumText(row[R::ColValue])) continue;
        // A text that passes the character check but is no number ("1-2") would be written
        // as a wrong value: it is left out like any other text that is no number.
        const int raw = ValueTextToRaw(row[R::ColValue]);
        // Both conversions answer an int so that a failure, below zero, differs from the valid
        // word 0.
        const int reg = HexTextToWord(row[R::ColAddress]);
        if (raw < 0 || reg < 0) continue;
        records.push_back({row[R::ColName], WriteRecordLine(static_cast<uint16_t>(reg),
                                                            static_cast<uint16_t>(raw))});
    }
    return records;
}

TResult WriteReadoutSheet(const QString& templateFile, const QString& target,
                          const std::vector<QStringList>& rows, int columnMask,
                          const TSheetProgress& progress, const QString& deviceLine) {
    std::vector<QStringList> sheetRows;
    sheetRows.reserve(rows.size());
    // Starts at 1 because the header row is not written; the first parameter lands in
    // FirstSheetRow. Unlike the text export, all rows go in, whatever their save mark.
    for (size_t r = 1; r < rows.size(); ++r)
        sheetRows.push_back(TParamReadout::SheetCells(rows[r], columnMask));
    return WriteParamSheet(templateFile, target, deviceLine, TParamReadout::FirstSheetRow,
                           sheetRows, progress);
}

TParamReadout::TParamReadout(TMainCore& core, TUserPrompt& prompt)
    : FCore(core)
    , FPrompt(prompt) {
    Rows = {Headers()};
    FRemovalWatch = FCore.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (dev != D7) return;
        // D7 is cleared before the callback, so the handler already sees no drive. The rows listed
        // so far stay.
        D7 = nullptr;
        if (OnDeviceGone) OnDeviceGone();
    });
}

void TParamReadout::SetDevice(TDeviceClass* dev) {
    // Setting the same drive again keeps the rows, with the marks and typed values in them.
    if (dev == D7) return;
    D7 = dev;
    clearRows();
    // Both counts stay 0 until CountValues runs, and ListUnread takes equal counts as nothing
    // unread, so CountValues has to come first.
    Total = ReadCount = 0;
}

// Rows and FRowValues are emptied together; clearing one alone would break the size relation
// rowValue checks.
void TParamReadout::clearRows() {
    Rows = {Headers()};
    FRowValues.clear();
}

// Finds the raw data behind a grid row: 4 rows with the header go with 3 values, and row 1 is
// index 0. After ListUnread the sizes differ and the answer is null for each row. The upper bound
// is not checked here, so row must be below Rows.size().
const TReadoutValue* TParamReadout::rowValue(int row) const {
    // Rows may have been set from outside; what does not match is not known.
    if (row < 1 || FRowValues.size() + 1 != Rows.size()) return nullptr;
    return &FRowValues[static_cast<size_t>(row - 1)];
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

// Expands the drive's read table into single registers: a group at 256 of length 3 gives 256, 257
// and 258. The table is built here when the drive has none yet; if that fails, the list is empty.
std::vector<uint16_t> TParamReadout::seriesRegisters() const {
    std::vector<uint16_t> regs;
    if (!D7) return regs;
    if (!D7->SendClass()) FCore.DevList->SetDevSendC(D7);
    TModbusSendC* table = D7->SendClass();
    const int n = table ? table->Count() : 0;
    for (int i = 0; i < n; ++i)
        if (const PSend_Reco g = table->Item(i))
            for (int k = 0; k < g->Rec_Leng; ++k)
                regs.push_back(static_cast<uint16_t>(g->Cmd_Addr + k));
    return regs;
}

void TParamReadout::CountValues() {
    const std::vector<uint16_t> regs = seriesRegisters();
    Total = static_cast<int>(regs.size());
    // Without a drive regs is empty, so the lambda never runs and D7 is not dereferenced.
    ReadCount = static_cast<int>(std::count_if(
        regs.begin(), regs.end(), [this](uint16_t reg) { return D7->w_Value.IsRead(reg); }));
}

QString TParamReadout::Title() const {
    return FCore.DeviceTitleText(D7) + LangText(FCore.English, "  请先浏览更新所有参数",
                                                "  Please browse and update all parameters first");
}

QString TParamReadout::SumText() const {
    return LangText(FCore.English, "参数合计：%1", "Parameter total: %1").arg(Total);
}

QString TParamReadout::ReadText() const {
    return LangText(FCore.English, "读取数：%1", "Read number: %1").arg(ReadCount);
}

// Lists from scratch, so typed values and flipped marks are lost. It opens the database's shared
// result set Qf, which the parameter list window uses as well. Without a connection only the
// header remains.
void TParamReadout::ListParams() {
    clearRows();
    if (!D7) return;
    TParamDb& db = *FCore.Db;
    if (!db.ISConnect()) return;
    if (!AppendReadoutRows(db.Qf, D7->sType, D7->w_Value, OnlyModified, FCore.English, FCore.Scale,
                           Rows, FRowValues)) {
        db.ReportError(db.Qf.LastError());
        clearRows();
    }
}

bool TParamReadout::IsRedRow(int row) const {
    // In the modified-only listing no row is red, since being listed there already says it
    // differs. The flag counts as it stands now, not as it stood when the rows were built.
    if (OnlyModified || row < 1 || row >= static_cast<int>(Rows.size())) return false;
    const QStringList& r = Rows[static_cast<size_t>(row)];
    return !r[ColValue].isEmpty() && IsNumText(r[ColDefault]) && r[ColDefault] != r[ColValue];
}

void TParamReadout::ToggleSave(int row) {
    if (row < 1 || row >= static_cast<int>(Rows.size())) return;
    QString& mark = Rows[static_cast<size_t>(row)][ColSave];
    // Anything that is not the export mark, an empty cell included, becomes the export mark.
    mark = mark == Export ? NoExport : Export;
}

namespace {
// A value typed for a register of the dot code: the text shown and the register value, or the
// reason it cannot be taken. The typed number counts in the parameter's decimals, as the
// editor takes it ('45' for a register of two decimals is 45.00, not 0.45), and is taken as
// a restore takes a file's value: one with more decimals than the parameter has, or no
// number ("45,5"), is refused, never rounded.
std::optional<std::pair<QString, uint16_t>> typedValue(const QString& typed, int dot,
                                                       const QString& minimum, bool english,
                                                       const TValueScale& scale, QString& why) {
    const TLangText text(english);
    const auto refused = [&](const QString& reason) {
        why = text("输入值非法：%1（%2）", "Illegal input value: %1 (%2)").arg(typed, reason);
        return std::nullopt;
    };
    // Dot codes 5 to 16 are bit patterns and the code is the number of bits, as the upper limit
    // below shows: code 5 allows 0 to 31, code 16 allows 0 to 65535.
    const bool bits = dot >= 5 && dot <= 16;
    const bool wide = dot >= 50 && dot <= 54;
    // A scaled value has no register value that a typed number gives back.
    if (!bits && !wide && dot != 0 && DotDecimals(dot) == 0) {
        why = text("此参数的值不能手工输入", "This parameter's value cannot be typed");
        return std::nullopt;
    }
    const int decimals = DotDecimals(dot);
    QString reason;
    // The number comes back in units of the last decimal: "45" at two decimals is 4500. The range
    // check below works in these units, so an unsigned parameter of two decimals ends at 655.35.
    const std::optional<qint64> scaled = ParamValueUnits(typed, decimals, english, reason);
    if (!scaled) return refused(reason);
    // What the register holds: a bit pattern its bits, a signed parameter 16 bits with a sign,
    // a 32-bit value the low word of a 32-bit number.
    qlonglong lo = IsSignedParam(minimum) ? -32768 : 0;
    qlonglong hi = IsSignedParam(minimum) ? 32767 : 65535;
    if (bits) {
        lo = 0;
        hi = (1LL << dot) - 1;
    } else if (wide) {
        lo = INT32_MIN;
        hi = INT32_MAX;
    }
    if (*scaled < lo || *scaled > hi)
        return refused(text("超出寄存器范围", "does not fit the register"));
    // Masking gives the two's complement word of a negative number, -5 becoming 65531, and the low
    // word of a 32-bit one, 70000 becoming 4464.
    const auto raw = static_cast<uint16_t>(*scaled & 0xFFFF);
    // The text is built again from the units, so a typed "45" is shown as "45.00", in the same
    // form as the defaults it is compared with.
    const QString shown =
        decimals == 0 ? QString::number(*scaled)
                      : QString::number(static_cast<double>(*scaled) / std::pow(10.0, decimals),
                                        'f', decimals);
    return std::make_pair(bits ? FormatValue(&raw, static_cast<uint16_t>(dot), scale, 1) : shown,
                          raw);
}
} // namespace

void TParamReadout::EditValue(int row) {
    if (row < 1 || row >= static_cast<int>(Rows.size())) return;
    QStringList& r = Rows[static_cast<size_t>(row)];
    // A register that was not read has nothing to correct, so its row cannot be typed into.
    if (r[ColValue].isEmpty()) return;
    const TReadoutValue* known = rowValue(row);
    // Without the dot code the typed number cannot be scaled or checked, as for the rows of
    // ListUnread.
    if (!known) return;
    QString text = r[ColValue];
    if (!FPrompt.AskText(QStringLiteral("修改参数"), QStringLiteral("请输入数字"), text)) return;
    QString why;
    const auto typed = typedValue(text, known->Dot, r[ColMin], FCore.English, FCore.Scale, why);
    if (!typed) {
        // The row keeps the value it had, and so does what is exported.
        FPrompt.ShowMessage(why);
        return;
    }
    // Text and raw word must change together. If only the text did, ExportRows would find that it
    // disagrees with Raw and put the old value back. The save mark stays as it was.
    r[ColValue] = typed->first;
    FRowValues[static_cast<size_t>(row - 1)].Raw = typed->second;
}

// Empty for a row that needs no explanation: one without raw data, with a numeric default, or
// without a value.
QString TParamReadout::ListedWhy(int row) const {
    const TReadoutValue* v = rowValue(row);
    if (!v || !v->TextDefault || Rows[static_cast<size_t>(row)][ColValue].isEmpty()) return {};
    return LangText(FCore.English, "默认值“%1”不是数字，无法比较，按已修改列出",
                    "The default \"%1\" is no number to compare with: listed as modified")
        .arg(Rows[static_cast<size_t>(row)][ColDefault]);
}

QString TParamReadout::NoteText() const {
    int n = 0;
    for (int r = 1; r < static_cast<int>(Rows.size()); ++r)
        if (!ListedWhy(r).isEmpty()) ++n;
    if (n == 0) return {};
    return LangText(FCore.English, "%1 个参数的默认值不是数字，按已修改列出",
                    "%1 parameter(s) with a default that is no number: listed as modified")
        .arg(n);
}

// Gives the rows as they are exported, leaving Rows itself as shown. Raw decides: if the text
// converts to 101 but the register holds 5, as a text of binary digits may, the cell goes out as
// "5". Rows without a raw word keep their text.
std::vector<QStringList> TParamReadout::ExportRows() const {
    std::vector<QStringList> rows = Rows;
    for (int r = 1; r < static_cast<int>(rows.size()); ++r) {
        const TReadoutValue* v = rowValue(r);
        if (!v || !v->Raw) continue;
        QString& value = rows[static_cast<size_t>(r)][ColValue];
        if (ValueTextToRaw(value) != *v->Raw) value = QString::number(*v->Raw);
    }
    return rows;
}

// Replaces the table with the registers still unread. FRowValues stays empty, so these rows cannot
// be edited, and their empty number makes hasRows refuse an export.
void TParamReadout::ListUnread() {
    if (Total == ReadCount) {
        FPrompt.ShowMessage(QStringLiteral("Parameter total=Read number"));
        return;
    }
    clearRows();
    if (D7) {
        for (const uint16_t reg : seriesRegisters()) {
            if (D7->w_Value.IsRead(reg)) continue;
            // Named by register only: nothing else of the row is known without a value.
            QStringList row;
            for (int c = 0; c < ColumnCount; ++c) row << QString();
            row[ColAddress] = WordToHex(reg);
            Rows.push_back(row);
        }
    }
    // The registers are looked up anew, so they may all have been read since the last count. One
    // blank row then stands below the header, as it does without a drive.
    if (Rows.size() == 1) Rows.push_back(QStringList(QList<QString>(ColumnCount)));
}

bool TParamReadout::hasRows() const {
    // Looks at the first data row only: the rows of ListUnread carry no running number and count
    // as empty content.
    if (Rows.size() > 1 && !Rows[1][ColRec].isEmpty()) return true;
    FPrompt.ShowMessage(LangText(FCore.English, "空内容不能保存！", "NULL can not save！"));
    return false;
}

// An empty answer means the user cancelled or the name was refused, and the export stops without a
// further message.
QString TParamReadout::askTarget(const QString& stem, const QString& suffix, bool askOverwrite) {
    const QString drive =
        D7 ? QLatin1Char('_') + DeviceFilePart(D7->DevName, D7->DevID()) : QString();
    const QString proposed =
        FCore.AppDir + QStringLiteral("Data/") + stem + drive +
        QDateTime::currentDateTime().toString(QStringLiteral("_yyMMdd_hhmmss")) + QLatin1Char('.') +
        suffix;
    QDir().mkpath(FCore.AppDir + QStringLiteral("Data"));
    QString file = FPrompt.AskSaveFile(LangText(FCore.English, "保存", "Save"), proposed,
                                       QStringLiteral("*.") + suffix, askOverwrite);
    if (file.isEmpty()) return {};
    // Counts the whole file name before a missing suffix is added: "abc" is refused, "abcd" passes
    // and becomes "abcd.txt" in a text export.
    if (QFileInfo(file).fileName().size() < 4) {
        FPrompt.ShowMessage(QStringLiteral("File name Length short"));
        return {};
    }
    // The batch writer tells the two kinds of file by their names.
    if (QFileInfo(file).suffix().isEmpty()) file += QLatin1Char('.') + suffix;
    return file;
}

QString TParamReadout::driveText() const {
    return D7 ? DriveNameText(D7->DevName, D7->DevID(), FCore.English) : QString();
}

void TParamReadout::ExportText() {
    if (!hasRows()) return;
    // The question about an existing file is the export's own: its parameters are replaced,
    // the rest of it kept.
    const QString file = askTarget(QStringLiteral("paramet"), QStringLiteral("txt"), false);
    if (file.isEmpty()) return;
    // The file's parameters are replaced, not merged: a line left from an earlier export
    // would set a parameter back that is at its default now.
    if (QFileInfo::exists(file) &&
        !FPrompt.AskYesNo(LangText(FCore.English, "%1 已存在，用 %2 的参数替换其中的参数吗？",
                                   "%1 exists. Replace the parameters in it with those of %2?")
                              .arg(QDir::toNativeSeparators(file), driveText())))
        return;
    // With no row marked the list is empty and the replacement below still runs, leaving the file
    // with none of its former parameters.
    const std::vector<TParamTextRecord> records = ReadoutTextRecords(ExportRows());
    const TResult written = ReplaceParamTextRecords(file, FCore.DevTypeNameOf(D7),
                                                    QDateTime::currentDateTime(), records);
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

// A mask of 0 or 1 means all columns; otherwise bit c selects column c. Mask 14 (binary 1110)
// takes columns 1 to 3: function code, name and value. Columns left out leave no gap, as the
// remaining cells move together.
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
    // Counts the header, so it is one more than the records written.
    const int total = static_cast<int>(Rows.size());
    const int records = total - 1;
    // The sheet row of the last parameter, FirstSheetRow + 19 for 20 records. Progress is reported
    // in sheet rows, so the saving message must wait for this row and not for the record count.
    const int lastRow = FirstSheetRow + records - 1;
    const auto progress = [this, total, lastRow](int sheetRow) {
        if (sheetRow % 10 == 0)
            FCore.ShowInfoLine(
                QStringLiteral("请等待 合计记录 %1 已处理 %2 ").arg(total).arg(sheetRow));
        if (sheetRow == lastRow) FCore.ShowInfoLine(QStringLiteral("请等待 保存excel"));
    };
    // The sheet names its series, so that the batch writer can tell a file of another one.
    const TResult written =
        WriteReadoutSheet(templ, file, ExportRows(), ColumnMask, progress,
                          SheetDeviceLine(FCore.DevTypeNameOf(D7), QDateTime::currentDateTime()));
    if (!written) {
        // Clears the progress text first, which would otherwise still say "please wait" after the
        // failure.
        FCore.ShowInfoLine(QString());
        FPrompt.ShowMessage(LangText(FCore.English, "保存失败：", "Save failed: ") +
                            written.Message());
        return;
    }
    FCore.ShowInfoLine(QString::number(records) + QStringLiteral("条记录存到") + file);
}
