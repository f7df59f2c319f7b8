#include "TrendRecorder.h"

#include "common/DriveRegisters.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/DriveBadge.h"
#include "devices/MonitorValueNames.h"
#include "link/CommLayer.h"
#include "params/ParamDb.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {
const QString MessName = QStringLiteral("Trend");
const QString AddressPrefix = QStringLiteral("ModbusAddr=");
// The poll cycles a drive's silence is judged against: the newest few.
constexpr size_t CycleSamples = 8;
// A trip's fault code is read after its state: waited for this long, or two poll cycles.
constexpr int64_t FaultCodeWaitMs = 3000;

int64_t bootMs() {
#ifdef __linux__
    // The clock of the time since boot: no one sets it, and it goes on through a suspend.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#else
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
#endif
}

// The registers whose replies tell a drive's run state and fault.
bool isStateRegister(uint16_t reg) {
    return reg == DriveReg::StateRegister || reg == DriveReg::FaultRegister ||
           reg == DriveReg::DecFaultState;
}

int64_t medianOf(std::deque<int64_t> values) {
    if (values.empty()) return 0;
    const auto mid = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}
} // namespace

QString TrendFolderOf(const QString& settingsFolder, const QString& appDir) {
    // Blanks alone count as no setting. An absolute folder comes back from absoluteFilePath
    // unchanged.
    const QString folder = settingsFolder.trimmed();
    if (folder.isEmpty()) return appDir + QStringLiteral("Data/Trend");
    return QDir(appDir).absoluteFilePath(folder);
}

TTrendRecorder::TTrendRecorder(TDevList& list, TCommLayer& comm, TParamDb* db, bool english)
    : NowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
    , SteadyMs(&bootMs)
    , FList(list)
    , FComm(comm)
    , FDb(db)
    , FEnglish(english) {}

TTrendRecorder::~TTrendRecorder() {
    Stop();
}

bool TTrendRecorder::Start(const QString& folder, int days, int64_t megabytes) {
    Stop();
    FFolder = folder;
    FDays = days;
    FMegaBytes = megabytes;
    FWriter = std::make_unique<TTrendWriter>(folder);
    FWriter->SetRetention(days, megabytes);
    FWriter->SetScale(Scale);
    FWriter->SetSteadyClock(SteadyMs);
    if (WriterHook) FWriter->SetJobHook(WriterHook);
    FFailures = 0;
    FDropped = FDropSeen = FDropFrom = {};
    FDropping = false;
    FToldError.clear();
    FLastWall = FLastSteady = -1;
    // Fault records already in the log were read before: not recorded again.
    for (const TMess& m : FComm.MessList)
        if (m.bType == ShowFaultRecord)
            FFaultsSeen.insert({m.sName, m.bFault, m.w_Val[6], m.w_Val[7]});
    FResuming = false;
    if (!begin(NowMs())) {
        failed(FWriter->LastError());
        return false;
    }
    return true;
}

bool TTrendRecorder::begin(int64_t now) {
    if (!FWriter->Start(now)) return false;
    FRetryAt = -1;
    FStartSteady = SteadyMs();
    // What was seen of the drives before says nothing of them now: each gets its state at
    // the start again.
    FKnown.clear();
    FReplies = FList.WatchReplies(
        [this](TDeviceClass* dev, const TReply& answer) { reply(dev, answer.Register); });
    return true;
}

void TTrendRecorder::Stop() {
    FReplies = {};
    if (FWriter) {
        // The last second, written as recording stops, may fail too: said, as any other.
        const bool recording = FWriter->Started();
        FWriter->Stop(NowMs());
        if (!FWriter->WaitClosed(TTrendWriter::ExitWaitMs)) {
            ++FFailures;
            tell(LangText(FEnglish, "趋势记录：%1 在 %2 秒内未写完，未写入的部分丢失",
                          "trend recording: %1 was still being written after %2 s: what it "
                          "had not written yet is lost")
                     .arg(QDir::toNativeSeparators(FWriter->FilePath()))
                     .arg(TTrendWriter::ExitWaitMs / 1000),
                 ShowAlways);
        } else if (recording && FWriter->Failed()) {
            ++FFailures;
            tell(LangText(FEnglish, "趋势记录已停止：", "trend recording stopped: ") +
                     FWriter->LastError(),
                 ShowAlways);
        }
        dropsSeen(true);
        FDropped = FWriter->Dropped();
        tellNotices();
    }
    FWriter.reset();
    FRetryAt = -1;
}

