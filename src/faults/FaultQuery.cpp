/*
 * Drives a step-by-step read of a drive's fault log and turns the event log into grid texts and
 * CSV. StartRead queues the first request. From then on each matching reply passes through
 * OnReceive, which hands its words to FLog, stores a finished entry and either queues the next
 * request or ends the read. Timeouts, refusals and removal of the device end it through endRead as
 * well, so FStatus alone tells whether replies still matter. The grid methods keep no copy of the
 * log: they work out the listed positions again on each call.
 */
#include "FaultQuery.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "common/SaveFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "params/ParamText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {
// The column order is shared by both header arrays, the switch in CellText and DisplayColumn, so a
// column moved in one has to move in all of them.
const char* const HeadersZh[TFaultQuery::ColumnCount] = {
    "序号",     "设备名称", "故障信息", "开始时间",  "显示",      "运行频率Hz", "电流",
    "母线电压", "更新时间", "运行状态", "上电时间M", "运行时间M", "类型"};
const char* const HeadersEn[TFaultQuery::ColumnCount] = {
    "NO",      "deviceName", "fault inf", "State Time", "display",    "Run Hz", "Current",
    "Valtage", "End Time",   "State",     "Time M",     "Run Time M", "Type"};

// How a fault record names its drive in the event log, followed by the address.
constexpr QLatin1String AddressPrefix("ModbusAddr=");

QString timeText(const QDateTime& t) {
    return t.toString(QStringLiteral("MM-dd hh:mm:ss"));
}

// The divisor is a double, so the division keeps its fraction: word 4512 with divisor 100 and 2
// decimals gives "45.12".
QString scaled(uint16_t word, double divisor, int decimals) {
    return QString::number(word / divisor, 'f', decimals);
}

// A field of the CSV file, quoted when it holds a separator, a quote or a line break.
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added; the other way round the outer
    // quotes would be doubled too. The text a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

TFaultQuery::TFaultQuery(TMainCore& core)
    : FCore(core) {
    // The callbacks hold this, which is why the object can't be copied. FOwner and FWatch are
    // declared last and so are destroyed first, while the members their callbacks use still exist.
    TReplyEvents events;
    events.OnReply = [this](TDeviceClass* dev, const TReply& reply) { OnReceive(dev, reply); };
    events.OnException = [this](uint32_t, uint8_t) { OnRefused(); };
    events.OnTimeout = [this](uint32_t, const TCmdEntry& request) { OnTimeout(request); };
    FOwner = core.DevList->NewReplyOwner(std::move(events));
    FWatch = core.DevList->WatchRemoval([this](TDeviceClass* dev) { DeviceRemoving(dev); });
}

// Close changes the status without calling OnReadEnded, so no window code runs from the
// destructor.
TFaultQuery::~TFaultQuery() {
    Close();
}

void TFaultQuery::Show() {
    D3 = FCore.CurDevice;
    // What a read of another drive said is not this drive's.
    if (D3 != FShownFor && !Reading()) {
        // FShownFor is only compared as a pointer, never followed, so it may outlive the device it
        // pointed to.
        FStatus = TStatus::Idle;
        Entries.clear();
        FStored = 0;
        FNew = 0;
    }
    FShownFor = D3;
}

// A fault record is decided by its address text alone and never falls through to the name tests.
// The whole text is compared, so address 1 doesn't match "ModbusAddr=12".
bool TFaultQuery::ofDrive(const TMess& m) const {
    if (!D3) return false;
    const uint8_t a = D3->DevID();
    if (TMessLog::IsFaultRecord(m)) return m.sName == QString(AddressPrefix) + QString::number(a);
    if (m.sName == D3->DevName) return true;
    // A frame in the log starts with the address it came from.
    const QString frame = QStringLiteral("%1 ").arg(a, 2, 16, QLatin1Char('0')).toUpper();
    // The address is matched as two upper-case hex digits and a space: address 10 looks for "0A "
    // at the start of the text, or right after "unexpected reply ".
    return (m.sName == QLatin1String("ReceiveErr") || m.sName == QLatin1String("CRCErr")) &&
           (m.sInfo.startsWith(frame) ||
            m.sInfo.startsWith(QStringLiteral("unexpected reply ") + frame));
}

