// drivectl against drivesim with wire timing at 115200 baud: the time of a scan of addresses
// 1..247 with a 20 ms timeout beside its floor (the wire time of every probe and answer, and a
// full timeout for every silent address).
//
//   bench_drivectl

#include "DriveSim.h"
#include "SamplePaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr int Baud = 115200;
constexpr int TimeoutMs = 20;

// One character is 10 bits; a frame is followed by a 3.5-character gap.
double FrameMs(int bytes) {
    return (bytes + 3.5) * 10.0 * 1000.0 / Baud;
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
              {"scan", "--appdir", SampleDir(), "--port", sim.Link, "--baud",
               QString::number(Baud), "--timeout", QString::number(TimeoutMs)});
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
    return 0;
}
