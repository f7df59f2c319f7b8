// A full bus: drivesim serving 1, 16, 64 and 247 drives of both families, all in the device
// list, at 115200 baud with the wire's timing, and the whole program window on it (fast send).
// Prints for each size: the start-up time to the first request, replies per second against
// the wire limit and the CPU time per reply (with the tree shown, then with a monitor panel
// open for every drive), the time the tree and the monitor panels take to refresh, and the
// resident memory. The per-reply cost should not grow with the number of drives.
//
//   bench_full_bus [SECONDS]   seconds per measurement (default 10)
//
// The desktop's labels and animations join the refresh times when the desktop lands.

#include "BusInstallation.h"
#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "mainwin/MainF.h"
#include "monitor/PanelEx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int Baud = 115200;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

long residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * ::sysconf(_SC_PAGESIZE) / 1024 : -1;
}

// Replies a second the wire carries for the cyclic requests as the program polls them: each
// exchange is the request, the reply and two silences of 3.5 characters; a divided code
// counts by the share of cycles it is polled in.
double wireLimit(const TCommLayer& comm) {
    double chars = 0, exchanges = 0;
    for (const TCmdEntry& e : comm.IdleCmdList) {
        const double share = e[6] >= DividedCodeFirst ? 1.0 / (e[6] - 100) : 1.0;
        const int count = e[4] << 8 | e[5];
        chars += share * (8 + (e[1] == 3 ? 5 + 2 * count : 8) + 7);
        exchanges += share;
    }
    return exchanges > 0 ? Baud / 10.0 / (chars / exchanges) : 0;
}

struct TRate {
    double Replies = 0; // per second
    double CpuUs = 0;   // per reply, the whole process
};

TRate measure(TMainF& w, int seconds) {
    const uint16_t right0 = w.Core.Comm.RightCount;
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    QTest::qWait(seconds * 1000);
    const auto replies = static_cast<uint16_t>(w.Core.Comm.RightCount - right0);
    const double cpu = cpuSeconds() - cpu0;
    if (!replies) return {};
    return {replies / (t.elapsed() / 1000.0), cpu / replies * 1e6};
}

template <typename F>
double averageMs(int times, F&& f) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i) f();
    return t.nsecsElapsed() / 1e6 / times;
}

void runBus(int drives, int seconds) {
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    WriteBusInstallation(appDir, AlternatingDrives(drives), QStringLiteral("none"), 30, true);
    TDriveSim sim(dir.path());
    QElapsedTimer simStart;
    simStart.start();
    if (!sim.Start({"--appdir", appDir, "--baud", QString::number(Baud), "--baud-delay"})) {
        std::printf("%d drives: drivesim did not start\n", drives);
        return;
    }
    const double simMs = simStart.elapsed();
    WriteBusInstallation(appDir, AlternatingDrives(drives), sim.Link, 30, true);

    TRecordingPrompt prompt;
    QElapsedTimer start;
    start.start();
    TMainF w(appDir, prompt);
    double firstRequestMs = -1;
    auto listed = w.Core.DevList->OnSendEvent;
    w.Core.DevList->OnSendEvent = [&, listed](const TSendBuf& ar) {
        if (firstRequestMs < 0) firstRequestMs = start.nsecsElapsed() / 1e6;
        listed(ar);
    };
    w.show();
    while (firstRequestMs < 0 && start.elapsed() < 10000) QTest::qWait(1);
    if (!w.Core.Port->IsOpen()) {
        std::printf("%d drives: the port did not open\n", drives);
        return;
    }

    // The tree shown, then rebuilt; the bus at its pace.
    if (w.Tree1->isHidden()) w.N14Click();
    const double treeMs = averageMs(5, [&w] { w.BuildDevTree(); });
    QTest::qWait(1000);
    const TRate tree = measure(w, seconds);

    // A monitor panel for every drive, all shown at once, as they are refreshed every second
    // and on every reply of their drive.
    QElapsedTimer opening;
    opening.start();
    for (int i = 0; i < w.Tree1->topLevelItemCount(); ++i) {
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(i)->child(0));
        w.Tree1DblClick();
    }
    const double openMs = opening.nsecsElapsed() / 1e6;
    QTest::qWait(1000);
    const double flashMs = averageMs(5, [&w] { w.FlashPanels(); });
    const TRate panels = measure(w, seconds);

    const double limit = wireLimit(w.Core.Comm);
    std::printf("%4d drives: drivesim up in %.0f ms; first request %.0f ms after start; tree "
                "rebuilt in %.2f ms\n",
                drives, simMs, firstRequestMs, treeMs);
    std::printf("             tree shown:  %6.1f replies/s of %.1f on the wire (%5.1f%%), CPU per "
                "reply %6.1f us\n",
                tree.Replies, limit, 100 * tree.Replies / limit, tree.CpuUs);
    std::printf("             %3zu panels:  %6.1f replies/s of %.1f on the wire (%5.1f%%), CPU per "
                "reply %6.1f us\n",
                w.PanelList.size(), panels.Replies, limit, 100 * panels.Replies / limit,
                panels.CpuUs);
    std::printf("             panels opened in %.0f ms, all refreshed in %.2f ms; timeouts %u, "
                "resident %ld KiB\n\n",
                openMs, flashMs, w.Core.Comm.OutTimeCount, residentKiB());
    std::fflush(stdout);
    w.close();
}
} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    std::printf("drivesim at %d baud with wire timing; the program with fast send, TimeMs 30; %d s "
                "per measurement\n\n",
                Baud, seconds);
    for (int drives : {1, 16, 64, 247}) runBus(drives, seconds);
    return 0;
}
