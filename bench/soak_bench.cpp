// The link for minutes against the drivesim program on a faulty line: eight drives of both
// families (and a ninth, disabled), drivesim dropping, corrupting and splitting replies, or
// answering later than the timeout. Prints, for each phase, how the requests ended and whether
// the counters add up, how evenly the drives were asked, whether the monitor values the
// program shows are the simulator's, and the resident memory as the minutes pass.
//
//   bench_soak [SECONDS]   seconds per phase (default 120)
//
// A batch write under the same faults joins as a phase of its own when the batch writer lands.

#include "BusInstallation.h"
#include "DriveSim.h"
#include "LinkAudit.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/LinePort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int Drives = 8;

struct TPhase {
    const char* Name;
    QStringList SimOptions;
    int TimeMs;
};

long residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * ::sysconf(_SC_PAGESIZE) / 1024 : -1;
}

// Monitor words of a standing drive that do not move: output frequency 0, fault 0, word 14
// fixed at 500, word 26 the run state (3 stopped on the hex family, 1 on the decimal one).
int wrongWords(const TDeviceClass& dev) {
    if (dev.MonitBuf.size() < 32) return -1;
    const uint16_t stopped = dev.IsDecimal() ? 1 : 3;
    const std::pair<int, uint16_t> fixed[] = {{0, 0}, {8, 0}, {14, 500}, {26, stopped}};
    int wrong = dev.State == stopped ? 0 : 1;
    for (const auto& [word, value] : fixed) wrong += dev.MonitBuf[word] != value;
    return wrong;
}

void runPhase(const TPhase& phase, int seconds) {
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    std::vector<TBusDrive> drives = AlternatingDrives(Drives);
    drives.push_back({Drives + 1, false, false});
    WriteBusInstallation(appDir, drives, QStringLiteral("none"), phase.TimeMs);
    TDriveSim sim(dir.path());
    if (!sim.Start(QStringList{"--appdir", appDir} + phase.SimOptions)) {
        std::printf("%s: drivesim did not start\n", phase.Name);
        return;
    }
    WriteBusInstallation(appDir, drives, sim.Link, phase.TimeMs);

    TMainCore core(appDir, std::make_unique<TLinePort>(), true);
    core.StartUp();
    QElapsedTimer clock;
    clock.start();
    TLinkAudit audit(*core.DevList, [&clock] { return clock.elapsed(); });
    if (!core.ConncetSerial()) {
        std::printf("%s: cannot open %s\n", phase.Name, qPrintable(sim.Link));
        return;
    }
    std::vector<long> memory;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&memory] { memory.push_back(residentKiB()); });
    sample.start(seconds * 100); // ten samples
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    sample.stop();
    const TCommLayer& c = core.Comm;
    const bool addsUp = TLinkAudit::CountersAddUp(c, core.DevList->b_SerialBusy).isEmpty();

    long fewest = -1, most = 0;
    int64_t silence = 0;
    for (int a = 1; a <= Drives; ++a) {
        const long n = audit.Sends.count(a) ? audit.Sends[a].Count : 0;
        fewest = fewest < 0 ? n : std::min(fewest, n);
        most = std::max(most, n);
        silence = std::max(silence, audit.MaxGapMs(a));
    }
    int wrong = 0, unread = 0;
    for (const auto& dev : core.DevList->FDeviceDatas) {
        if (!dev->IsEnabled()) continue;
        const int w = wrongWords(*dev);
        if (w < 0) ++unread;
        else wrong += w;
    }

    std::printf("%s (drivesim %s, TimeMs %d), %d s:\n", phase.Name,
                qPrintable(phase.SimOptions.join(QLatin1Char(' '))), phase.TimeMs, seconds);
    std::printf("  %s\n", qPrintable(TLinkAudit::Counters(c)));
    std::printf("  counters add up: %s; in flight at the end: %d; event messages: %zu\n",
                addsUp ? "yes" : "NO", core.DevList->b_SerialBusy, c.MessList.size());
    std::printf("  requests per enabled drive %ld..%ld, longest silence of a drive %lld ms, "
                "disabled drive asked %ld times\n",
                fewest, most, static_cast<long long>(silence),
                audit.Sends.count(Drives + 1) ? audit.Sends[Drives + 1].Count : 0L);
    std::printf("  monitor words unlike the simulator's: %d (drives never read: %d)\n", wrong,
                unread);
    std::printf("  resident memory, KiB, every %d s:", seconds / 10);
    for (long kib : memory) std::printf(" %ld", kib);
    std::printf("\n\n");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 120;
    const TPhase phases[] = {
        {"dropped, corrupted and split replies", {"--drop", "0.1", "--bad-crc", "0.1", "--split"},
         80},
        {"replies after the timeout", {"--delay", "60"}, 50},
        {"replies around the timeout", {"--delay", "45", "--split"}, 50},
    };
    std::printf("%d drives of both families and one disabled, on a pseudo-terminal\n\n", Drives);
    for (const TPhase& phase : phases) runPhase(phase, seconds);
    return 0;
}
