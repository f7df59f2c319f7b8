// drivectl against drivesim with wire timing at 115200 baud: the time of a scan of addresses
// 1..247 with a 20 ms timeout beside its floor (the wire time of every probe and answer, and a
// full timeout for every silent address); and the time of a backup of a sample drive beside
// the wire time of its reads, in process (the backup alone) and as a command (start-up
// included).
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

namespace {
constexpr int Baud = 115200;
constexpr int TimeoutMs = 20;

// One character is 10 bits; a frame is followed by a 3.5-character gap.
double FrameMs(int bytes) {
    return (bytes + 3.5) * 10.0 * 1000.0 / Baud;
}

// The wire time of read requests (hex text as drivesim logs them) and their answers.
double ReadsWireMs(const QStringList& requests) {
    double ms = 0;
    for (const QString& r : requests) {
        const QStringList bytes = r.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (bytes.size() < 6 || bytes[1] != QLatin1String("03")) continue;
        const int count = (bytes[4] + bytes[5]).toInt(nullptr, 16);
        ms += FrameMs(8) + FrameMs(5 + 2 * count);
    }
    return ms;
}

// The best of a few backups of drive 1 in process, the backup alone: its seconds, and the
// wire time of the reads of one.
void BenchBackup(TDriveSim& sim, const QString& target) {
    constexpr int Runs = 5;
    double best = 1e9;
    double wireMs = 0;
    int params = 0;
    for (int run = 0; run < Runs; ++run) {
        TBusSession session(TBusSession::Requests);
        TCtlInstallation inst;
        inst.Load(SampleDir() + QLatin1Char('/'), session);
        if (!session.Open(sim.Link, Baud, 100)) {
            std::fprintf(stderr, "%s\n", qPrintable(session.LastError()));
            return;
        }
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        TCtlContext c{session, inst, out, err};
        const qsizetype before = sim.Requests().size();
        QElapsedTimer t;
        t.start();
        const int status = RunBackup(c, TCtlDrive{1, {}}, target);
        const double ms = t.nsecsElapsed() / 1e6;
        if (status != 0) {
            std::fprintf(stderr, "backup failed: %s", qPrintable(errText));
            return;
        }
        best = std::min(best, ms);
        wireMs = ReadsWireMs(sim.Requests().mid(before));
        params = errText.section(QLatin1Char(' '), 1, 1).toInt();
    }
    std::printf("drivectl backup of drive 1 (%d parameters) at %d baud, in process: %.1f ms "
                "(best of %d)\n",
                params, Baud, best, Runs);
    std::printf("wire time of its reads: %.1f ms; backup / wire time %.2f\n", wireMs,
                best / wireMs);

    // As a user runs it: process start, installation, database and port opening included.
    QProcess ctl;
    QElapsedTimer t;
    t.start();
    ctl.start(QStringLiteral(DRIVECTL_PATH), {"backup", "1", "-o", target, "--appdir", SampleDir(),
                                              "--port", sim.Link, "--baud", QString::number(Baud)});
    ctl.waitForFinished(60000);
    std::printf("drivectl backup as a command: %.1f ms (exit %d)\n", t.nsecsElapsed() / 1e6,
                ctl.exitCode());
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
