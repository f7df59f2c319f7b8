// Bus throughput side by side: DriveDesk's link (device list and scheduler over QSerialPort,
// no windows), a libmodbus tight loop and mbpoll, each polling one read of 12 registers from
// drivesim with wire timing, at 115200 and 9600 baud. Prints replies per second against the
// wire limit, DriveDesk's CPU time per reply beside libmodbus', the time of one exchange and
// the time lost to stalls of the machine, the pacing at the default send interval, its peak
// resident memory, and for each goal its ratio and whether it is met.
//
// CPU time on a virtual machine varies by a factor of two to five from run to run (other
// guests, the drive simulator's own wakes), and the machine's state drifts over seconds. So
// DriveDesk and libmodbus run at the same time, each on a simulator of its own, for several
// rounds at 115200; each round's ratio compares two runs made under the same conditions, and
// the goals are judged on the median of those ratios. The medians of each master's own
// figures are shown beside them.
//
//   bench_bus [SECONDS [ROUNDS]]         (default 3 seconds per measurement, 10 rounds)
//   bench_bus SECONDS BAUD SENDMS FAST   DriveDesk alone, for profiling
//   bench_bus --poll LINK BAUD SENDMS FAST SECONDS   the link on a simulator already running

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "link/QtSerialPort.h"

#include "CpuTime.h"
#include "DriveSim.h"
#include "SamplePaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {
// Parameters P0.00..P0.11: a plain cyclic read with no follow-up requests of its own.
constexpr uint16_t Register = 0xF000;
constexpr int Count = 12;

// drivesim with one hex-family drive at address 1, wire timing at the given baud.
class TSim {
public:
    QTemporaryDir Dir;
    TDriveSim Sim{Dir.path()};
    const QString& Link = Sim.Link;

    bool start(int baud) {
        return Sim.Start({"--drive", "1:KM410", "--db", SampleLst(QStringLiteral("InverterD.jpg")),
                          "--baud", QString::number(baud), "--baud-delay"});
    }
};

struct TRun {
    double replies = 0;   // per second
    double timeouts = 0;  // per second
    double cpuUs = 0;     // per reply, the link's thread
    double processUs = 0; // per reply, the whole process
    // Milliseconds from each write to the next: the pacing as the line sees it.
    std::vector<double> intervalsMs;
    double peakMiB = 0; // the polling process's peak resident memory
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

// DriveDesk's link polling the drive on link in this process.
TRun pollLink(const QString& link, int baud, uint16_t sendMs, bool fastSend, double seconds) {
    TCommLayer comm;
    TQtSerialPort port;
    port.PortName = link;
    port.BaudRate = baud;
    TDevList list(comm, port, true);
    list.SendMs = sendMs;
    list.FaseSend = fastSend;
    list.AddDevice(QStringLiteral("bench"), QStringLiteral("01"));
    comm.AddSendCmd(1, 3, Register, Count, 90);
    long replies = 0, timeouts = 0;
    list.OnReceiveMainEvent = [&replies](TDeviceClass*, const TReply&) { ++replies; };
    list.OnOutTimeMainEvent = [&timeouts] { ++timeouts; };
    QElapsedTimer clock;
    clock.start();
    std::vector<double> writesMs;
    writesMs.reserve(static_cast<size_t>(seconds * 1000));
    long repliesBeforeLastWrite = 0;
    list.OnSendEvent = [&](const TSendBuf&) {
        writesMs.push_back(clock.nsecsElapsed() / 1e6);
        repliesBeforeLastWrite = replies;
    };
    if (!port.Open()) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(link),
                     qPrintable(port.LastError()));
        return {};
    }
    const double cpu0 = CpuSeconds(RUSAGE_THREAD);
    const double process0 = CpuSeconds(RUSAGE_SELF);
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, qApp,
                       &QCoreApplication::quit);
    QCoreApplication::exec();
    // The replies from the first request to the last one, as libmodbus' loop counts its own:
    // a run cut off mid-exchange counts neither the exchange nor its time.
    const double elapsed = writesMs.size() < 2 ? 0 : (writesMs.back() - writesMs.front()) / 1000.0;
    replies = repliesBeforeLastWrite;
    const double cpu = CpuSeconds(RUSAGE_THREAD) - cpu0;
    const double process = CpuSeconds(RUSAGE_SELF) - process0;
    port.Close();
    if (!replies || elapsed <= 0) return {};
    TRun r{replies / elapsed, timeouts / elapsed, cpu / replies * 1e6, process / replies * 1e6, {}};
    for (size_t i = 1; i < writesMs.size(); ++i)
        r.intervalsMs.push_back(writesMs[i] - writesMs[i - 1]);
    return r;
}

