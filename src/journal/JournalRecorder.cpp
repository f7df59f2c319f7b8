#include "JournalRecorder.h"

#include "common/DriveRegisters.h"
#include "common/LangText.h"
#include "common/SeriesFamily.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "params/ParamDb.h"
#include "params/ParamStatements.h"
#include "params/ParamText.h"

#include <QDateTime>
#include <algorithm>
#include <optional>

namespace {
const QString MessName = QStringLiteral("Journal");
// The longest read whose values are kept as values read.
constexpr int MostRegisters = 64;
// Writes journaled unanswered whose late acknowledgement can still find their entry.
constexpr size_t KeptUnanswered = 64;

// Every record of the series by its register, as the parameter list shows its values. A query
// of its own: the browse sets the parameter windows hand on are left as they are.
std::map<int, TJournalRecorder::TParam> ParamsOf(TParamDb& db, const QString& series) {
    std::map<int, TJournalRecorder::TParam> params;
    TResultSet q(db.Connect1);
    if (!OpenTypeParams(q, series)) return params;
    for (q.First(); !q.Eof(); q.Next())
        params[q.FieldByName(QStringLiteral("ID")).AsInteger()] = {
            q.FieldByName(QStringLiteral("FunctNo")).AsString().trimmed(),
            q.FieldByName(QStringLiteral("Name")).AsString().trimmed(),
            q.FieldByName(QStringLiteral("Unit")).AsString().trimmed(),
            q.FieldByName(QStringLiteral("DotPosition")).AsInteger(),
            q.FieldByName(QStringLiteral("MinValue")).AsString().trimmed()};
    return params;
}
} // namespace

TJournalRecorder::TJournalRecorder(TDevList& list, TCommLayer& comm, TParamDb* db, bool english)
    : NowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
    , CommandSource(LangText(english, "实时监控面板", "monitor panel"))
    , FList(list)
    , FComm(comm)
    , FDb(db)
    , FEnglish(english) {}

TJournalRecorder::~TJournalRecorder() {
    if (!FPending.empty()) flush(true);
}

