#include "BatchWrite.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/IniFile.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DevTypes.h"
#include "devices/DeviceClass.h"
#include "link/ModbusException.h"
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
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

const QString TBatchWrite::Skip = QStringLiteral("×");
const QString TBatchWrite::Queued = QStringLiteral("O");
const QString TBatchWrite::Done = QStringLiteral("OK");

namespace {
// A row with no address, name or command: the end of the rows. A malformed line shows its
// name without an address and is passed over, not taken for the end.
bool isEmptyRow(const QStringList& row) {
    return row[TBatchWrite::ColAddress].isEmpty() && row[TBatchWrite::ColName].isEmpty() &&
           row[TBatchWrite::ColCommand].isEmpty();
}

QStringList emptyRow() {
    return QStringList(QList<QString>(TBatchWrite::ColumnCount));
}

// The function a row's command names; 0 for anything but a read or a single write.
uint8_t functionOf(const QString& command) {
    bool ok = false;
    const int f = command.toInt(&ok, 10);
    return ok && (f == 3 || f == 6) ? static_cast<uint8_t>(f) : 0;
}

// The digits after the point of a number text.
int decimalsOf(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : static_cast<int>(t.size() - dot - 1);
}

bool isPlainNumber(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok && IsNumText(text);
}
} // namespace

TBatchWrite::TBatchWrite(TMainCore& core, TUserPrompt& prompt, bool realTimer)
    : FCore(core)
    , FPrompt(prompt) {
    clearRows(DesignRows - 1);
    if (realTimer) {
        FTimer = std::make_unique<QTimer>();
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Timer1Timer(); });
    }
    TReplyEvents events;
    events.OnReply = [this](TDeviceClass* d, const TReply& reply) { ReplyPro(d, reply); };
    events.OnException = [this](uint32_t id, uint8_t code) { RefusedPro(id, code); };
    events.OnTimeout = [this](uint32_t id, const TCmdEntry&) { TimeoutPro(id); };
    events.Source = LangText(FCore.English, "导入参数（批量写入）", "batch writing");
    FOwner = FCore.DevList->NewReplyOwner(std::move(events));
    // A drive readdressed or given another series had its requests dropped (each row waiting
    // heard of it); the title names the drive as it is now.
    FChangeWatch = FCore.DevList->WatchChanges([this](TDeviceClass* dev, const TDevChangeInfo&) {
        if (dev == D7 && OnDeviceChanged) OnDeviceChanged();
    });
    // Requests of a deleted drive leave the list with it: the rows still waiting are not
    // done, and the run ends.
    FRemovalWatch = FCore.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (dev != D7) return;
        D7 = nullptr;
        for (const TWaiting& w : FWaiting) setState(w.Row, QString());
        for (int row : FWriteNext) setState(row, QString());
        FWaiting.clear();
        FWriteNext.clear();
        if (Running()) finish();
        if (OnDeviceGone) OnDeviceGone();
    });
}

TBatchWrite::~TBatchWrite() = default;

QStringList TBatchWrite::Headers() const {
    const TLangText text(FCore.English);
    return {text("地址码", "Address"), text("名  称", "Name"), text("命令", "Command"),
            text("当前值", "Value"),   text("最大值", "Max"),  text("最小值", "Min"),
            text("状态▼", "State▼")};
}

void TBatchWrite::clearRows(int dataRows) {
    Rows.assign(1, Headers());
    for (int i = 0; i < std::max(1, dataRows); ++i) Rows.push_back(emptyRow());
    SelectedRow = 1;
    // Requests still waiting belong to rows that are gone; their answers mark nothing.
    for (TWaiting& w : FWaiting) w.Row = -1;
    for (int& row : FWriteNext) row = -1;
    RowCursor = 0;
}

void TBatchWrite::FormShow() {
    D7 = FCore.CurDevice;
    for (size_t r = 1; r < Rows.size(); ++r) Rows[r][ColState].clear();
}

