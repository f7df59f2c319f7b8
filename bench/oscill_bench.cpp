// The oscilloscope's figures, against drivesim with wire timing:
//  1. a live recording of four curves while polling one drive with fast send at 115200 baud,
//     with the curves already at their full length of 13800 points: the program's CPU share
//     of one core, the chart's redraws per second against the screen's rate, the samples per
//     second, and how long the window thread stalls meanwhile (the lateness of a 1 ms timer
//     on it, with the desktop and the drive's monitor panel open beside the oscilloscope);
//  2. a triggered capture of 4 x 1000 samples: the 40 block reads counted in the simulator's
//     log, and the time from the drive's "complete" to the last block beside the wire time of
//     those reads, at 115200 and 9600 baud.
//
//   bench_oscill [SECONDS] [live]   (default 10 seconds of live recording; live: only that,
//                                    for profiling)
//
// Runs the real windows; QT_QPA_PLATFORM=offscreen draws them without a display.

#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "link/CommLayer.h"
#include "link/SerialPort.h"
#include "mainwin/MainF.h"
#include "scope/oscill/OscillF.h"
#include "scope/oscill/ScopePlot.h"

#include "CpuTime.h"
#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {
// Runs the event loop for ms, without spinning: the figures are the program's own.
void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, looking every millisecond, at most ms.
void waitUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(1);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
}

// An installation on drivesim with one drive at address 1, wire timing at baud.
struct TRig {
    TSampleInstallation Inst;
    TDriveSim Sim{Inst.Dir.path()};
    TRecordingPrompt Prompt;
    std::unique_ptr<TMainF> W;
    TOscillF* F = nullptr;

    bool start(int baud) {
        if (!Sim.Start({"--drive", "1:KM52J", "--baud", QString::number(baud), "--baud-delay"}))
            return false;
        Inst.setPort(Sim.Link);
        TIniFile ini(Inst.path(QStringLiteral("Lst/SysSet.dll")));
        ini.WriteInteger(QStringLiteral("Device"), QStringLiteral("BandRate"), baud);
        ini.WriteBool(QStringLiteral("Device"), QStringLiteral("FaseSend"), true);
        ini.UpdateFile();
        W = std::make_unique<TMainF>(Inst.appDir(), Prompt);
        W->show();
        // The drive's monitor panel on the desktop, then the oscilloscope.
        W->Tree1->setCurrentItem(W->Tree1->topLevelItem(0)->child(0));
        W->Tree1DblClick();
        W->Tree1->setCurrentItem(W->Tree1->topLevelItem(0)->child(4));
        W->Tree1DblClick();
        F = W->OscillF;
        return F && W->Core.Port->IsOpen();
    }
};

void liveRecording(double seconds) {
    TRig rig;
    if (!rig.start(115200)) {
        std::fprintf(stderr, "live recording: cannot start\n");
        return;
    }
    TOscillF& f = *rig.F;
    TOscill& osc = f.Osc;
    for (int row = 1; row <= 4; ++row) osc.SetChannel(row, 3 + row); // speed, frequencies, DC bus
    osc.PollOnlyRecorded = true;
    rig.W->Core.Comm.AddSendCmd(1, 6, 0x2000, 1, 2); // the drive runs, its values move
    f.But_OK->click();
    wait(500);
    // The curves at their full length, less what the measurement adds.
    const int full = TOscill::MaxPoints - 1500;
    for (int c = 0; c < 4; ++c)
        while (static_cast<int>(osc.Curves[c].size()) < full)
            osc.AppendPoint(c, osc.Curves[c].size() % 500 / 50.0);
    osc.XIndex = full;
    osc.flashBottomAxis(full, 1);
    f.FlashView();
    const int redraws = f.Redraws;
    const size_t before = osc.Curves[0].size();
    // A 1 ms timer on the window thread: how late each of its ticks comes is how long the
    // thread was held by something else (the port, a redraw, the link).
    std::vector<double> lateMs;
    QElapsedTimer since;
    qint64 lastNs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = since.nsecsElapsed();
        if (lastNs > 0) lateMs.push_back(std::max(0.0, (now - lastNs) / 1e6 - 1.0));
        lastNs = now;
    });
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    since.start();
    probe.start(1);
    wait(static_cast<int>(seconds * 1000));
    probe.stop();
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpu0;
    const size_t after = osc.Curves[0].size();
    f.But_OK->click();

    const double screenHz = f.screen() ? f.screen()->refreshRate() : 60.0;
    std::printf("Live recording, 4 curves of %zu..%zu points, one drive, 115200 baud, fast send\n",
                before, after);
    std::printf("  samples per second      %8.1f\n", (after - before) / elapsed);
    std::printf("  chart redraws per second %7.1f   (screen %.0f Hz, timer every %d ms)\n",
                (f.Redraws - redraws) / elapsed, screenHz, f.RedrawTimer->interval());
    std::printf("  CPU of the program      %7.1f %% of one core\n", 100.0 * cpu / elapsed);
    if (!lateMs.empty()) {
        std::sort(lateMs.begin(), lateMs.end());
        const double p99 = lateMs[std::min(lateMs.size() - 1, lateMs.size() * 99 / 100)];
        std::printf("  window thread stalls     longest %.1f ms, 99 %% under %.1f ms "
                    "(a 1 ms timer, %zu ticks)\n",
                    lateMs.back(), p99, lateMs.size());
    }
}

void triggeredCapture(int baud) {
    TRig rig;
    if (!rig.start(baud)) {
        std::fprintf(stderr, "capture at %d: cannot start\n", baud);
        return;
    }
    TOscillF& f = *rig.F;
    TOscill& osc = f.Osc;
    f.activateWindow();
    wait(300);
    TCommLayer& comm = rig.W->Core.Comm;
    comm.AddSendCmd(1, 6, 0x1101, 0x1301, 2);
    osc.StartTriggeredCapture();
    waitUntil([&osc] { return osc.OsciRecState > TOscill::StateWaiting; }, 10000);
    QElapsedTimer reading;
    reading.start();
    waitUntil([&osc] { return !osc.RecordWave; }, 60000);
    const double ms = reading.elapsed();
    int blocks = 0;
    for (const QString& line : rig.Sim.Requests())
        blocks +=
            line.startsWith(QStringLiteral("01 03 2")) && line.contains(QStringLiteral(" 00 64 "));
    // Request, 3.5 characters of silence, the reply of 5 + 200 bytes, 3.5 characters again.
    const double wireMs = 40 * (8 + 3.5 + 205 + 3.5) * 10 * 1000.0 / baud;
    std::printf("Triggered capture at %d baud: %d block reads, %zu + %zu + %zu + %zu samples\n",
                baud, blocks, osc.Curves[0].size(), osc.Curves[1].size(), osc.Curves[2].size(),
                osc.Curves[3].size());
    std::printf("  reading time %8.0f ms   wire time of the reads %6.0f ms   (%.2f x)\n", ms,
                wireMs, ms / wireMs);
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 10.0;
    liveRecording(seconds > 0 ? seconds : 10.0);
    if (argc > 2 && QLatin1String(argv[2]) == QLatin1String("live")) return 0;
    triggeredCapture(115200);
    triggeredCapture(9600);
    return 0;
}