bool TJournalRecorder::Open(const QString& fileName) {
    FFileName = fileName;
    // Kept whether or not the file opens: a journal busy now may open at the next write.
    FWrites = FList.WatchWrites([this](const TWriteEnd& w) { ended(w); });
    FReads = FList.WatchReplies([this](TDeviceClass*, const TReply& reply) {
        // Register reads; not the oscilloscope's blocks of capture memory.
        if (reply.Function != 3 || static_cast<int>(reply.Words.size()) > MostRegisters) return;
        const uint32_t drive = uint32_t{reply.Address} << 16;
        for (size_t k = 0; k < reply.Words.size(); ++k)
            FLastRead[drive | static_cast<uint16_t>(reply.Register + k)] = reply.Words[k];
    });
    if (FJournal.Open(fileName)) return true;
    tell(FJournal.LastError());
    return false;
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

const TJournalRecorder::TParam* TJournalRecorder::paramOf(const QString& series, uint16_t reg) {
    if (!FDb || series.isEmpty() || !FDb->ISConnect()) return nullptr;
    auto found = FParams.find(series);
    // The series' records once: a batch of two thousand writes asks for each of them.
    if (found == FParams.end()) found = FParams.emplace(series, ParamsOf(*FDb, series)).first;
    const auto it = found->second.find(reg);
    return it == found->second.end() ? nullptr : &it->second;
}

void TJournalRecorder::ended(const TWriteEnd& w) {
    const uint32_t key = uint32_t{w.Address} << 16 | w.Register;
    // The value before: the last one read, by whichever window.
    const auto read = FLastRead.find(key);
    const std::optional<uint16_t> before =
        read != FLastRead.end() ? std::optional<uint16_t>(read->second) : w.Before;
    // What the drive took is its value now, for the next write's "before".
    if (w.Result == TWriteEnd::Written || w.Result == TWriteEnd::AcknowledgedLate)
        FLastRead[key] = w.Value;
    // A write journaled unanswered and acknowledged after all: its own entry says so.
    if (w.Result == TWriteEnd::AcknowledgedLate) {
        const auto waiting = std::find_if(FPending.begin(), FPending.end(),
                                          [&w](const auto& p) { return p.second == w.Id; });
        if (waiting != FPending.end()) {
            waiting->first.Result = TJournalResult::AcknowledgedLate;
            waiting->second = 0;
            flush(false);
            return;
        }
        const auto row = std::find_if(FUnansweredRows.begin(), FUnansweredRows.end(),
                                      [&w](const auto& r) { return r.first == w.Id; });
        if (row != FUnansweredRows.end()) {
            const int64_t id = row->second;
            FUnansweredRows.erase(row);
            if (FJournal.IsOpen() && FJournal.MarkAcknowledgedLate(id)) return;
            tell(FJournal.IsOpen() ? FJournal.LastError()
                                   : QStringLiteral("no journal open to note a late "
                                                    "acknowledgement"));
            return;
        }
    }
    TJournalEntry e;
    e.T = NowMs();
    e.Address = w.Address;
    if (const TDeviceClass* dev = FList.GetDeviceInd(w.Address)) {
        e.DriveName = dev->DevName;
        e.Series = dev->sType;
    }
    e.Register = w.Register;
    const TParam* param = paramOf(e.Series, w.Register);
    // Registers that are no parameter: the monitor panel's commands and frequency.
    TParam own;
    const bool decimal = IsDecimalFamily(e.Series);
    const bool command = !param && w.Register == DriveReg::CommandWord;
    if (command) {
        own.Name = LangText(FEnglish, "控制命令字", "command word");
        param = &own;
    } else if (!param && !decimal && w.Register == DriveReg::HexShareOfMaximum) {
        own = {{},
               LangText(FEnglish, "频率设定（最大频率的百分比）",
                        "frequency setting (share of the maximum)"),
               QStringLiteral("%"),
               2,
               {}};
        param = &own;
    } else if (!param && decimal && w.Register == DriveReg::DecCommFrequency) {
        own = {{},
               LangText(FEnglish, "通讯频率设定", "frequency setting (serial link)"),
               QStringLiteral("Hz"),
               SeriesIn(e.Series, "QX530R QX530VR") ? 1 : 2,
               {}};
        param = &own;
    }
    const auto text = [&](uint16_t v) {
        if (command) {
            const QString name = TDeviceClass::CommandText(v, decimal, FEnglish);
            return name.isEmpty() ? QString::number(v) : QStringLiteral("%1 %2").arg(v).arg(name);
        }
        // As the parameter list and the editor show it: signed where the minimum is negative.
        return param ? ParamValueText(&v, param->Dot, param->Minimum, Scale, 1)
                     : QString::number(v);
    };
    if (param) {
        e.Code = param->Code;
        e.Name = param->Name;
        e.Unit = param->Unit;
    }
    if (before) e.Before = text(*before);
    e.After = text(w.Value);
    switch (w.Result) {
    case TWriteEnd::Written:
        e.Result = TJournalResult::Written;
        break;
    case TWriteEnd::Refused:
        e.Result = TJournalResult::Refused;
        break;
    case TWriteEnd::Unanswered:
        e.Result = TJournalResult::Unanswered;
        break;
    case TWriteEnd::AcknowledgedLate:
        e.Result = TJournalResult::AcknowledgedLate;
        break;
    }
    e.Exception = w.Exception;
    e.Sends = w.Sends;
    if (w.Owner == TWriteEnd::ManualOwner)
        e.Source = LangText(FEnglish, "总线监视面板（手工发送）", "bus monitor (typed frame)");
    else if (w.Owner == 0)
        e.Source = CommandSource;
    else
        e.Source = FList.OwnerSource(w.Owner);
    FPending.emplace_back(std::move(e), w.Result == TWriteEnd::Unanswered ? w.Id : 0);
    if (FPending.size() > MostWaiting) {
        FPending.pop_front();
        ++FLost;
    }
    flush(false);
}

void TJournalRecorder::flush(bool now) {
    if (FFileName.isEmpty()) return;
    if (!now && NowMs() < FRetryAtMs) return;
    const auto failed = [this] {
        FRetryAtMs = NowMs() + RetryMs;
        tell(FJournal.LastError());
    };
    if (!FJournal.IsOpen() && !FJournal.Open(FFileName)) return failed();
    while (!FPending.empty()) {
        int64_t row = 0;
        if (!FJournal.Append(FPending.front().first, &row)) return failed();
        if (const uint32_t id = FPending.front().second; id != 0) {
            FUnansweredRows.emplace_back(id, row);
            if (FUnansweredRows.size() > KeptUnanswered) FUnansweredRows.pop_front();
        }
        FPending.pop_front();
    }
    FRetryAtMs = 0;
    FTold = false;
    if (FLost == 0) return;
    // Said once the journal takes entries again, so that the gap is known.
    tell(LangText(FEnglish, "等待写入时丢失了 %1 条记录", "%1 entries were lost while waiting")
             .arg(FLost));
    FLost = 0;
    FTold = false;
}