bool TTrendRecorder::Recording() const {
    return FWriter && FWriter->Started();
}

QString TTrendRecorder::Folder() const {
    return FFolder;
}

QString TTrendRecorder::LastError() const {
    return FError;
}

TTrendDropped TTrendRecorder::Dropped() const {
    return FWriter ? FWriter->Dropped() : FDropped;
}

int TTrendRecorder::driveOf(TDeviceClass& dev) {
    TKnown& known = FKnown[dev.Serial];
    TTrendDrive d{static_cast<uint8_t>(dev.DevID()), dev.DevName, dev.sType, {}};
    const QString key = d.Key();
    // The names are looked up again only when the drive or its polling changed.
    if (known.Handle >= 0 && known.Key == key && known.Slices == dev.cmdLst.size())
        return known.Handle;
    if (FDb)
        for (const TMonitorValue& v : NamedMonitorValues(*FDb, dev))
            d.Values.push_back({v.Name, v.Unit, v.Ind, v.Dot});
    if (d.Values.empty())
        for (const TMonitSlice& s : dev.cmdLst)
            for (int k = 0; k < s.Length && s.Start + k < 256; ++k)
                d.Values.push_back(
                    {QStringLiteral("0x%1").arg(s.Register + k, 4, 16, QLatin1Char('0')).toUpper(),
                     QString(), static_cast<uint8_t>(s.Start + k), 0});
    // Another identity is another drive of the recording: its state is told anew.
    if (known.Handle >= 0 && known.Key != key) known = TKnown{};
    if (known.Handle < 0) {
        known.SinceWall = NowMs();
        known.SinceSteady = SteadyMs();
    }
    known.Key = key;
    known.Slices = dev.cmdLst.size();
    known.Handle = FWriter->Drive(d);
    return known.Handle;
}

TTrendRecorder::TKnown& TTrendRecorder::known(TDeviceClass& dev) {
    driveOf(dev);
    return FKnown[dev.Serial];
}

int64_t TTrendRecorder::silentMs(const TKnown& k) const {
    return std::max<int64_t>(SilentSeconds * 1000LL, 3 * medianOf(k.Cycles));
}

QString TTrendRecorder::stateWord(const TDeviceClass& dev, int look) const {
    switch (static_cast<TDriveLook>(look)) {
    case TDriveLook::Running:
        return QLatin1String(TrendState::Running);
    case TDriveLook::Stopped:
        return QLatin1String(TrendState::Stopped);
    case TDriveLook::Tripped: {
        QString name =
            FDb && dev.Fault ? FDb->GetFaultStr(dev.Fault, dev.sType, FEnglish) : QString();
        if (name.startsWith(QStringLiteral("not Find "))) name.clear();
        return name.isEmpty() ? QLatin1String(TrendState::Tripped)
                              : QLatin1String(TrendState::Tripped) + QStringLiteral(": ") + name;
    }
    default:
        return QLatin1String(TrendState::Offline);
    }
}