QString TBatchWrite::Title() const {
    const QString title =
        LangText(FCore.English, "批量修改变频器参数：", "Batch parameter writing: ") +
        FCore.DeviceTitleText(D7);
    return LoadedFile.isEmpty() ? title
                                : title + QStringLiteral("  ") + QFileInfo(LoadedFile).fileName();
}

TBatchWrite::TFileKind TBatchWrite::FileKind(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) return TFileKind::Text;
    if (suffix.startsWith(QLatin1String("xls"), Qt::CaseInsensitive)) return TFileKind::Sheet;
    return TFileKind::Unknown;
}

void TBatchWrite::LoadFile(const QString& fileName) {
    switch (FileKind(fileName)) {
    case TFileKind::Text:
        LoadTextFile(fileName);
        break;
    case TFileKind::Sheet:
        LoadExcelFile(fileName);
        break;
    case TFileKind::Unknown:
        FPrompt.ShowMessage(QStringLiteral("Illegal file!"));
        break;
    }
}

void TBatchWrite::LoadTextFile(const QString& fileName) {
    std::vector<TParamTextLine> lines;
    if (const TResult read = ReadParamTextFile(fileName, lines); !read) {
        readFailed(fileName, unreadableWhy(fileName, read.Message()));
        return;
    }
    ModeType = TIniFile(fileName)
                   .ReadString(QStringLiteral("SYS"), QStringLiteral("ModeType"), {})
                   .trimmed();
    clearRows(static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) Rows[i + 1] = TextRow(lines[i]);
    LoadedFile = fileName;
    if (OnRowsChanged) OnRowsChanged();
}

QStringList TBatchWrite::TextRow(const TParamTextLine& line) {
    const QString& v = line.Value;
    QStringList row = emptyRow();
    row[ColAddress] = v.mid(2, 4);
    row[ColName] = line.Key;
    row[ColCommand] = v.mid(0, 2);
    row[ColValue] = v.mid(6, 4);
    if (row[ColCommand] == u"03") {
        row[ColMax] = v.mid(10, 4);
        row[ColMin] = v.mid(14, 4);
    }
    return row;
}

QString TBatchWrite::unreadableWhy(const QString& fileName, const QString& readerWhy) const {
    const TLangText text(FCore.English);
    QFile f(fileName);
    if (!f.exists()) return text("文件不存在", "the file does not exist");
    if (!f.open(QIODevice::ReadOnly))
        return text("无法打开：", "it cannot be opened: ") + f.errorString();
    if (FileKind(fileName) == TFileKind::Sheet) {
        const QByteArray head = f.read(8);
        // The old binary workbook (a compound file) is no zip package of sheets.
        if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
            return text(
                "这是旧的 Excel 97-2003 格式（.xls），请在电子表格程序中另存为 .xlsx 再打开",
                "it is in the old Excel 97-2003 format (.xls); save it as .xlsx in a "
                "spreadsheet program and open that");
        if (head.isEmpty()) return text("文件是空的", "the file is empty");
        if (!head.startsWith("PK\x03\x04"))
            return text("不是 .xlsx 工作簿", "it is no .xlsx workbook");
        return text("工作簿已损坏：", "the workbook is damaged: ") + readerWhy;
    }
    // The reader names the file first; the message names it already.
    QString why = readerWhy;
    if (why.startsWith(fileName + QStringLiteral(": "))) why.remove(0, fileName.size() + 2);
    return why;
}

void TBatchWrite::readFailed(const QString& fileName, const QString& why) {
    // Nothing of the file is taken: the rows, the title and the series stay those of the file
    // loaded before, if any, and the message says so.
    const TLangText text(FCore.English);
    QString message = text("数据读入错误或者数据文件格式错误!\n文件：%1\n原因：%2",
                           "The parameter file could not be read.\nFile: %1\nReason: %2")
                          .arg(QDir::toNativeSeparators(fileName), why);
    if (!LoadedFile.isEmpty())
        message += text("\n表中仍是 %1 的参数。", "\nThe rows shown are still those of %1.")
                       .arg(QFileInfo(LoadedFile).fileName());
    FPrompt.ShowMessage(message);
}