// Returns positions in MessList, not messages; they hold only until the log changes, so callers
// fetch them anew instead of keeping them.
std::vector<int> TFaultQuery::shown() const {
    std::vector<int> rows;
    const auto& log = FCore.Comm.MessList;
    for (int i = 0; i < static_cast<int>(log.size()); ++i)
        if (!OnlyThisDrive || ofDrive(log[static_cast<size_t>(i)])) rows.push_back(i);
    return rows;
}

QString TFaultQuery::Caption() const {
    const QString caption = LangText(FCore.English, "故障查询", "fault query");
    return D3 ? caption + QStringLiteral("  ") + FCore.DeviceTitleText(D3) : caption;
}

TResult TFaultQuery::StartRead() {
    if (!D3) return TResult::Failure(QStringLiteral("DevClass is NULL"));
    // A second press during a read counts as success and leaves the running read untouched.
    if (Reading()) return TResult::Success();
    Vala = {};
    Entries.clear();
    FStored = 0;
    FNew = 0;
    FDriveName = D3->DevName;
    FDriveAddress = D3->DevID();
    FLog = TFaultLogRead();
    // Set before queueRead, which can end the read at once with Refused; set afterwards, it would
    // overwrite that result and leave the query waiting for ever. Success is returned even then,
    // so the caller looks at Reading() to learn whether the read is still under way.
    FStatus = TStatus::Reading;
    queueRead();
    return TResult::Success();
}

// Needs a device in D3 and a log that isn't done, as Next() is valid only then. A nonzero result
// from Send is taken as queued.
void TFaultQuery::queueRead() {
    const TFaultLogRead::TRequest next = FLog.Next();
    TCommLayer& comm = FCore.Comm;
    const uint8_t address = D3->DevID();
    if (FOwner.Send(address, 3, next.Register, next.Count, 0) != 0) return;
    // The same read may still wait in the list from a read the user left before its answer:
    // its reply serves this read as well. Otherwise the list is full.
    for (int i = 0; i < comm.CmdList.size(); ++i) {
        // Bytes 2 and 3 hold the register, high byte first: 0x12 and 0x34 give 0x1234. The
        // parentheses are needed because == binds tighter than |.
        const TCmdEntry& e = comm.CmdList[i];
        if (e[0] == address && e[1] == 3 && (e[2] << 8 | e[3]) == next.Register) return;
    }
    endRead(TStatus::Refused);
}

void TFaultQuery::OnReceive(TDeviceClass* dev, const TReply& reply) {
    Q_UNUSED(dev);
    if (!Reading() || !D3) return;
    // Only the answer of this drive to the read waited for counts; the polling of the other
    // drives goes on meanwhile.
    const TFaultLogRead::TRequest expected = FLog.Next();
    // Matching the register as well as the address keeps a reply to another read of the same drive
    // from being taken as the entry waited for.
    if (reply.Address != D3->DevID() || reply.Function != 3 || reply.Register != expected.Register)
        return;
    // A reply with fewer registers than were read is taken as bad.
    const std::vector<uint16_t> words(
        reply.Words.begin(), reply.Words.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                                       reply.Words.size(), expected.Count)));
    // A first reply whose newest code is 0 is taken without adding a record, so only growth of the
    // list shows that there is an entry to store.
    const size_t before = FLog.Records().size();
    // Surplus words were cut off above, so only a short reply fails here: 8 words where the first
    // read asked for 11 end the read as BadReply. Entries stored earlier stay.
    if (!FLog.Take(words)) {
        endRead(TStatus::BadReply);
        return;
    }
    Vala[9] = FLog.Codes()[1];
    Vala[10] = FLog.Codes()[2];
    if (FLog.Records().size() > before) {
        const TFaultLogRead::TRecord& record = FLog.Records().back();
        std::copy(record.begin(), record.end(), Vala.begin());
        store();
    }
    // With three faults this runs three times, for reads of 11, 8 and 8 registers. With a fault
    // only in the newest entry the log is done after the first reply.
    if (!FLog.Done())
        queueRead();
    else
        endRead(FLog.Records().empty() ? TStatus::NoFault : TStatus::Done);
}