void TTrendRecorder::reply(TDeviceClass* dev, uint16_t reg) {
    if (!Recording() || !dev) return;
    const int64_t now = NowMs();
    const int64_t steady = SteadyMs();
    TKnown& k = known(*dev);
    // A silence this reply ends: said even when it fell between two ticks.
    if (!k.Silent && k.HeardSteady >= 0 && steady - k.HeardSteady > silentMs(k)) wentSilent(k);
    if (k.HeardSteady < 0 || k.Silent) {
        k.AnswerWall = now;
        k.AnswerSteady = steady;
        k.PendingOnline = k.Look == static_cast<int>(TDriveLook::Offline);
        k.Silent = false;
    }
    k.HeardWall = now;
    k.HeardSteady = steady;
    if (isStateRegister(reg)) {
        k.StateWall = now;
        k.StateSteady = steady;
    }
    for (size_t i = 0; i < dev->cmdLst.size(); ++i) {
        const TMonitSlice& s = dev->cmdLst[i];
        if (s.Register != reg) continue;
        if (s.Start + s.Length > dev->MonitBuf.size()) return;
        if (i == 0) {
            // The drive's poll cycle: the time between replies of its first block.
            if (k.BlockSteady >= 0) k.Cycles.push_back(steady - k.BlockSteady);
            if (k.Cycles.size() > CycleSamples) k.Cycles.pop_front();
            k.BlockSteady = steady;
        }
        FWriter->AddSample(k.Handle, s.Start, dev->MonitBuf.data() + s.Start, s.Length, now);
        return;
    }
}

void TTrendRecorder::wentSilent(TKnown& k) {
    const int offline = static_cast<int>(TDriveLook::Offline);
    if (k.Look < 0) {
        // Silent since recording of it began.
        FWriter->AddEvent(k.Handle, TTrendEventKind::StateAtStart,
                          k.HeardWall >= 0 ? k.HeardWall : k.SinceWall, 0,
                          QLatin1String(TrendState::Offline));
    } else if (k.Look != offline) {
        FWriter->AddEvent(k.Handle, TTrendEventKind::Offline, k.HeardWall);
    } else if (k.PendingOnline) {
        // It answered for a moment, too short to read its state.
        FWriter->AddEvent(k.Handle, TTrendEventKind::Online, k.AnswerWall);
        FWriter->AddEvent(k.Handle, TTrendEventKind::Offline, k.HeardWall);
    }
    k.Look = offline;
    k.PendingOnline = false;
    k.Silent = true;
    k.TripSteady = -1;
}

void TTrendRecorder::stateEvents(int64_t now, int64_t steady) {
    for (const auto& d : FList.FDeviceDatas) {
        TDeviceClass& dev = *d;
        if (!dev.IsEnabled()) continue; // not polled: its silence says nothing
        TKnown& k = known(dev);
        const int64_t limit = silentMs(k);
        const int64_t quietSince = k.HeardSteady >= 0 ? k.HeardSteady : k.SinceSteady;
        if (!k.Silent && steady - quietSince > limit) {
            wentSilent(k);
            continue;
        }
        if (k.Silent || k.HeardSteady < 0) continue;
        const TDriveLook look = DriveLookOf(dev, 255); // silence is judged above
        // A drive of another series than set tells no state of its own.
        if (look == TDriveLook::Waiting || look == TDriveLook::Mismatch) continue;
        // The state it answers in is the one read since it answers (again), not one from
        // before.
        if (k.StateSteady < k.AnswerSteady && steady - k.AnswerSteady < 2 * limit) continue;
        const int prev = k.Look;
        const int lookNo = static_cast<int>(look);
        const bool tripped = look == TDriveLook::Tripped;
        const bool newTrip =
            tripped && (prev != lookNo || (dev.Fault != 0 && dev.Fault != k.Fault));
        if (prev == lookNo && !newTrip) continue;
        const int64_t at = k.StateWall >= 0 ? k.StateWall : now;
        if (tripped && dev.Fault == 0) {
            // Tripped by its state, the fault code follows in a reply of its own.
            if (k.TripSteady < 0) {
                k.TripSteady = steady;
                k.TripWall = at;
            }
            if (steady - k.TripSteady < std::max<int64_t>(FaultCodeWaitMs, 2 * medianOf(k.Cycles)))
                continue;
        }
        const int code = tripped ? dev.Fault : 0;
        const int offline = static_cast<int>(TDriveLook::Offline);
        if (prev < 0) {
            FWriter->AddEvent(k.Handle, TTrendEventKind::StateAtStart, at, code,
                              stateWord(dev, lookNo));
        } else if (prev == offline) {
            FWriter->AddEvent(k.Handle, TTrendEventKind::Online, k.AnswerWall, code,
                              stateWord(dev, lookNo));
        } else {
            const int wasTripped = static_cast<int>(TDriveLook::Tripped);
            if (prev == wasTripped && !tripped)
                FWriter->AddEvent(k.Handle, TTrendEventKind::Reset, at);
            if (look == TDriveLook::Running && prev != lookNo) {
                FWriter->AddEvent(k.Handle, TTrendEventKind::Run, at);
            } else if (look == TDriveLook::Stopped &&
                       prev == static_cast<int>(TDriveLook::Running)) {
                FWriter->AddEvent(k.Handle, TTrendEventKind::Stop, at);
            } else if (newTrip) {
                // When its state said so, the code read after.
                FWriter->AddEvent(
                    k.Handle, TTrendEventKind::Trip, k.TripSteady >= 0 ? k.TripWall : at, code,
                    FDb ? FDb->GetFaultStr(dev.Fault, dev.sType, FEnglish) : QString());
            }
        }
        k.Look = lookNo;
        k.PendingOnline = false;
        k.TripSteady = -1;
        if (!tripped)
            k.Fault = 0;
        else if (dev.Fault != 0)
            k.Fault = dev.Fault;
    }
}