void TBatchWrite::LoadExcelFile(const QString& fileName) {
    TXlsxSheet sheet;
    if (const TResult read = ReadFirstSheet(fileName, sheet); !read) {
        readFailed(fileName, unreadableWhy(fileName, read.Message()));
        return;
    }
    if (const TResult filled = FillFromSheet(sheet); !filled) {
        readFailed(fileName, filled.Message());
        return;
    }
    LoadedFile = fileName;
    if (OnRowsChanged) OnRowsChanged();
}

TResult TBatchWrite::FillFromSheet(const TXlsxSheet& sheet) {
    // The decimals of the drive's parameters, from the database; without them (no drive, no
    // series, no database) a value keeps the decimals its text shows.
    TSheetParams params;
    if (D7 && !D7->sType.isEmpty() && FCore.Db && FCore.Db->ISConnect()) {
        TResultSet q(FCore.Db->Connect1);
        if (!LoadSheetParams(q, D7->sType, params)) FCore.Db->ReportError(q.LastError());
    }
    std::vector<TSheetRow> rows;
    if (QString error; !SheetRows(sheet, params, FCore.English, rows, error))
        return TResult::Failure(error);
    ModeType = SheetModeType(sheet, FCore.DevTypes);
    clearRows(0);
    Rows.resize(1);
    for (TSheetRow& row : rows) {
        if (!row.Problem.isEmpty()) row.Row[ColState] = BadValueMark();
        Rows.push_back(std::move(row.Row));
    }
    return TResult::Success();
}

bool TBatchWrite::LoadSheetParams(TResultSet& q, const QString& series, TSheetParams& params) {
    params.clear();
    if (!OpenTypeParams(q, series)) return false;
    for (q.First(); !q.Eof(); q.Next()) {
        const auto reg = static_cast<uint16_t>(q.FieldByName(QStringLiteral("ID")).AsLargeInt());
        const auto stored =
            static_cast<uint16_t>(q.FieldByName(QStringLiteral("Default1")).AsLargeInt() & 0xFFFF);
        TSheetParam p;
        p.Decimals = DotDecimals(q.FieldByName(QStringLiteral("DotPosition")).AsInteger());
        if (stored < DefaultFactoryCorrected || stored > DefaultStudyParam) p.Default = stored;
        params[reg] = p;
    }
    return true;
}

bool TBatchWrite::ValueToRaw(const QString& text, int decimals, bool english, uint16_t& raw,
                             QString& why) {
    // A value the parameter cannot hold is not rounded into one it can.
    const std::optional<qint64> units = ParamValueUnits(text, decimals, english, why);
    if (!units) return false;
    if (*units < -32768 || *units > 65535) {
        why = LangText(english, "超出寄存器范围", "does not fit a register");
        return false;
    }
    raw = static_cast<uint16_t>(static_cast<int32_t>(*units) & 0xFFFF);
    return true;
}