// One master polling a simulator of its own, in a process of its own: DriveDesk's link (this
// program with --poll, so that the simulator's pipes and the other masters' child watches do
// not sit in its poll) or the libmodbus loop.
class TMasterRun {
public:
    bool StartDriveDesk(int baud, uint16_t sendMs, bool fastSend, double seconds) {
        FDriveDesk = true;
        return start(baud, QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--poll"), QString::number(baud), QString::number(sendMs),
                      QString::number(fastSend ? 1 : 0), QString::number(seconds)},
                     seconds);
    }
    bool StartLibmodbus(int baud, double seconds) {
        FDriveDesk = false;
        return start(baud, QStringLiteral(MODBUS_POLL_PATH),
                     {QString::number(baud), QString::number(seconds)}, seconds);
    }

    // Waits for the process and reads its figures; empty when it failed.
    TRun Finish() {
        if (!FProcess.waitForFinished(static_cast<int>(FSeconds * 1000) + 10000)) return {};
        const QList<QByteArray> lines = FProcess.readAllStandardOutput().split('\n');
        const QList<QByteArray> f = lines.value(0).split(' ');
        TRun r;
        if (FDriveDesk) {
            // Replies/s, timeouts/s, CPU us per reply (thread, process), peak memory.
            if (f.size() != 5) return {};
            r = {f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), {},
                 f[4].toDouble()};
        } else {
            // Good reads, failed reads, CPU microseconds per good read and seconds from the
            // first read's call to the last one's return (the loop alone).
            if (f.size() != 4 || f[3].toDouble() <= 0) return {};
            const double span = f[3].toDouble();
            r = {f[0].toLong() / span, f[1].toLong() / span, f[2].toDouble(), f[2].toDouble(), {}};
        }
        // Then the milliseconds from each write to the next (DriveDesk) or of each read.
        for (const QByteArray& v : lines.value(1).split(' '))
            if (!v.isEmpty()) r.intervalsMs.push_back(v.toDouble());
        return r;
    }

private:
    bool start(int baud, const QString& program, QStringList args, double seconds) {
        FSeconds = seconds;
        if (!FSim.start(baud)) return false;
        // The link first for DriveDesk, the device first for libmodbus' loop.
        args.insert(FDriveDesk ? 1 : 0, FSim.Link);
        FProcess.start(program, args);
        return FProcess.waitForStarted();
    }

    TSim FSim;
    QProcess FProcess;
    bool FDriveDesk = true;
    double FSeconds = 0;
};

TRun runDriveDesk(int baud, uint16_t sendMs, bool fastSend, double seconds) {
    TMasterRun run;
    return run.StartDriveDesk(baud, sendMs, fastSend, seconds) ? run.Finish() : TRun{};
}

// Both masters at the same time, each on a simulator of its own: the machine's state, which
// drifts over seconds on a virtual machine, is the same for both.
std::pair<TRun, TRun> runSideBySide(int baud, uint16_t sendMs, double seconds) {
    TMasterRun ours, theirs;
    if (!ours.StartDriveDesk(baud, sendMs, true, seconds) || !theirs.StartLibmodbus(baud, seconds))
        return {};
    TRun a = ours.Finish();
    TRun b = theirs.Finish();
    return {std::move(a), std::move(b)};
}

// Milliseconds a second lost to exchanges that took over 0.1 ms longer than the median one.
// The wire takes the same time for every exchange: what is lost is the machine's stalls.
double stallMsPerSecond(const std::vector<double>& cycles) {
    const double m = median(cycles);
    double lost = 0, total = 0;
    for (double c : cycles) {
        total += c;
        if (c > m + 0.1) lost += c - m;
    }
    return total > 0 ? lost / total * 1000 : 0;
}