// Files the entry now in Vala[0..8]. It goes into Entries whether or not the event log keeps it,
// so Entries can hold more than FStored counts.
void TFaultQuery::store() {
    std::array<uint16_t, 9> record{};
    std::copy(Vala.begin(), Vala.begin() + 9, record.begin());
    Entries.push_back(record);
    if (D3->AddFaultArr(record)) ++FNew;
    // Counted as the log holds it, so that the status line never reports an entry the log
    // did not keep.
    const QString name = QString(AddressPrefix) + QString::number(D3->DevID());
    const auto& log = FCore.Comm.MessList;
    // Must follow AddFaultArr, so that a record just added is found too. The same fault is
    // recognised by drive address, code and data words 6 and 7; the code is compared by its low
    // byte, so 0x0105 matches a stored 5.
    if (std::any_of(log.begin(), log.end(), [&](const TMess& m) {
            return TMessLog::IsFaultRecord(m) && m.sName == name &&
                   m.bFault == (record[8] & 0xFF) && m.w_Val[6] == record[6] &&
                   m.w_Val[7] == record[7];
        }))
        ++FStored;
}

void TFaultQuery::OnTimeout(const TCmdEntry& request) {
    if (!Reading() || !D3) return;
    // The read waited for was sent once and dropped unanswered.
    if (request[0] == D3->DevID() && request[1] == 3 &&
        EntryRegister(request) == FLog.Next().Register)
        endRead(TStatus::NoAnswer);
}

// An exception carries no register to compare here, so whichever one arrives during a read ends
// it; outside a read it is ignored.
void TFaultQuery::OnRefused() {
    if (Reading()) endRead(TStatus::DriveRefused);
}

// The status is set before the callback, because the window reads StatusText and Reading from
// inside it.
void TFaultQuery::endRead(TStatus status) {
    FStatus = status;
    if (OnReadEnded) OnReadEnded();
}

// The request may stay in the command list. A late reply is dropped by the Reading() test in
// OnReceive, and a new read can make use of the waiting request in queueRead.
void TFaultQuery::Close() {
    if (Reading()) FStatus = TStatus::Idle;
}

void TFaultQuery::DeviceRemoving(const TDeviceClass* dev) {
    if (!dev || dev != D3) return;
    // Cleared before endRead, whose callback rebuilds the grid: ofDrive would otherwise use the
    // device being removed. With no device it matches nothing.
    D3 = nullptr;
    if (Reading()) endRead(TStatus::DeviceGone);
}

QString TFaultQuery::StatusText() const {
    const TLangText text(FCore.English);
    QString what;
    switch (FStatus) {
    case TStatus::Idle:
        // The drive the read button reads.
        return D3 ? text("当前设备：", "drive: ") +
                        DriveNameText(D3->DevName, D3->DevID(), FCore.English)
                  : text("没有选中设备", "no drive selected");
    case TStatus::Reading:
        what = text("正在读取变频器故障记录…", "reading the drive's fault log…");
        break;
    case TStatus::Done:
        // The arguments fill %1 and then %2: three entries in the log, one of them new, read "3
        // faults, 1 new".
        what = text("读取完成，故障记录 %1 条，新增 %2 条", "fault log read, %1 faults, %2 new")
                   .arg(FStored)
                   .arg(FNew);
        break;
    case TStatus::NoFault:
        what = text("变频器没有故障记录", "the drive's fault log is empty");
        break;
    case TStatus::NoAnswer:
        what = FStored == 0
                   ? text("变频器没有应答，可再次读取", "the drive did not answer; read again")
                   : text("变频器没有应答（已读 %1 条），可再次读取",
                          "the drive did not answer after %1 faults; read again")
                         .arg(FStored);
        break;
    case TStatus::BadReply:
        what = text("变频器应答不完整，可再次读取", "incomplete reply from the drive; read again");
        break;
    case TStatus::Refused:
        what = text("请求队列已满，请稍后再读", "the request queue is full; read again later");
        break;
    case TStatus::DriveRefused:
        what = text("变频器拒绝读取故障记录", "the drive refused to give its fault log");
        break;
    case TStatus::DeviceGone:
        what = text("设备已删除", "the device was deleted");
        break;
    }
    // Uses the name and address saved by StartRead, since D3 may be null by now.
    return DriveNameText(FDriveName, FDriveAddress, FCore.English) + text("：", ": ") + what;
}