bool TBatchWrite::SheetRows(const TXlsxSheet& sheet, const TSheetParams& params, bool english,
                            std::vector<TSheetRow>& rows, QString& error) {
    rows.clear();
    // Through the last row: a parameter in the sheet's last used row is read like any other.
    for (int b = FirstSheetRow; b <= sheet.LastRow(); ++b) {
        const QString name = sheet.Text(b, 2);
        const QString v = sheet.Text(b, 3);
        const QString address = sheet.Text(b, 9);
        // A blank row (or a note) between parameters ends nothing: the rows after it count.
        if (name.isEmpty() && v.isEmpty() && address.isEmpty()) continue;
        TSheetRow out;
        out.SheetRow = b;
        QStringList& row = out.Row;
        row = emptyRow();
        row[ColName] = name;
        row[ColAddress] = address;
        row[ColCommand] = QStringLiteral("06");
        const int reg = HexTextToWord(address);
        if (reg < 0) {
            error = LangText(english, "第 %1 行第 9 列不是寄存器地址：%2",
                             "row %1, column 9 holds no register address: %2")
                        .arg(b)
                        .arg(address);
            rows.clear();
            return false;
        }
        // The decimals of a value are its parameter's, whether the cell holds "8.0" as the
        // export wrote it or the number 8 as a spreadsheet program saves it. A register the
        // database does not know keeps the decimals its text shows; a number cell, which
        // shows no trailing zeros, those of a numeric default beside it.
        const QString defaultText = sheet.Text(b, 4);
        const auto known = params.find(static_cast<uint16_t>(reg));
        const TXlsxCell* cell = sheet.Cell(b, 3);
        int decimals = decimalsOf(v);
        if (known != params.end())
            decimals = known->second.Decimals;
        else if (cell && cell->Number && isPlainNumber(defaultText))
            decimals = decimalsOf(defaultText);
        uint16_t raw = 0;
        QString why;
        if (v.isEmpty())
            out.Problem = LangText(english, "没有值", "no value");
        else if (!ValueToRaw(v, decimals, english, raw, why))
            out.Problem = QStringLiteral("\"%1\": %2").arg(v, why);
        else
            row[ColValue] = WordToHex(raw);
        // Rows still at their default are skipped unless the user clears the mark: by the
        // database's default where it knows the parameter, else by the sheet's default text.
        bool atDefault = !defaultText.isEmpty() && defaultText == v;
        if (out.Problem.isEmpty()) {
            if (known != params.end())
                atDefault = known->second.Default == raw;
            else if (uint16_t d = 0; ValueToRaw(defaultText, decimals, english, d, why))
                atDefault = atDefault || d == raw;
        }
        if (atDefault) row[ColState] = Skip;
        rows.push_back(std::move(out));
    }
    if (rows.empty()) {
        error = LangText(english, "第 %1 行起没有参数", "no parameter rows from row %1 on")
                    .arg(FirstSheetRow);
        return false;
    }
    return true;
}

QString TBatchWrite::SheetModeType(const TXlsxSheet& sheet, const TDevTypes& types) {
    const QString named = SheetDeviceName(sheet);
    if (named.isEmpty() || !types.DevTypeNames || !types.DevTypeValues) return {};
    if (!(types.DevTypeNames->contains(named, Qt::CaseInsensitive) ||
          types.DevTypeValues->contains(named, Qt::CaseInsensitive)))
        return {};
    return named;
}

bool TBatchWrite::SameSeries(const QString& modeType, const QString& seriesName,
                             const QString& seriesValue) {
    const QString file = modeType.trimmed();
    if (file.isEmpty() || (seriesName.isEmpty() && seriesValue.isEmpty())) return true;
    return file.compare(seriesName.trimmed(), Qt::CaseInsensitive) == 0 ||
           file.compare(seriesValue.trimmed(), Qt::CaseInsensitive) == 0;
}

QString TBatchWrite::SameMark() const {
    return LangText(FCore.English, "相同", "same");
}

QString TBatchWrite::RefusedMark(uint8_t code) const {
    return LangText(FCore.English, "拒绝 %1", "refused %1").arg(code);
}

QString TBatchWrite::NoReplyMark() const {
    return LangText(FCore.English, "无应答", "no reply");
}

QString TBatchWrite::BadValueMark() const {
    return LangText(FCore.English, "值错误", "bad value");
}

bool TBatchWrite::isRetry(const QString& state) const {
    return state == NoReplyMark() || state.startsWith(RefusedMark(0).chopped(1));
}

