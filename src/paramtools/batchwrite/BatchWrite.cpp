#include "BatchWrite.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "params/ParamText.h"
#include "params/ParamTextFile.h"
#include "params/Xlsx.h"
#include "widgets/UserPrompt.h"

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

// A value typed into a spreadsheet becomes a number cell that shows no trailing zeros
// ("12" for 12.0). Its parameter's default, in the same row, shows the decimals the value
// has on the drive; without them the raw value would be off by a power of ten.
QString withDecimalsOf(const QString& number, const QString& defaultText) {
    bool isNumber = false;
    defaultText.toDouble(&isNumber);
    if (!IsNumText(defaultText) || !isNumber) return number;
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok) return number;
    return QString::number(v, 'f', DecimalCount(defaultText));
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
    events.OnReply = [this](TDeviceClass* d, uint16_t reg, uint32_t id) { ReplyPro(d, reg, id); };
    events.OnException = [this](uint32_t id, uint8_t code) { RefusedPro(id, code); };
    events.OnTimeout = [this](uint32_t id, const TCmdEntry&) { TimeoutPro(id); };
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
        FWaiting.clear();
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
    RowCursor = 0;
}

void TBatchWrite::FormShow() {
    D7 = FCore.CurDevice;
    for (size_t r = 1; r < Rows.size(); ++r) Rows[r][ColState].clear();
}

QString TBatchWrite::Title() const {
    return LangText(FCore.English, "批量修改变频器参数：", "device management：") +
           FCore.DeviceTitleText(D7);
}

QString TBatchWrite::FileTitle(const QString& fileName) const {
    return LangText(FCore.English, "批量修改变频器参数：", "Batch modification parameters：") +
           FCore.DeviceTitleText(D7) + QStringLiteral("  ") + QFileInfo(fileName).fileName();
}

TBatchWrite::TFileKind TBatchWrite::FileKind(const QString& fileName) {
    if (fileName.contains(QStringLiteral(".txt"), Qt::CaseInsensitive)) return TFileKind::Text;
    if (fileName.contains(QStringLiteral(".xls"), Qt::CaseInsensitive)) return TFileKind::Sheet;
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
        clearRows(1);
        if (OnRowsChanged) OnRowsChanged();
        FPrompt.ShowMessage(read.Message());
        return;
    }
    clearRows(static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) Rows[i + 1] = TextRow(lines[i]);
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

void TBatchWrite::readFailed(const QString& kind, const QString& error) {
    // The title names the new file already: the rows of the one before must not stay to be
    // sent under it.
    clearRows(1);
    if (OnRowsChanged) OnRowsChanged();
    FPrompt.ShowMessage(QStringLiteral("异常类名称：") + kind + QLatin1Char('\n') +
                        QStringLiteral("异常信息：") + error);
    FPrompt.ShowMessage(QStringLiteral("数据读入错误或者数据文件格式错误!"));
}

void TBatchWrite::LoadExcelFile(const QString& fileName) {
    TXlsxSheet sheet;
    if (const TResult read = ReadFirstSheet(fileName, sheet); !read) {
        readFailed(QStringLiteral("ReadError"), read.Message());
        return;
    }
    QString error;
    if (!FillFromSheet(sheet, error)) {
        readFailed(QStringLiteral("FormatError"), error);
        return;
    }
    if (OnRowsChanged) OnRowsChanged();
}

bool TBatchWrite::FillFromSheet(const TXlsxSheet& sheet, QString& error) {
    std::vector<QStringList> rows;
    if (!SheetRows(sheet, FCore.English, rows, error)) return false;
    clearRows(0);
    Rows.resize(1);
    for (QStringList& row : rows) Rows.push_back(std::move(row));
    return true;
}

bool TBatchWrite::SheetRows(const TXlsxSheet& sheet, bool english, std::vector<QStringList>& rows,
                            QString& error) {
    rows.clear();
    // Through the last row: a parameter in the sheet's last used row is read like any other.
    for (int b = FirstSheetRow; b <= sheet.LastRow(); ++b) {
        const QString name = sheet.Text(b, 2);
        if (name.isEmpty()) break;
        const QString defaultText = sheet.Text(b, 4);
        QString v = sheet.Text(b, 3);
        if (const TXlsxCell* cell = sheet.Cell(b, 3); cell && cell->Number)
            v = withDecimalsOf(v, defaultText);
        const int raw = ValueTextToRaw(v);
        QStringList row = emptyRow();
        row[ColName] = name;
        row[ColValue] = raw < 0 ? QString() : WordToHex(static_cast<uint16_t>(raw));
        row[ColAddress] = sheet.Text(b, 9);
        row[ColCommand] = QStringLiteral("06");
        // Rows still at their default are skipped unless the user clears the mark.
        row[ColState] = defaultText == v ? Skip : QString();
        if (HexTextToWord(row[ColAddress]) < 0) {
            error = LangText(english, "第 %1 行第 9 列不是寄存器地址：%2",
                             "row %1, column 9 holds no register address: %2")
                        .arg(b)
                        .arg(row[ColAddress]);
            rows.clear();
            return false;
        }
        rows.push_back(row);
    }
    if (rows.empty()) {
        error = LangText(english, "第 %1 行起没有参数", "no parameter rows from row %1 on")
                    .arg(FirstSheetRow);
        return false;
    }
    return true;
}

