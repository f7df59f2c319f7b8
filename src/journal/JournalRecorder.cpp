/*
 * Turns each ended write into a journal entry. Open() sets two watches on the device list: replies
 * to register reads fill FLastRead, and ended writes go to ended(), which names the register,
 * looks up the value before, notes an acknowledged value in FLastRead and appends the entry. A
 * journal that cannot be opened or written is reported through tell().
 */
#include "JournalRecorder.h"

#include "common/DriveRegisters.h"
#include "common/LangText.h"
#include "common/SeriesFamily.h"
#include "common/ValueFormat.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "params/ParamDb.h"

#include <QDateTime>

namespace {
const QString MessName = QStringLiteral("Journal");
// The longest read whose values are kept as values read.
constexpr int MostRegisters = 64;
} // namespace

TJournalRecorder::TJournalRecorder(TDevList& list, TCommLayer& comm, TParamDb* db, bool english)
    : NowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
    , CommandSource(LangText(english, "实时监控面板", "monitor panel"))
    , FList(list)
    , FComm(comm)
    , FDb(db)
    , FEnglish(english) {}

TJournalRecorder::~TJournalRecorder() = default;

bool TJournalRecorder::Open(const QString& fileName) {
    // Emptied before the file is opened and set again only after success, so that a failed Open()
    // holds no write watch.
    FWrites = {};
    if (!FJournal.Open(fileName)) {
        tell(FJournal.LastError());
        return false;
    }
    FWrites = FList.WatchWrites([this](const TWriteEnd& w) { ended(w); });
    FReads = FList.WatchReplies([this](TDeviceClass*, uint16_t reg) {
        const TReceBuf& rb = FComm.ReceBuf;
        // Register reads; not the oscilloscope's blocks of capture memory.
        if (rb[1] != 3 || rb[2] > 2 * MostRegisters) return;
        // The key has the address in the upper 16 bits and the register in the lower: drive 3,
        // register 0x2000 gives 0x00032000. Byte 2 counts the data bytes, which follow high byte
        // first: 13 88 00 32 read from register 0x0100 stores 5000 there and 50 at 0x0101. The
        // cast keeps reg + k from carrying into the address.
        const uint32_t drive = uint32_t{rb[0]} << 16;
        for (int k = 0; k < rb[2] / 2; ++k)
            FLastRead[drive | static_cast<uint16_t>(reg + k)] =
                static_cast<uint16_t>(rb[3 + 2 * k] << 8 | rb[4 + 2 * k]);
    });
    return true;
}

void TJournalRecorder::tell(const QString& why) {
    // One message for a run of failures; ended() resets FTold when an append succeeds again.
    if (FTold) return;
    FTold = true;
    FComm.AddMess(LangText(FEnglish, "调试记录未能保存（写入变频器不受影响）：",
                           "the commissioning log is not kept (writes to drives go on): ") +
                      why,
                  MessName, 0, ShowAlways);
}

const TSeriesRecord* TJournalRecorder::recordOf(const QString& series, uint16_t reg) {
    if (!FDb || series.isEmpty() || !FDb->ISConnect()) return nullptr;
    // A series without records is cached as well, as an empty map, and is not asked for again.
    auto found = FRecords.find(series);
    // The series' records once: a batch of two thousand writes asks for each of them.
    if (found == FRecords.end())
        found = FRecords.emplace(series, SeriesRecordsByRegister(*FDb, series)).first;
    const auto it = found->second.find(reg);
    return it == found->second.end() ? nullptr : &it->second;
}

void TJournalRecorder::ended(const TWriteEnd& w) {
    TJournalEntry e;
    e.T = NowMs();
    e.Address = w.Address;
    // Without a device at this address the name and series stay empty; recordOf() then finds
    // nothing, and the entry is still written.
    if (const TDeviceClass* dev = FList.GetDeviceInd(w.Address)) {
        e.DriveName = dev->DevName;
        e.Series = dev->sType;
    }
    e.Register = w.Register;
    const TSeriesRecord* record = recordOf(e.Series, w.Register);
    // Registers that are no parameter: the monitor panel's commands and frequency.
    TSeriesRecord own;
    const bool decimal = IsDecimalFamily(e.Series);
    // A record from the database wins over the built-in names below. Otherwise record may point to
    // own, which therefore has to live as long as text() is used.
    const bool command = !record && w.Register == DriveReg::CommandWord;
    if (command) {
        own.Name = LangText(FEnglish, "控制命令字", "command word");
        record = &own;
    } else if (!record && !decimal && w.Register == DriveReg::HexShareOfMaximum) {
        own = {{},
               LangText(FEnglish, "频率设定（最大频率的百分比）",
                        "frequency setting (share of the maximum)"),
               QStringLiteral("%"),
               2};
        record = &own;
    } else if (!record && decimal && w.Register == DriveReg::DecCommFrequency) {
        own = {{},
               LangText(FEnglish, "通讯频率设定", "frequency setting (serial link)"),
               QStringLiteral("Hz"),
               SeriesIn(e.Series, "QX530R QX530VR") ? 1 : 2};
        record = &own;
    }
    const auto text = [&](uint16_t v) {
        if (command) {
            const QString name = TDeviceClass::CommandText(v, decimal, FEnglish);
            return name.isEmpty() ? QString::number(v) : QStringLiteral("%1 %2").arg(v).arg(name);
        }
        return record ? FormatValue(&v, static_cast<uint16_t>(record->Dot), {}, 1)
                      : QString::number(v);
    };
    if (record) {
        e.Code = record->Code;
        e.Name = record->Name;
        e.Unit = record->Unit;
    }
    // A value seen in a read or set by the last acknowledged write is preferred to the one the
    // ended write carries. The lookup has to come before FLastRead is updated below: with 10 read,
    // then 20 and 30 written, the entries say 10 to 20 and 20 to 30.
    const auto read = FLastRead.find(uint32_t{w.Address} << 16 | w.Register);
    if (read != FLastRead.end())
        e.Before = text(read->second);
    else if (w.Before)
        e.Before = text(*w.Before);
    e.After = text(w.Value);
    e.Result = w.Result == TWriteEnd::Written   ? TJournalResult::Written
               : w.Result == TWriteEnd::Refused ? TJournalResult::Refused
                                                : TJournalResult::Unanswered;
    e.Exception = w.Exception;
    if (w.Owner == TWriteEnd::ManualOwner)
        e.Source = LangText(FEnglish, "总线监视面板（手工发送）", "bus monitor (typed frame)");
    else if (w.Owner == 0)
        e.Source = CommandSource;
    else
        e.Source = FList.OwnerSource(w.Owner);
    // What the drive took is its value now, for the next write's "before".
    if (w.Result == TWriteEnd::Written) FLastRead[uint32_t{w.Address} << 16 | w.Register] = w.Value;
    if (FJournal.Append(e)) {
        FTold = false;
        return;
    }
    tell(FJournal.LastError());
}