bool TBatchWrite::Sendable(int row) const {
    if (row < 1 || row >= static_cast<int>(Rows.size())) return false;
    const QStringList& r = Rows[static_cast<size_t>(row)];
    // A row that failed in an earlier run goes again with the next; one done, held by the
    // drive or marked to be skipped does not.
    return r[ColValue].size() == 4 && HexTextToWord(r[ColValue]) >= 0 &&
           HexTextToWord(r[ColAddress]) >= 0 && (r[ColState].isEmpty() || isRetry(r[ColState])) &&
           functionOf(r[ColCommand]) != 0;
}

void TBatchWrite::Execute() {
    if (Rows.size() < 2 || Rows[1][ColAddress].isEmpty()) {
        FPrompt.ShowMessage(QStringLiteral("输入必须是数字！"));
        return;
    }
    // Another series' parameters are other registers or other meanings: written only when
    // the user says so, knowing both.
    const QString driveSeries = FCore.DevTypeNameOf(D7);
    if (D7 && !SameSeries(ModeType, driveSeries, D7->sType) &&
        !FPrompt.AskYesNo(LangText(FCore.English, "文件是“%1”的参数，变频器是“%2”。确定要写入吗？",
                                   "The file holds parameters of \"%1\"; the drive is \"%2\". "
                                   "Write them anyway?")
                              .arg(ModeType, driveSeries.isEmpty() ? D7->sType : driveSeries)))
        return;
    if (!D7) return;
    if (!FPrompt.AskYesNo(RunQuestion())) return;
    // A text that passes the character check but is no positive number keeps the interval.
    bool ok = false;
    const int ms = IntervalText.toInt(&ok);
    if (IsNumText(IntervalText) && ok && ms > 0) IntervalMs = ms;
    if (FTimer) FTimer->setInterval(IntervalMs);
    RowCursor = 0;
    FAllSent = false;
    FRunning = true;
    FTally = TRunTally();
    FWriteNext.clear();
    step();
}

QString TBatchWrite::RunQuestion() const {
    int rows = 0;
    for (int r = 1; r < static_cast<int>(Rows.size()); ++r) {
        if (isEmptyRow(Rows[static_cast<size_t>(r)])) break;
        if (Sendable(r)) ++rows;
    }
    const QString drive = D7 ? DriveNameText(D7->DevName, D7->DevID(), FCore.English) : QString();
    const TLangText text(FCore.English);
    if (LoadedFile.isEmpty())
        return text("此操作要谨慎！确定要把 %1 个参数写入 %2 吗？",
                    "Be careful! Write %1 parameter(s) to %2?")
            .arg(rows)
            .arg(drive);
    return text("此操作要谨慎！确定要把 %1 的 %2 个参数写入 %3 吗？",
                "Be careful! Write %2 parameter(s) of %1 to %3?")
        .arg(QDir::toNativeSeparators(LoadedFile))
        .arg(rows)
        .arg(drive);
}

void TBatchWrite::Timer1Timer() {
    step();
}

void TBatchWrite::setTimer(bool on) {
    FTimerOn = on;
    if (!FTimer) return;
    if (!on)
        FTimer->stop();
    else if (!FTimer->isActive())
        FTimer->start(IntervalMs);
}

void TBatchWrite::setState(int row, const QString& state) {
    if (row < 1 || row >= static_cast<int>(Rows.size())) return;
    Rows[static_cast<size_t>(row)][ColState] = state;
    if (OnRowChanged) OnRowChanged(row);
}

