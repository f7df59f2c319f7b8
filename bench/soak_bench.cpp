// The link for minutes against the drivesim program on a faulty line: eight drives of both
// families (and a ninth, disabled), drivesim dropping, corrupting and splitting replies, or
// answering later than the timeout. Prints, for each phase, how the requests ended and whether
// the counters add up, how evenly the drives were asked, whether the monitor values the
// program shows are the simulator's, and the resident memory as the minutes pass.
//
// A last phase runs batch writes under the same faults, round after round, to two running
// and two standing drives of both families: how many rows ended "OK" and how many did not (and
// why, as the drive's registers tell once read back over the line), and how many "OK" rows'
// registers differ from the simulator's (none may).
//
//   bench_soak [SECONDS]   seconds per phase (default 120)
//
// Ends with the checks that failed, and exit status 1, when one did.

#include "BatchTally.h"
#include "BusInstallation.h"
#include "DriveSim.h"
#include "LinkAudit.h"
#include "RecordingPrompt.h"
#include "SimDrive.h"
#include "StandingWords.h"
#include "TestFiles.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/LinePort.h"
#include "paramtools/batchwrite/BatchWrite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <unistd.h>

namespace {
constexpr int Drives = 8;
constexpr int Baud = 9600; // drivesim's and the installation's
const QStringList FaultyLine{"--drop", "0.1", "--bad-crc", "0.1", "--split"};

struct TPhase {
    const char* Name;
    QStringList SimOptions;
    int TimeMs;
    bool AllLate; // every reply comes after the link has given up waiting for it
};

long residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * ::sysconf(_SC_PAGESIZE) / 1024 : -1;
}

// How long the link waits for the reply of the longest polled request, the 32 monitor words:
// the send interval, or the reply's own time on the wire when that is longer.
int longestWaitMs(int timeMs) {
    TSendBuf read{};
    read[0] = 1;
    read[1] = 3;
    read[5] = TSimDrive::MonitorWords;
    read[SendLenByte] = 8;
    return std::max(timeMs, TDevList::ReplyWireMs(read, Baud));
}

// Runs the event loop until done() or the time is up; false on the time.
bool runUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || t.elapsed() >= ms) loop.quit();
    });
    check.start(10);
    if (!done()) loop.exec();
    return done();
}

// The installation and drivesim of a phase, and the program's core on the line.
struct TBusRun {
    QTemporaryDir Dir;
    QString AppDir;
    std::unique_ptr<TDriveSim> Sim;
    std::unique_ptr<TMainCore> Core;
    QElapsedTimer Clock;
    std::unique_ptr<TLinkAudit> Audit;

    // False, with the failure in failures, when drivesim or the port does not start.
    bool start(const char* name, const QStringList& simOptions, int timeMs, QStringList& failures) {
        AppDir = Dir.path() + QLatin1Char('/');
        std::vector<TBusDrive> drives = AlternatingDrives(Drives);
        drives.push_back({Drives + 1, false, false});
        WriteBusInstallation(AppDir, drives, QStringLiteral("none"), timeMs);
        Sim = std::make_unique<TDriveSim>(Dir.path());
        if (!Sim->Start(QStringList{"--appdir", AppDir} + simOptions)) {
            failures << QStringLiteral("%1: drivesim did not start").arg(QLatin1String(name));
            std::printf("%s\n", qPrintable(failures.last()));
            return false;
        }
        WriteBusInstallation(AppDir, drives, Sim->Link, timeMs);
        Core = std::make_unique<TMainCore>(AppDir, std::make_unique<TLinePort>(), true);
        Core->StartUp();
        Clock.start();
        Audit = std::make_unique<TLinkAudit>(*Core->DevList, [this] { return Clock.elapsed(); });
        if (!Core->ConncetSerial()) {
            failures << QStringLiteral("%1: cannot open %2").arg(QLatin1String(name), Sim->Link);
            std::printf("%s\n", qPrintable(failures.last()));
            return false;
        }
        return true;
    }

