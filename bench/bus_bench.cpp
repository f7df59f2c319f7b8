// Bus throughput side by side: DriveDesk's link (device list and scheduler over QSerialPort,
// no windows), a libmodbus tight loop and mbpoll, each polling one read of 12 registers from
// drivesim with wire timing, at 115200 and 9600 baud. Prints replies per second against the
// wire limit, DriveDesk's CPU time per reply and its peak resident memory.
//
//   bench_bus [SECONDS]                  (default 10 seconds per measurement)
//   bench_bus SECONDS BAUD SENDMS FAST   DriveDesk alone, for profiling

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
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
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
};

TRun runDriveDesk(int baud, uint16_t sendMs, bool fastSend, double seconds) {
    TSim sim;
    if (!sim.start(baud)) return {};
    TCommLayer comm;
    TQtSerialPort port;
    port.PortName = sim.Link;
    port.BaudRate = baud;
    TDevList list(comm, port, true);
    list.AddDevice(QStringLiteral("bench"), QStringLiteral("01"));
    comm.AddSendCmd(1, 3, Register, Count, 90);
    list.SendMs = sendMs;
    list.FaseSend = fastSend;
    long replies = 0, timeouts = 0;
    list.OnReceiveMainEvent = [&replies](TDeviceClass*, uint16_t) { ++replies; };
    list.OnOutTimeMainEvent = [&timeouts] { ++timeouts; };
    if (!port.Open()) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(sim.Link),
                     qPrintable(port.LastError()));
        return {};
    }
    const double cpu0 = CpuSeconds(RUSAGE_THREAD);
    const double process0 = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double elapsed = t.elapsed() / 1000.0;
    const double cpu = CpuSeconds(RUSAGE_THREAD) - cpu0;
    const double process = CpuSeconds(RUSAGE_SELF) - process0;
    port.Close();
    if (!replies) return {};
    return {replies / elapsed, timeouts / elapsed, cpu / replies * 1e6, process / replies * 1e6};
}

TRun runLibmodbus(int baud, double seconds) {
    TSim sim;
    if (!sim.start(baud)) return {};
    QProcess p;
    p.start(QStringLiteral(MODBUS_POLL_PATH),
            {sim.Link, QString::number(baud), QString::number(seconds)});
    p.waitForFinished(static_cast<int>(seconds * 1000) + 10000);
    // Good reads, failed reads, CPU microseconds per good read (the whole run).
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3) return {};
    return {f[0].toLong() / seconds, 0, f[2].toDouble(), f[2].toDouble()};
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
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (argc == 5) {
        const TRun r = runDriveDesk(std::atoi(argv[2]), static_cast<uint16_t>(std::atoi(argv[3])),
                                    std::atoi(argv[4]) != 0, seconds);
        std::printf("%.1f replies/s, %.1f timeouts/s, CPU per reply %.1f us (thread), %.1f us "
                    "(process)\n",
                    r.replies, r.timeouts, r.cpuUs, r.processUs);
        return 0;
    }
    std::printf(
        "One read of %d registers (reply %d bytes), %.0f s per measurement; DriveDesk fast send is "
        "the median of three runs by CPU time\n\n",
        Count, 5 + 2 * Count, seconds);
    std::printf("%-8s %-30s %10s %10s %9s\n", "baud", "master", "replies/s", "timeouts/s",
                "of wire");
    for (int baud : {115200, 9600}) {
        const double limit = wireLimit(baud);
        // CPU time on a virtual machine varies from run to run: the median of three runs.
        std::vector<TRun> runs;
        for (int i = 0; i < 3; ++i) runs.push_back(runDriveDesk(baud, 10, true, seconds));
        std::sort(runs.begin(), runs.end(),
                  [](const TRun& a, const TRun& b) { return a.cpuUs < b.cpuUs; });
        const TRun fast = runs[1];
        const TRun lib = runLibmodbus(baud, seconds);
        const double mb = runMbpoll(baud, seconds);
        std::printf("%-8d %-30s %10.1f %10s %9s\n", baud, "wire limit", limit, "", "100.0%");
        std::printf("%-8d %-30s %10.1f %10.1f %8.1f%%\n", baud, "DriveDesk fast send, 10 ms",
                    fast.replies, fast.timeouts, 100 * fast.replies / limit);
        if (baud == 9600) {
            // 10 ms is shorter than one exchange at this baud: the requests time out and queue
            // up in the drive. A timeout longer than the exchange is what a user would set.
            const TRun slow = runDriveDesk(baud, 60, true, seconds);
            std::printf("%-8d %-30s %10.1f %10.1f %8.1f%%\n", baud, "DriveDesk fast send, 60 ms",
                        slow.replies, slow.timeouts, 100 * slow.replies / limit);
            std::printf("%-8d DriveDesk fast send, 60 ms: CPU time per reply %.1f us\n", baud,
                        slow.cpuUs);
        }
        std::printf("%-8d %-30s %10.1f %10s %8.1f%%\n", baud, "libmodbus tight loop", lib.replies,
                    "", 100 * lib.replies / limit);
        std::printf("%-8d %-30s %10.1f %10s %8.1f%%\n", baud, "mbpoll -l 10", mb, "",
                    100 * mb / limit);
        std::printf("%-8d DriveDesk / libmodbus %.2f, DriveDesk / mbpoll %.2f\n", baud,
                    lib.replies > 0 ? fast.replies / lib.replies : 0,
                    mb > 0 ? fast.replies / mb : 0);
        std::printf("%-8d DriveDesk CPU time per reply: %.1f us in the link's thread, %.1f us in "
                    "the whole process; libmodbus %.1f us\n\n",
                    baud, fast.cpuUs, fast.processUs, lib.cpuUs);
    }
    const TRun paced = runDriveDesk(115200, 80, false, seconds);
    std::printf(
        "Default pacing (SendMs 80, fast send off) at 115200: %.2f requests/s, one per %.2f ms "
        "(%.2f%% off 80 ms)\n",
        paced.replies + paced.timeouts, 1000 / (paced.replies + paced.timeouts),
        100 * (1000 / (paced.replies + paced.timeouts) - 80) / 80);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("DriveDesk peak resident memory: %.1f MiB\n", u.ru_maxrss / 1024.0);
    return 0;
}