bool TBatchWrite::send(int row, bool check) {
    // Own requests are few at a time, so that other windows' requests still find room; the
    // list may refuse one (full, or an equal one waits): the row goes on a later step.
    if (static_cast<int>(FWaiting.size()) >= MaxWaiting) return false;
    const QStringList& r = Rows[static_cast<size_t>(row)];
    TWaiting w{row,
               D7->DevID(),
               functionOf(r[ColCommand]),
               static_cast<uint16_t>(HexTextToWord(r[ColAddress])),
               static_cast<uint16_t>(HexTextToWord(r[ColValue])),
               0,
               check};
    w.Id = check ? FOwner.Send(w.Address, 3, w.Register, 1, 0)
                 : FOwner.Send(w.Address, w.Function, w.Register, w.Value, 0);
    if (w.Id == 0) return false;
    FWaiting.push_back(w);
    setState(row, Queued);
    SelectedRow = row;
    if (OnSelectRow) OnSelectRow(row);
    return true;
}

void TBatchWrite::step() {
    if (!Running()) return;
    // A row the drive turned out not to hold goes first: its check is done, its write due.
    while (!FWriteNext.empty()) {
        const int row = FWriteNext.front();
        if (row < 1) {
            FWriteNext.pop_front(); // deleted meanwhile
            continue;
        }
        setTimer(true);
        if (!send(row, false)) return;
        FWriteNext.pop_front();
        return;
    }
    for (;;) {
        const int next = RowCursor + 1;
        if (next >= static_cast<int>(Rows.size()) || isEmptyRow(Rows[static_cast<size_t>(next)])) {
            FAllSent = true;
            break;
        }
        if (!Sendable(next)) {
            ++FTally.Skipped;
            RowCursor = next;
            continue;
        }
        setTimer(true);
        // The drive was last seen holding this very value (a read of its group): a write would
        // change nothing, and a drive that runs refuses parameters changeable only while
        // stopped. A value seen may be old, so it is read first and the row written only
        // when the drive holds another value now; a value never read is written as it is.
        const QStringList& r = Rows[static_cast<size_t>(next)];
        const auto reg = static_cast<uint16_t>(HexTextToWord(r[ColAddress]));
        const bool check = functionOf(r[ColCommand]) == 6 && D7->w_Value.IsRead(reg) &&
                           D7->w_Value.At(reg) == HexTextToWord(r[ColValue]);
        if (!send(next, check)) return;
        RowCursor = next;
        return;
    }
    // The run ends with the answer or the timeout of its last request, not before.
    if (FWaiting.empty() && FWriteNext.empty()) finish();
}

std::deque<TBatchWrite::TWaiting>::iterator TBatchWrite::waitingFor(uint32_t id) {
    return std::find_if(FWaiting.begin(), FWaiting.end(),
                        [id](const TWaiting& w) { return w.Id == id; });
}

void TBatchWrite::settled() {
    if (FAllSent && FWaiting.empty() && FWriteNext.empty())
        finish();
    else
        step(); // an answering drive gets its next row at once
}

void TBatchWrite::ReplyPro(TDeviceClass* Sender, const TReply& reply) {
    const auto it = waitingFor(reply.Id);
    if (it == FWaiting.end()) return;
    const TWaiting w = *it;
    FWaiting.erase(it);
    // Only the drive written to, answering the function sent, has done the row's request;
    // and only the echo of this very write, or a read of as many registers as asked.
    const uint8_t function = w.Check ? 3 : w.Function;
    const uint16_t count = w.Check ? 1 : w.Value;
    const bool fromDrive = Sender && Sender->DevID() == w.Address && reply.Address == w.Address &&
                           reply.Function == function;
    const bool answered = fromDrive && !reply.Words.empty() &&
                          (function == 6 ? reply.Register == w.Register && reply.Words[0] == w.Value
                                         : static_cast<int>(reply.Words.size()) == count);
    const uint16_t first = reply.Words.empty() ? 0 : reply.Words[0];
    if (w.Check) {
        if (answered && first == w.Value) {
            setState(w.Row, SameMark());
            ++FTally.Skipped;
            ++FTally.Same;
        } else if (w.Row >= 1) {
            FWriteNext.push_back(w.Row);
        }
    } else if (!answered) {
        setState(w.Row, NoReplyMark());
        ++FTally.NoReply;
    } else if (w.Function == 3) {
        setState(w.Row, WordToHex(first));
        ++FTally.Read;
    } else {
        setState(w.Row, Done);
        ++FTally.Written;
    }
    settled();
}