    // The longest silence of an enabled drive, and how often the disabled one was asked.
    void printPolling() const {
        long fewest = -1, most = 0;
        int64_t silence = 0;
        for (int a = 1; a <= Drives; ++a) {
            const long n = Audit->Sends.count(a) ? Audit->Sends.at(a).Count : 0;
            fewest = fewest < 0 ? n : std::min(fewest, n);
            most = std::max(most, n);
            silence = std::max(silence, Audit->MaxGapMs(a));
        }
        std::printf("  requests per enabled drive %ld..%ld, longest silence of a drive %lld ms, "
                    "disabled drive asked %ld times\n",
                    fewest, most, static_cast<long long>(silence),
                    Audit->Sends.count(Drives + 1) ? Audit->Sends.at(Drives + 1).Count : 0L);
    }

    // Adds a failure when the counters do not add up.
    void printCounters(const char* name, QStringList& failures) const {
        const TCommLayer& c = Core->Comm;
        const bool addsUp = TLinkAudit::CountersAddUp(c, Core->DevList->b_SerialBusy).isEmpty();
        std::printf("  %s\n", qPrintable(TLinkAudit::Counters(c)));
        std::printf("  counters add up: %s; in flight at the end: %d; event messages: %zu\n",
                    addsUp ? "yes" : "NO", Core->DevList->b_SerialBusy, c.MessList.size());
        if (!addsUp)
            failures << QStringLiteral("%1: the counters do not add up").arg(QLatin1String(name));
    }
};

void runPhase(const TPhase& phase, int seconds, QStringList& failures) {
    TBusRun bus;
    if (!bus.start(phase.Name, phase.SimOptions, phase.TimeMs, failures)) return;
    // Where every reply is late, each one taken: which drive, and how long after its request.
    QStringList taken;
    if (phase.AllLate)
        bus.Core->DevList->OnReceiveMainEvent = [&bus, &taken](TDeviceClass* dev,
                                                               const TReply& reply) {
            const uint16_t reg = reply.Register;
            const auto it = bus.Audit->Sends.find(dev->DevID());
            const int64_t now = bus.Clock.elapsed();
            taken << QStringLiteral("drive %1 register %2 at %3 s, %4 ms after its request")
                         .arg(dev->DevID())
                         .arg(reg, 4, 16, QLatin1Char('0'))
                         .arg(now / 1000.0, 0, 'f', 1)
                         .arg(it == bus.Audit->Sends.end() ? -1 : now - it->second.LastMs);
        };
    std::vector<long> memory;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&memory] { memory.push_back(residentKiB()); });
    sample.start(seconds * 100); // ten samples
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    sample.stop();

    bus.Core->DevList->OnReceiveMainEvent = nullptr;

    // Only words the program received are compared; the others are counted apart.
    TStandingWords words;
    int unread = 0;
    for (const auto& dev : bus.Core->DevList->FDeviceDatas) {
        if (!dev->IsEnabled()) continue;
        const TStandingWords w = CheckStandingWords(*dev);
        words.Wrong += w.Wrong;
        words.NotRead += w.NotRead;
        unread += w.NotRead > 0;
    }
    const TCommLayer& c = bus.Core->Comm;
    const QString name = QLatin1String(phase.Name);
    std::printf("%s (drivesim %s, TimeMs %d), %d s:\n", phase.Name,
                qPrintable(phase.SimOptions.join(QLatin1Char(' '))), phase.TimeMs, seconds);
    bus.printCounters(phase.Name, failures);
    if (phase.AllLate) {
        std::printf("  replies taken in time: %d (every reply is late: none may be), late "
                    "replies dropped: %d\n",
                    c.RightCount, c.DropCount);
        for (const QString& t : taken.mid(0, 5)) std::printf("    %s\n", qPrintable(t));
        if (c.RightCount > 0)
            failures << QStringLiteral("%1: %2 late replies taken").arg(name).arg(c.RightCount);
    }
    bus.printPolling();
    std::printf("  monitor words unlike the simulator's: %d (none may be); not read: %d, of %d "
                "drives\n",
                words.Wrong, words.NotRead, unread);
    if (words.Wrong > 0)
        failures << QStringLiteral("%1: %2 monitor words unlike the simulator's")
                        .arg(name)
                        .arg(words.Wrong);
    // Where replies come in time, every drive answers within the phase: a word never read
    // is a check not made.
    if (!phase.AllLate && words.NotRead > 0)
        failures << QStringLiteral("%1: %2 monitor words of %3 drives never read")
                        .arg(name)
                        .arg(words.NotRead)
                        .arg(unread);
    std::printf("  resident memory, KiB, every %d s:", seconds / 10);
    for (long kib : memory) std::printf(" %ld", kib);
    std::printf("\n\n");
    std::fflush(stdout);
}