void TTrendRecorder::faultRecords(int64_t now) {
    for (const TMess& m : FComm.MessList) {
        if (m.bType != ShowFaultRecord || !m.sName.startsWith(AddressPrefix)) continue;
        // Two records are the same when name, fault code and both words match; insert tests and
        // marks in one step. The set outlives Stop and retries, and a record that arrives while
        // Tick waits for a retry stays unmarked, so it is recorded afterwards if still in the
        // list.
        if (!FFaultsSeen.insert({m.sName, m.bFault, m.w_Val[6], m.w_Val[7]}).second) continue;
        const uint8_t address = static_cast<uint8_t>(m.sName.mid(AddressPrefix.size()).toInt());
        // The record names the drive as it was when read.
        int handle = -1;
        TDeviceClass* dev = FList.GetDeviceInd(address);
        // If the address now belongs to a drive of another name or series, the event goes to an
        // identity built from the record itself, not to the present drive's history.
        if (dev && dev->DevName == m.sDevName && dev->sType == m.sSeries)
            handle = driveOf(*dev);
        else
            handle = FWriter->Drive({address, m.sDevName, m.sSeries, {}});
        // The event lies at the time the record carries, which may be well before this tick; now
        // stands in only when that time is invalid.
        const int64_t t = m.dTime.isValid() ? m.dTime.toMSecsSinceEpoch() : now;
        FWriter->AddEvent(handle, TTrendEventKind::Fault, t, m.bFault,
                          FDb ? FDb->GetFaultStr(m.bFault, m.sSeries, FEnglish) : QString());
    }
}

void TTrendRecorder::clockCheck(int64_t now, int64_t steady) {
    if (FLastWall >= 0 && Recording()) {
        const int64_t expected = FLastWall + (steady - FLastSteady);
        const int64_t jump = now - expected;
        if (std::abs(jump) > ClockJumpMs)
            FWriter->AddEvent(
                -1, TTrendEventKind::ClockJump, now,
                static_cast<int>(std::llround(static_cast<double>(jump) / 1000.0)),
                QStringLiteral("clock set %1 by %2 s: it read %3 before")
                    .arg(jump < 0 ? QStringLiteral("back") : QStringLiteral("forward"))
                    .arg(static_cast<double>(std::abs(jump)) / 1000.0, 0, 'f', 1)
                    .arg(TrendTimeText(expected)));
    }
    FLastWall = now;
    FLastSteady = steady;
}

void TTrendRecorder::tell(const QString& text, uint8_t showCount) {
    FComm.AddMess(text, MessName, 0, showCount);
    if (OnMessage) OnMessage(text);
}

