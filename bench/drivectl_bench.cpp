// drivectl against drivesim with wire timing at 115200 baud: the time of a scan of addresses
// 1..247 with a 20 ms timeout beside its floor (the wire time of every probe and answer, and a
// full timeout for every silent address); the time of a backup and of a restore of a sample
// drive in process beside the wire time of their frames; and a backup as a command (start-up
// included) beside the wire time of its reads. Each goal's ratio is printed with whether it is
// met.
//
//   bench_drivectl

#include "DriveSim.h"
#include "SamplePaths.h"
#include "drivectl/BusSession.h"
#include "drivectl/CtlCommands.h"
#include "drivectl/CtlInstallation.h"
#include "drivectl/CtlParams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int Baud = 115200;
constexpr int TimeoutMs = 20;

// One character is 10 bits; a frame is followed by a 3.5-character gap.
double FrameMs(int bytes) {
    return (bytes + 3.5) * 10.0 * 1000.0 / Baud;
}

// The wire time of requests (hex text as drivesim logs them) and their answers: a read's
// registers, a write's echo.
double WireMs(const QStringList& requests) {
    double ms = 0;
    for (const QString& r : requests) {
        const QStringList bytes = r.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (bytes.size() < 6) continue;
        if (bytes[1] == QLatin1String("06")) {
            ms += FrameMs(8) + FrameMs(8);
            continue;
        }
        if (bytes[1] != QLatin1String("03")) continue;
        const int count = (bytes[4] + bytes[5]).toInt(nullptr, 16);
        ms += FrameMs(8) + FrameMs(5 + 2 * count);
    }
    return ms;
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT met";
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One backup or restore of drive 1 in process, the command alone: its milliseconds and the wire
// time of its frames; negative when it failed.
struct TTimed {
    double Ms = -1;
    double WireMs = 0;
    QString Said;
};

TTimed RunInProcess(TDriveSim& sim, const QString& file, bool restore) {
    TBusSession session(TBusSession::Requests);
    TCtlInstallation inst;
    inst.Load(SampleDir() + QLatin1Char('/'), session);
    if (!session.Open(sim.Link, Baud, 100)) {
        std::fprintf(stderr, "%s\n", qPrintable(session.LastError()));
        return {};
    }
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    TCtlContext c{session, inst, out, err};
    const qsizetype before = sim.Requests().size();
    QElapsedTimer t;
    t.start();
    const int status = restore ? RunRestore(c, TCtlDrive{1, {}}, file, false)
                               : RunBackup(c, TCtlDrive{1, {}}, file);
    const double ms = t.nsecsElapsed() / 1e6;
    if (status != 0) {
        std::fprintf(stderr, "%s failed: %s%s", restore ? "restore" : "backup", qPrintable(outText),
                     qPrintable(errText));
        return {};
    }
    return {ms, WireMs(sim.Requests().mid(before)), errText.trimmed()};
}

// Backups and restores in process (the best of five each: the machine's hiccups only ever add
// time), then backups as a command (the median of five).
void BenchBackup(TDriveSim& sim, const QString& target) {
    constexpr int Runs = 5;
    for (const bool restore : {false, true}) {
        TTimed best;
        for (int run = 0; run < Runs; ++run) {
            const TTimed r = RunInProcess(sim, target, restore);
            if (r.Ms < 0) return;
            if (best.Ms < 0 || r.Ms < best.Ms) best = r;
        }
        const double ratio = best.Ms / best.WireMs;
        std::printf(
            "drivectl %s of drive 1 at %d baud, in process: %.1f ms (best of %d), wire time "
            "of its frames %.1f ms (%s)\n",
            restore ? "restore" : "backup", Baud, best.Ms, Runs, best.WireMs,
            qPrintable(best.Said));
        std::printf("  goal: %s / wire time %.2f (<= 1.10): %s\n", restore ? "restore" : "backup",
                    ratio, Verdict(ratio <= 1.10));
    }

    // As a user runs it: process start, installation, database and port opening included.
    const TTimed once = RunInProcess(sim, target, false);
    std::vector<double> runs;
    int exitCode = 0;
    for (int run = 0; run < Runs; ++run) {
        QProcess ctl;
        QElapsedTimer t;
        t.start();
        ctl.start(QStringLiteral(DRIVECTL_PATH),
                  {"backup", "1", "-o", target, "--appdir", SampleDir(), "--port", sim.Link,
                   "--baud", QString::number(Baud)});
        ctl.waitForFinished(60000);
        runs.push_back(t.nsecsElapsed() / 1e6);
        exitCode = std::max(exitCode, ctl.exitCode());
    }
    const double ms = Median(runs);
    std::printf(
        "drivectl backup as a command: %.1f ms (median of %d, exit %d), %.1f ms to %.1f ms\n", ms,
        Runs, exitCode, *std::min_element(runs.begin(), runs.end()),
        *std::max_element(runs.begin(), runs.end()));
    std::printf("  goal: command / wire time of its reads %.2f (<= 1.50): %s\n", ms / once.WireMs,
                Verdict(exitCode == 0 && ms / once.WireMs <= 1.5));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TDriveSim sim(dir.path());
    if (!sim.Start({"--appdir", SampleDir(), "--baud", QString::number(Baud), "--baud-delay"})) {
        std::fprintf(stderr, "drivesim did not start\n");
        return 1;
    }
    QProcess ctl;
    QElapsedTimer t;
    t.start();
    ctl.start(QStringLiteral(DRIVECTL_PATH),
              {"scan", "--appdir", SampleDir(), "--port", sim.Link, "--baud", QString::number(Baud),
               "--timeout", QString::number(TimeoutMs)});
    ctl.waitForFinished(120000);
    const double seconds = t.elapsed() / 1000.0;
    const QStringList found =
        QString::fromUtf8(ctl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Every address gets one 8-byte probe; a silent one then costs the timeout; a hex drive
    // answers its state (7 bytes); a decimal drive refuses it (5 bytes) and answers fault and
    // state (9 bytes) to a second probe.
    int decimal = 0;
    for (const QString& line : found) decimal += line.contains(QLatin1String("\tdecimal\t"));
    const int silent = 247 - static_cast<int>(found.size());
    const double floorMs = 247 * FrameMs(8) + silent * TimeoutMs +
                           (found.size() - decimal) * FrameMs(7) +
                           decimal * (FrameMs(5) + TimeoutMs + FrameMs(8) + FrameMs(9));
    std::printf("drivectl scan 1..247 at %d baud, timeout %d ms: %.2f s, %d drives found\n", Baud,
                TimeoutMs, seconds, static_cast<int>(found.size()));
    std::printf("floor (wire time of every probe and answer, a timeout per silent address or "
                "refusal): %.2f s; scan / floor %.2f\n",
                floorMs / 1000, seconds * 1000 / floorMs);
    BenchBackup(sim, dir.filePath(QStringLiteral("backup.txt")));
    return 0;
}