// Reads single registers of drives over the program's link, one request at a time, each
// until a reply came back whole: a dropped or spoilt reply is asked again. A request goes on
// the pace's tick, so that the polling keeps its turns.
class TReadBack {
public:
    static constexpr int Tries = 20;
    static constexpr int PaceMs = 100;

    explicit TReadBack(TMainCore& core)
        : FCore(core) {}

    std::map<std::pair<uint8_t, uint16_t>, uint16_t> Values;

    // False when a register could not be read in Tries requests or in time.
    bool Read(const std::vector<std::pair<uint8_t, uint16_t>>& registers) {
        FTodo.assign(registers.begin(), registers.end());
        FTries = 0;
        TReplyEvents events;
        events.OnReply = [this](TDeviceClass*, const TReply&) { onReply(); };
        events.OnException = [this](uint32_t, uint8_t) { onTimeout(); };
        events.OnTimeout = [this](uint32_t, const TCmdEntry&) { onTimeout(); };
        FOwner = FCore.DevList->NewReplyOwner(std::move(events));
        QTimer pace;
        QObject::connect(&pace, &QTimer::timeout, [this] { queue(); });
        pace.start(PaceMs);
        queue();
        const bool done = runUntil([this] { return FTodo.empty(); }, 600'000);
        FOwner.Reset();
        return done && FFailed == 0;
    }

private:
    // Only one read of ours waits at a time: whatever reaches the owner answers it.
    bool isOurs() const { return !FTodo.empty() && FQueued; }
    void queue() {
        if (FTodo.empty() || FQueued) return;
        FQueued = FOwner.Send(FTodo.front().first, 3, FTodo.front().second, 1, 0) != 0;
    }
    void onReply() {
        if (!isOurs()) return;
        const TReceBuf& rb = FCore.Comm.ReceBuf;
        Values[FTodo.front()] = static_cast<uint16_t>(rb[3] << 8 | rb[4]);
        next();
    }
    void onTimeout() {
        if (!isOurs()) return;
        FQueued = false;
        if (++FTries < Tries) return;
        ++FFailed;
        next();
    }
    void next() {
        FTodo.pop_front();
        FQueued = false;
        FTries = 0;
    }

    TMainCore& FCore;
    TReplyOwner FOwner;
    std::deque<std::pair<uint8_t, uint16_t>> FTodo;
    bool FQueued = false;
    int FTries = 0;
    int FFailed = 0;
};

// Batch writes under the faults, round after round until the time is up: each round writes
// a set of parameters to each of four drives, each parameter to a value the drive does not
// hold, and reads every written register back.
void runBatchPhase(int seconds, QStringList& failures) {
    constexpr int RowsPerDrive = 40;
    const int running[] = {1, 2};
    const int written[] = {1, 2, 3, 4}; // both families, running and standing
    const char* name = "batch writes under the same faults";
    TBusRun bus;
    // Running drives refuse the parameters that may be changed only while stopped.
    if (!bus.start(name, FaultyLine + QStringList{"--set", "1:0x2000=1", "--set", "2:0x2000=10"},
                   80, failures))
        return;

    // What each drive holds, as far as the bench knows: drivesim's drives start from the
    // database, as these do, and take what was read back after each round.
    std::map<int, std::unique_ptr<TSimDrive>> held;
    for (int a : written) {
        const QString series = a % 2 ? QStringLiteral("KM410") : QStringLiteral("QX530R");
        TParamTable params;
        if (const QString e = params.Load(bus.AppDir + QStringLiteral("Lst/InverterD.jpg"), series);
            !e.isEmpty()) {
            failures << QStringLiteral("%1: %2").arg(QLatin1String(name), e);
            std::printf("%s\n", qPrintable(failures.last()));
            return;
        }
        held[a] = std::make_unique<TSimDrive>(uint8_t(a), series, std::move(params), 1);
    }

    TRecordingPrompt prompt;
    QElapsedTimer clock;
    clock.start();
    int rounds = 0, rows = 0, ok = 0, notOk = 0, refused = 0, lost = 0, tookValue = 0, strange = 0,
        unread = 0, okUnread = 0;
    int64_t runMs = 0, silence = 0;
    QStringList mismatches;
    while (rounds == 0 || clock.elapsed() < seconds * 1000LL) {
        ++rounds;
        std::map<int, std::map<uint16_t, uint16_t>> sets;
        std::map<int, std::vector<QStringList>> results;
        for (int a : written) {
            const QString file = bus.Dir.filePath(QStringLiteral("set%1.txt").arg(a));
            WriteFile(file, ChangedParamSet(*held[a], RowsPerDrive, sets[a]));
            bus.Core->CurDevice = bus.Core->DevList->GetDeviceInd(a);
            TBatchWrite bw(*bus.Core, prompt);
            bw.FormShow();
            bw.LoadFile(file);
            bool ended = false;
            bw.OnRunEnd = [&ended] { ended = true; };
            // Who the link asks while the rows go out.
            const int64_t from = clock.elapsed();
            TLinkAudit during(*bus.Core->DevList, [&clock] { return clock.elapsed(); });
            bw.Execute();
            if (!runUntil([&ended] { return ended; }, 300'000)) {
                failures << QStringLiteral("%1: the run for drive %2 did not end")
                                .arg(QLatin1String(name))
                                .arg(a);
                std::printf("%s\n", qPrintable(failures.last()));
                return;
            }
            runMs += clock.elapsed() - from;
            for (int d = 1; d <= Drives; ++d) {
                const auto it = during.Sends.find(d);
                const int64_t first =
                    it == during.Sends.end() ? clock.elapsed() : it->second.FirstMs;
                silence = std::max({silence, first - from, during.MaxGapMs(d)});
            }
            bus.Core->DevList->OnSendEvent = nullptr; // the audit goes
            results[a] = bw.Rows;
            rows += static_cast<int>(sets[a].size());
        }

        std::vector<std::pair<uint8_t, uint16_t>> registers;
        for (const auto& [a, set] : sets)
            for (const auto& [reg, value] : set) registers.emplace_back(uint8_t(a), reg);
        TReadBack readBack(*bus.Core);
        readBack.Read(registers);
        for (int a : written) {
            const auto holds = [&](uint16_t reg) -> std::optional<uint16_t> {
                const auto it = readBack.Values.find({uint8_t(a), reg});
                if (it == readBack.Values.end()) return std::nullopt;
                return it->second;
            };
            const TBatchTally tally = TallyBatchRows(results[a], sets[a], holds);
            ok += tally.Ok;
            notOk += tally.NotOk;
            // An "OK" row whose register could not be read back is no register seen to differ.
            for (qsizetype i = 0; i < tally.Mismatches.size(); ++i) {
                if (!holds(tally.MismatchRegisters[size_t(i)]))
                    ++okUnread;
                else
                    mismatches << QStringLiteral("drive %1 %2").arg(a).arg(tally.Mismatches[i]);
            }
            const bool runs =
                std::find(std::begin(running), std::end(running), a) != std::end(running);
            for (uint16_t reg : tally.NotOkRegisters) {
                const std::optional<uint16_t> now = holds(reg);
                const TParamDef* def = held[a]->Params().Find(reg);
                if (!now)
                    ++unread;
                else if (*now == sets[a][reg])
                    ++tookValue; // written, but the echo was lost
                else if (*now != held[a]->ParamValue(reg))
                    ++strange;
                else if (runs && def && def->Attribute == 1)
                    ++refused;
                else
                    ++lost;
            }
            for (const auto& [reg, value] : sets[a])
                if (const auto now = holds(reg)) held[a]->Preset(reg, *now, nullptr);
        }
    }

    std::printf("%s (drivesim %s, TimeMs 80), %d rounds in %lld s:\n", name,
                qPrintable(FaultyLine.join(QLatin1Char(' '))), rounds,
                static_cast<long long>(clock.elapsed() / 1000));
    std::printf("  drives written: 1 (hex family) and 2 (decimal family) running, 3 and 4 "
                "standing, up to %d parameters each a round\n",
                RowsPerDrive);
    std::printf("  rows written %d: \"OK\" %d, not \"OK\" %d\n", rows, ok, notOk);
    std::printf("  not \"OK\", as the registers read back tell: refused by a running drive %d, "
                "lost to the faults %d, taken by the drive with its echo lost %d, "
                "register not read back %d, register holding a third value %d\n",
                refused, lost, tookValue, unread, strange);
    std::printf("  \"OK\" rows whose register differs from the simulator's: %lld (none may be); "
                "not read back: %d\n",
                static_cast<long long>(mismatches.size()), okUnread);
    for (const QString& m : mismatches.mid(0, 5)) std::printf("    %s\n", qPrintable(m));
    if (!mismatches.isEmpty())
        failures << QStringLiteral("%1: %2 \"OK\" rows whose register differs from the "
                                   "simulator's")
                        .arg(QLatin1String(name))
                        .arg(mismatches.size());
    // Rows not read back are rows not checked.
    if (okUnread > 0)
        failures << QStringLiteral("%1: %2 \"OK\" rows not read back")
                        .arg(QLatin1String(name))
                        .arg(okUnread);
    bus.printCounters(name, failures);
    std::printf("  the rows went out in %lld s; longest silence of a drive meanwhile %lld ms\n",
                static_cast<long long>(runMs / 1000), static_cast<long long>(silence));
    std::printf("  messages to the user: %lld\n\n", static_cast<long long>(prompt.Messages.size()));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 120;
    // Late for every request: beyond the longest wait of the link, by more than a tick and
    // the scheduling of two processes.
    const int lateMs = longestWaitMs(50) + 50;
    const TPhase phases[] = {
        {"dropped, corrupted and split replies", FaultyLine, 80, false},
        {"replies after the timeout", {"--delay", QString::number(lateMs)}, 50, true},
        // Late for the short reads only: the monitor block's wire time is longer.
        {"replies around the timeout", {"--delay", "45", "--split"}, 50, false},
    };
    std::printf("%d drives of both families and one disabled, on a pseudo-terminal\n\n", Drives);
    QStringList failures;
    for (const TPhase& phase : phases) runPhase(phase, seconds, failures);
    runBatchPhase(seconds, failures);
    if (failures.isEmpty()) {
        std::printf("bench_soak: every check held\n");
        return 0;
    }
    std::printf("bench_soak: FAILED, %lld check(s):\n", static_cast<long long>(failures.size()));
    for (const QString& f : failures) std::printf("  %s\n", qPrintable(f));
    return 1;
}