// Drops begin: said once, naming the file; they end (a commit taken again, or the stop): said
// with what was dropped.
void TTrendRecorder::dropsSeen(bool ending) {
    const TTrendDropped now = FWriter->Dropped();
    const bool dropping = now.Commits > FDropSeen.Commits;
    const QString file = QDir::toNativeSeparators(FWriter->FilePath());
    if (dropping && !FDropping && !ending) {
        FDropping = true;
        FDropFrom = FDropSeen;
        tell(LangText(FEnglish, "趋势记录：磁盘跟不上 %1 的写入，跟上之前的记录被丢弃",
                      "trend recording: the disk does not keep up with %1: what is recorded "
                      "is dropped until it does")
                 .arg(file),
             ShowAlways);
    } else if (FDropping && (!dropping || ending)) {
        FDropping = false;
        tell(LangText(FEnglish, "趋势记录：磁盘跟不上 %1 的写入时丢弃了 %2 个回复和 %3 个事件",
                      "trend recording: %2 replies and %3 events were dropped while the disk "
                      "did not keep up with %1")
                 .arg(file)
                 .arg(now.Replies - FDropFrom.Replies)
                 .arg(now.Events - FDropFrom.Events),
             ShowAlways);
    }
    FDropSeen = now;
}

void TTrendRecorder::tellNotices() {
    if (!FWriter) return;
    for (const QString& notice : FWriter->TakeNotices())
        tell(LangText(FEnglish, "趋势记录：", "trend recording: ") + notice, ShowAlways);
}

void TTrendRecorder::failed(const QString& why) {
    FError = why;
    FReplies = {};
    FRetryAt = SteadyMs() + RetrySeconds * 1000LL;
    // A retry that failed at its first write is the same stop as before.
    const bool same = FResuming;
    FResuming = false;
    if (!same) ++FFailures;
    if (why == FToldError) return;
    FToldError = why;
    // Polling goes on; the banner says what is not being recorded, and until when.
    tell((same ? LangText(FEnglish, "趋势记录仍停止：%1（%2 秒后重试）",
                          "trend recording still stopped: %1 (tried again in %2 s)")
               : LangText(FEnglish, "趋势记录已停止：%1（%2 秒后重试）",
                          "trend recording stopped: %1 (tried again in %2 s)"))
             .arg(why)
             .arg(RetrySeconds),
         ShowAlways);
}

void TTrendRecorder::Tick() {
    if (!FWriter) return;
    const int64_t now = NowMs();
    const int64_t steady = SteadyMs();
    clockCheck(now, steady);
    if (!FWriter->Started()) {
        if (FRetryAt < 0) {
            // The writing thread failed since the last tick: the folder is let go.
            const QString why = FWriter->LastError();
            FWriter->Stop(now);
            tellNotices();
            failed(why);
            return;
        }
        if (steady < FRetryAt) return;
        if (!begin(now)) {
            FRetryAt = steady + RetrySeconds * 1000LL;
            FError = FWriter->LastError();
            // A new reason is said; the same one again is not, every 30 s.
            if (FError != FToldError) {
                FToldError = FError;
                tell(LangText(FEnglish, "趋势记录仍停止：%1（%2 秒后重试）",
                              "trend recording still stopped: %1 (tried again in %2 s)")
                         .arg(FError)
                         .arg(RetrySeconds),
                     ShowAlways);
            }
            return;
        }
        // The writer gives the file the stop where what it wrote ends, and why.
        FResuming = true;
        FResumeCommits = FWriter->Written();
    }
    stateEvents(now, steady);
    faultRecords(now);
    const bool ok = FWriter->Commit(now);
    tellNotices();
    dropsSeen(false);
    if (!ok) {
        const QString why = FWriter->LastError();
        FWriter->Stop(now);
        failed(why);
        return;
    }
    if (FResuming && FWriter->Written() > FResumeCommits) {
        // Written again: the stop is over.
        FResuming = false;
        FToldError.clear();
        tell(LangText(FEnglish, "趋势记录继续：", "trend recording goes on: ") +
                 QDir::toNativeSeparators(FFolder),
             ShowBrief);
    }
}

bool TTrendRecorder::Flush(int timeoutMs) {
    return !FWriter || FWriter->Flush(timeoutMs);
}