// "ModbusAddr=5" yields address 5, joined with the device name stored in the record. If no number
// follows the prefix, the raw source text is shown.
QString TFaultQuery::driveOf(const TMess& m) const {
    if (!TMessLog::IsFaultRecord(m) || !m.sName.startsWith(AddressPrefix)) return m.sName;
    bool ok = false;
    const int address = m.sName.mid(AddressPrefix.size()).toInt(&ok);
    return ok ? DriveNameText(m.sDevName, address, FCore.English) : m.sName;
}

QStringList TFaultQuery::Headers(bool english) {
    QStringList headers;
    for (int c = 0; c < ColumnCount; ++c)
        headers << QString::fromUtf8(english ? HeadersEn[c] : HeadersZh[c]);
    return headers;
}

int TFaultQuery::RowCount() const {
    // Five listed messages give 6 rows with the header; none gives 2, the second being blank
    // because CellText finds no message for it.
    return std::max(2, static_cast<int>(shown().size()) + 1);
}

QString TFaultQuery::CellText(int row, int column) const {
    const std::vector<int> rows = shown();
    const int at =
        row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row - 1)] : -1;
    const TMess* m = at >= 0 ? FCore.Comm.GetMess(at) : nullptr;
    if (!m) return {};
    const auto& w = m->w_Val;
    switch (column) {
    case 0:
        // The number is the place in the whole log, not the grid row: with the filter on, messages
        // at positions 2 and 6 show 3 and 7. ToggleDisplay relies on this to find the message
        // again.
        return QString::number(at + 1);
    case 1:
        return driveOf(*m);
    case 2:
        return FCore.MessFaultText(*m);
    case 3:
        return timeText(m->dTime);
    case 4:
        return m->ISShow ? QStringLiteral("True") : QStringLiteral("False");
    case 5:
        return scaled(w[0], 100.0, 2);
    case 6:
        return scaled(w[1], 10.0, 1);
    case 7:
        return scaled(w[2], 10.0, 1);
    case 8:
        return timeText(m->eTime);
    case 9:
        return QString::number(w[5]);
    case 10:
        return QString::number(w[6]);
    case 11:
        return scaled(w[7], 10.0, 1);
    case 12:
        return QString::number(m->bType);
    default:
        return {};
    }
}

bool TFaultQuery::ToggleDisplay(int column, const QString& numberText) {
    if (column != DisplayColumn) return false;
    bool ok = false;
    const int n = numberText.toInt(&ok);
    // Turns the shown number back into a position, "7" into 6. The blank row's empty text fails
    // the conversion and changes nothing.
    TMess* m = ok && n >= 1 ? FCore.Comm.GetMess(n - 1) : nullptr;
    if (!m) return false;
    m->ISShow = !m->ISShow;
    return true;
}

bool TFaultQuery::ClearAll() {
    return FCore.Comm.ClearMess();
}

QString TFaultQuery::ProposedCsvName() const {
    return FCore.AppDir + QStringLiteral("Data/faults-") +
           FCore.Comm.now().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".csv");
}

TResult TFaultQuery::SaveCsv(const QString& fileName) const {
    QStringList lines;
    QStringList fields;
    for (const QString& h : Headers(FCore.English)) fields << csvField(h);
    lines << fields.join(QLatin1Char(','));
    // Counts the listed messages instead of using RowCount, whose minimum of 2 would put a blank
    // record in the file when nothing is listed. The drive filter applies to the file as well.
    const int rows = static_cast<int>(shown().size());
    for (int r = 1; r <= rows; ++r) {
        fields.clear();
        for (int c = 0; c < ColumnCount; ++c) fields << csvField(CellText(r, c));
        lines << fields.join(QLatin1Char(','));
    }
    // The export folder Data/ may not exist yet in a fresh installation.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // The byte-order mark lets spreadsheet programs read the Chinese texts as UTF-8.
    return SaveWholeFile(
        fileName,
        "\xEF\xBB\xBF" + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}