double runMbpoll(int baud, double seconds) {
    TSim sim;
    if (!sim.start(baud)) return 0;
    QProcess p;
    p.start(QStringLiteral("mbpoll"),
            {"-m", "rtu", "-b", QString::number(baud), "-P", "none", "-a", "1", "-t", "4:hex", "-0",
             "-r", QString::number(Register), "-c", QString::number(Count), "-l", "10", sim.Link});
    if (!p.waitForStarted()) return 0;
    QElapsedTimer t;
    t.start();
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    p.waitForFinished(3000);
    const double elapsed = t.elapsed() / 1000.0;
    const QByteArray out = p.readAllStandardOutput();
    return out.count(QByteArray("[") + QByteArray::number(Register) + "]:") / elapsed;
}

// Request 8 bytes, reply 5 + 2 x Count bytes, two 3.5-character gaps, 10 bits a character.
double wireLimit(int baud) {
    return baud / (10.0 * (8 + 5 + 2 * Count + 7));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 7 && qstrcmp(argv[1], "--poll") == 0) {
        const TRun r = pollLink(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                                static_cast<uint16_t>(std::atoi(argv[4])), std::atoi(argv[5]) != 0,
                                std::atof(argv[6]));
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::printf("%f %f %f %f %f\n", r.replies, r.timeouts, r.cpuUs, r.processUs,
                    u.ru_maxrss / 1024.0);
        for (double v : r.intervalsMs) std::printf("%f ", v);
        std::printf("\n");
        return 0;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (argc == 5) {
        TSim sim;
        if (!sim.start(std::atoi(argv[2]))) return 1;
        const TRun r =
            pollLink(sim.Link, std::atoi(argv[2]), static_cast<uint16_t>(std::atoi(argv[3])),
                     std::atoi(argv[4]) != 0, seconds);
        std::printf("%.1f replies/s, %.1f timeouts/s, CPU per reply %.1f us (thread), %.1f us "
                    "(process)\n",
                    r.replies, r.timeouts, r.cpuUs, r.processUs);
        return 0;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    std::printf("One read of %d registers (reply %d bytes), %.0f s per measurement\n\n", Count,
                5 + 2 * Count, seconds);

    // 115200, fast send: DriveDesk and libmodbus at the same time, round after round.
    const double limit = wireLimit(115200);
    std::vector<TRun> dd, lib;
    std::vector<double> rateRatios, cpuRatios; // DriveDesk / libmodbus, a round each
    std::printf("115200 baud, fast send, %d rounds, both masters at the same time:\n", rounds);
    std::printf("  %-6s %-22s %10s %10s %14s %14s %12s %12s\n", "round", "master", "replies/s",
                "of wire", "CPU/reply us", "(link thread)", "exchange ms", "stalls ms/s");
    for (int i = 0; i < rounds; ++i) {
        const auto [a, b] = runSideBySide(115200, 10, seconds);
        dd.push_back(a);
        lib.push_back(b);
        for (const TRun* r : {&a, &b}) {
            const bool ours = r == &a;
            std::printf("  %-6d %-22s %10.1f %9.1f%% %14.1f %14s %12.3f %12.1f\n", i + 1,
                        ours ? "DriveDesk" : "libmodbus tight loop", r->replies,
                        100 * r->replies / limit, r->processUs,
                        ours ? qPrintable(QString::number(r->cpuUs, 'f', 1)) : "",
                        median(r->intervalsMs), stallMsPerSecond(r->intervalsMs));
        }
        if (b.replies > 0) rateRatios.push_back(a.replies / b.replies);
        if (b.cpuUs > 0 && a.processUs > 0) cpuRatios.push_back(a.processUs / b.cpuUs);
    }
    const auto field = [](const std::vector<TRun>& runs, double TRun::*f) {
        std::vector<double> v;
        for (const TRun& r : runs) v.push_back(r.*f);
        return median(v);
    };
    const double ddReplies = field(dd, &TRun::replies), libReplies = field(lib, &TRun::replies);
    const double ddCpu = field(dd, &TRun::processUs), libCpu = field(lib, &TRun::cpuUs);
    const double mb = runMbpoll(115200, seconds);
    std::printf(
        "  medians: DriveDesk %.1f replies/s (%.1f%% of the wire limit %.1f), CPU %.1f us a "
        "reply (%.1f us in the link's thread, timeouts %.1f/s); libmodbus %.1f replies/s "
        "(%.1f%%), CPU %.1f us a reply; mbpoll -l 10 %.1f replies/s\n",
        ddReplies, 100 * ddReplies / limit, limit, ddCpu, field(dd, &TRun::cpuUs),
        field(dd, &TRun::timeouts), libReplies, 100 * libReplies / limit, libCpu, mb);
    const auto exchange = [](const std::vector<TRun>& runs) {
        std::vector<double> m, stalls;
        for (const TRun& r : runs) {
            m.push_back(median(r.intervalsMs));
            stalls.push_back(stallMsPerSecond(r.intervalsMs));
        }
        return std::pair{median(m), median(stalls)};
    };
    const auto [ddExchange, ddStalls] = exchange(dd);
    const auto [libExchange, libStalls] = exchange(lib);
    std::printf("  one exchange, write to write (DriveDesk) or read call to read call (libmodbus), "
                "median: DriveDesk %.3f ms, libmodbus %.3f ms (wire %.3f ms); stalls "
                "DriveDesk %.1f ms/s, libmodbus %.1f ms/s\n",
                ddExchange, libExchange, 1000 / limit, ddStalls, libStalls);
    std::sort(cpuRatios.begin(), cpuRatios.end());
    QStringList each;
    for (double r : cpuRatios) each << QString::number(r, 'f', 2);
    std::printf("  CPU per reply DriveDesk / libmodbus, round by round (sorted): %s; ratio of "
                "the medians %.3f\n",
                qPrintable(each.join(QLatin1Char(' '))), libCpu > 0 ? ddCpu / libCpu : 0);
    const double rate = median(rateRatios), cpu = median(cpuRatios);
    // Both masters take the wire's time for an exchange and run in the same machine state: a
    // shortfall of less than one reply in a round is below what a round can measure.
    const double resolution = libReplies > 0 ? 1 / (libReplies * seconds) : 0;
    std::printf("  goal: throughput DriveDesk / libmodbus, median of the rounds %.4f (>= 1.00, "
                "less one reply in a round: >= %.4f): %s\n",
                rate, 1 - resolution, verdict(rate > 0 && rate >= 1 - resolution));
    std::printf("  goal: CPU per reply DriveDesk / libmodbus, median of the rounds %.3f (<= 1.00): "
                "%s\n\n",
                cpu, verdict(cpu > 0 && cpu <= 1.0));

    // 9600: one run each.
    const double slowLimit = wireLimit(9600);
    // 10 ms is shorter than one exchange at this baud: the requests time out and queue up in
    // the drive. A timeout longer than the exchange is what a user would set.
    const auto [fast, slowLib] = runSideBySide(9600, 60, seconds);
    std::printf(
        "9600 baud, fast send, 60 ms: DriveDesk %.1f replies/s (%.1f%% of %.1f), CPU %.1f us "
        "a reply; libmodbus %.1f replies/s (%.1f%%), CPU %.1f us a reply\n\n",
        fast.replies, 100 * fast.replies / slowLimit, slowLimit, fast.processUs, slowLib.replies,
        100 * slowLib.replies / slowLimit, slowLib.cpuUs);

    // The default pacing: every write's time taken as the link makes it. Each request waits
    // for its reply (drivesim answers in about 4 ms) and then for the send interval.
    const TRun paced = runDriveDesk(115200, 80, false, seconds);
    double sum = 0;
    for (double v : paced.intervalsMs) sum += v;
    const double mean = paced.intervalsMs.empty() ? 0 : sum / paced.intervalsMs.size();
    const double off = 100 * (mean - 80) / 80;
    std::printf(
        "Default pacing (SendMs 80, fast send off) at 115200: %zu intervals from one write to "
        "the next, mean %.2f ms, median %.2f ms, longest %.2f ms, %.1f timeouts/s\n",
        paced.intervalsMs.size(), mean, median(paced.intervalsMs),
        paced.intervalsMs.empty()
            ? 0.0
            : *std::max_element(paced.intervalsMs.begin(), paced.intervalsMs.end()),
        paced.timeouts);
    std::printf("  goal: mean interval within 1%% of SendMs: %+.2f%%: %s\n", off,
                verdict(mean > 0 && std::abs(off) <= 1.0));
    std::printf("DriveDesk peak resident memory (the polling process): %.1f MiB\n", paced.peakMiB);
    return 0;
}