void TBatchWrite::RefusedPro(uint32_t id, uint8_t code) {
    const auto it = waitingFor(id);
    if (it == FWaiting.end()) return;
    const TWaiting w = *it;
    FWaiting.erase(it);
    if (w.Check) {
        // The register could not be read: the write says what the drive makes of it.
        if (w.Row >= 1) FWriteNext.push_back(w.Row);
    } else {
        setState(w.Row, RefusedMark(code));
        ++FTally.Refused;
        ++FTally.Codes[code];
    }
    // The next row goes at the next step, which leaves the polling its turn.
    if (FAllSent && FWaiting.empty() && FWriteNext.empty()) finish();
}

void TBatchWrite::TimeoutPro(uint32_t id) {
    const auto it = waitingFor(id);
    if (it == FWaiting.end()) return;
    const int row = it->Row;
    FWaiting.erase(it);
    setState(row, NoReplyMark());
    ++FTally.NoReply;
    if (FAllSent && FWaiting.empty() && FWriteNext.empty()) finish();
}

void TBatchWrite::finish() {
    setTimer(false);
    FRunning = false;
    FWriteNext.clear();
    if (OnRunEnd) OnRunEnd();
}

QString TBatchWrite::RunSummary() const {
    const TRunTally& t = FTally;
    const bool en = FCore.English;
    QStringList codes;
    for (const auto& [code, n] : t.Codes) codes << ModbusExceptionText(code, en);
    QString text =
        LangText(en, "写入 %1，拒绝 %2", "written %1, refused %2").arg(t.Written).arg(t.Refused);
    if (!codes.isEmpty())
        text +=
            LangText(en, "（异常码 %1）", " (exception %1)").arg(codes.join(QStringLiteral(", ")));
    text += LangText(en, "，无应答 %1，跳过 %2", ", unanswered %1, skipped %2")
                .arg(t.NoReply)
                .arg(t.Skipped);
    if (t.Same)
        text += LangText(en, "（其中变频器已是此值 %1）", " (%1 already held by the drive)")
                    .arg(t.Same);
    if (t.Read) text += LangText(en, "，读取 %1", ", read %1").arg(t.Read);
    return text;
}

void TBatchWrite::DeleteRow(int a) {
    if (a < 1 || a >= static_cast<int>(Rows.size())) return;
    const int last = static_cast<int>(Rows.size()) - 1;
    for (int r = a; r < last; ++r) {
        if (isEmptyRow(Rows[static_cast<size_t>(r)])) break;
        Rows[static_cast<size_t>(r)] = Rows[static_cast<size_t>(r) + 1];
    }
    Rows[static_cast<size_t>(last)] = emptyRow();
    // Rows below moved up by one: so do the requests waiting for them and the run's place.
    const auto moved = [a](int& row) {
        if (row == a)
            row = -1;
        else if (row > a)
            --row;
    };
    for (TWaiting& w : FWaiting) moved(w.Row);
    for (int& row : FWriteNext) moved(row);
    if (RowCursor >= a) --RowCursor;
    if (OnRowsChanged) OnRowsChanged();
}

void TBatchWrite::ClearGridResult() {
    for (size_t r = 1; r < Rows.size(); ++r) Rows[r][ColState].clear();
    if (OnRowsChanged) OnRowsChanged();
}

void TBatchWrite::ToggleSkip(int row) {
    if (row < 1 || row >= static_cast<int>(Rows.size())) return;
    if (Rows[static_cast<size_t>(row)][ColAddress].isEmpty()) return;
    const QString& state = Rows[static_cast<size_t>(row)][ColState];
    setState(row, state == Skip ? QString() : Skip);
}