bool TBatchWrite::Sendable(int row) const {
    if (row < 1 || row >= static_cast<int>(Rows.size())) return false;
    const QStringList& r = Rows[static_cast<size_t>(row)];
    return r[ColValue].size() == 4 && HexTextToWord(r[ColValue]) >= 0 &&
           HexTextToWord(r[ColAddress]) >= 0 && r[ColState].isEmpty() &&
           functionOf(r[ColCommand]) != 0;
}

void TBatchWrite::Execute() {
    if (Rows.size() < 2 || Rows[1][ColAddress].isEmpty()) {
        FPrompt.ShowMessage(QStringLiteral("输入必须是数字！"));
        return;
    }
    if (!FPrompt.AskYesNo(LangText(FCore.English, "此操作要谨慎！确定要发送命令吗？",
                                   "Be careful! Sure to send the commands to the drive?")))
        return;
    if (!D7) return;
    // A text that passes the character check but is no positive number keeps the interval.
    bool ok = false;
    const int ms = IntervalText.toInt(&ok);
    if (IsNumText(IntervalText) && ok && ms > 0) IntervalMs = ms;
    if (FTimer) FTimer->setInterval(IntervalMs);
    RowCursor = 0;
    FAllSent = false;
    FRunning = true;
    step();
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

void TBatchWrite::step() {
    if (!Running()) return;
    for (;;) {
        const int next = RowCursor + 1;
        if (next >= static_cast<int>(Rows.size()) || isEmptyRow(Rows[static_cast<size_t>(next)])) {
            FAllSent = true;
            break;
        }
        if (!Sendable(next)) {
            RowCursor = next;
            continue;
        }
        setTimer(true);
        // No room, or the list refused the request (full, or an equal one waits): the row
        // stays to be sent and goes on a later step.
        if (static_cast<int>(FWaiting.size()) >= MaxWaiting) return;
        const QStringList& r = Rows[static_cast<size_t>(next)];
        TWaiting w{next,
                   D7->DevID(),
                   functionOf(r[ColCommand]),
                   static_cast<uint16_t>(HexTextToWord(r[ColAddress])),
                   static_cast<uint16_t>(HexTextToWord(r[ColValue])),
                   0};
        w.Id = FOwner.Send(w.Address, w.Function, w.Register, w.Value, 0);
        if (w.Id == 0) return;
        FWaiting.push_back(w);
        RowCursor = next;
        setState(next, Queued);
        SelectedRow = next;
        if (OnSelectRow) OnSelectRow(next);
        return;
    }
    // The run ends with the answer or the timeout of its last request, not before.
    if (FWaiting.empty()) finish();
}

std::deque<TBatchWrite::TWaiting>::iterator TBatchWrite::waitingFor(uint32_t id) {
    return std::find_if(FWaiting.begin(), FWaiting.end(),
                        [id](const TWaiting& w) { return w.Id == id; });
}

void TBatchWrite::settled() {
    if (FAllSent && FWaiting.empty())
        finish();
    else
        step(); // an answering drive gets its next row at once
}

void TBatchWrite::ReplyPro(TDeviceClass* Sender, uint16_t SendAdd, uint32_t id) {
    (void)SendAdd;
    const auto it = waitingFor(id);
    if (it == FWaiting.end()) return;
    const TWaiting w = *it;
    FWaiting.erase(it);
    const TReceBuf& rb = FCore.Comm.ReceBuf;
    // Only the drive written to, answering the function sent, has done the row's request;
    // and only the echo of this very write, or a read of as many registers as asked.
    const bool fromDrive =
        Sender && Sender->DevID() == w.Address && rb[0] == w.Address && rb[1] == w.Function;
    const bool answered = fromDrive && (w.Function == 6 ? (rb[2] << 8 | rb[3]) == w.Register &&
                                                              (rb[4] << 8 | rb[5]) == w.Value
                                                        : rb[2] == 2 * w.Value && rb[2] >= 2);
    if (!answered)
        setState(w.Row, QString());
    else if (w.Function == 3)
        setState(w.Row, WordToHex(static_cast<uint16_t>(rb[3] << 8 | rb[4])));
    else
        setState(w.Row, Done);
    settled();
}

void TBatchWrite::RefusedPro(uint32_t id, uint8_t code) {
    (void)code;
    // Not done, as a write unanswered: the next row goes at the next step, which leaves the
    // polling its turn.
    TimeoutPro(id);
}

void TBatchWrite::TimeoutPro(uint32_t id) {
    const auto it = waitingFor(id);
    if (it == FWaiting.end()) return;
    const int row = it->Row;
    FWaiting.erase(it);
    setState(row, QString());
    if (FAllSent && FWaiting.empty()) finish();
}

void TBatchWrite::finish() {
    setTimer(false);
    FRunning = false;
    if (OnRunEnd) OnRunEnd();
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
    for (TWaiting& w : FWaiting) {
        if (w.Row == a)
            w.Row = -1;
        else if (w.Row > a)
            --w.Row;
    }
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
