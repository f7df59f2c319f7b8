// A full bus: drivesim serving 1, 16, 64 and 247 drives of both families, all in the device
// list, at 115200 baud with the wire's timing, and the whole program window on it (fast send).
// Prints for each size: the start-up time to the first request, replies per second against
// the wire limit and the CPU time per reply (with the tree shown, then with a monitor panel
// open for every drive), the time the tree and the monitor panels take to refresh, and the
// resident memory, then the same with the desktop holding a turning picture and two value
// labels for every drive. The per-reply cost should not grow with the number of drives.
//
//   bench_full_bus [SECONDS]   seconds per measurement (default 10)

#include "BusInstallation.h"
#include "CpuTime.h"
#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SamplePaths.h"
#include "desktop/DeskView.h"
#include "desktop/Desktop.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "mainwin/MainF.h"
#include "monitor/PanelEx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMovie>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int Baud = 115200;

long residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * ::sysconf(_SC_PAGESIZE) / 1024 : -1;
}

// Characters on the wire for one exchange: the request, its reply (a read's byte count, a
// write's echo) and two silences of 3.5 characters.
int exchangeChars(const TSendBuf& request) {
    const int count = request[4] << 8 | request[5];
    return 8 + (request[1] == 3 ? 5 + 2 * count : 8) + 7;
}

// The event loop for ms milliseconds. Not QTest::qWait: it sleeps 10 ms at a time between
// passes, which would hold every reply back by up to that.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The characters of every request sent, as they would take the wire.
struct TWireCount {
    double Chars = 0;
};

struct TRate {
    double Replies = 0;   // per second
    double WireShare = 0; // of the time, the wire carried requests, replies and their silences
    double CpuUs = 0;     // per reply, the whole process
};

TRate measure(TMainF& w, const TWireCount& wire, int seconds) {
    const uint16_t right0 = w.Core.Comm.RightCount;
    const double chars0 = wire.Chars;
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    runFor(seconds * 1000);
    const double elapsed = t.elapsed() / 1000.0;
    const auto replies = static_cast<uint16_t>(w.Core.Comm.RightCount - right0);
    const double cpu = CpuSeconds() - cpu0;
    if (!replies) return {};
    return {replies / elapsed, (wire.Chars - chars0) * 10.0 / Baud / elapsed, cpu / replies * 1e6};
}

void printRate(const char* what, size_t count, const TRate& r) {
    std::printf(
        "             %3zu %-8s %6.1f replies/s, the wire busy %5.1f%% of the time, CPU per "
        "reply %6.1f us\n",
        count, what, r.Replies, 100 * r.WireShare, r.CpuUs);
}

template <typename F> double averageMs(int times, F&& f) {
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
    for (int n = 1; n <= TDesktop::AnimationCount; ++n)
        QFile::copy(SampleLst(QStringLiteral("animat%1.gif").arg(n)),
                    appDir + TDesktop::AnimationFile(n));

    TRecordingPrompt prompt;
    QElapsedTimer start;
    start.start();
    TMainF w(appDir, prompt);
    double firstRequestMs = -1;
    TWireCount wire;
    auto listed = w.Core.DevList->OnSendEvent;
    w.Core.DevList->OnSendEvent = [&, listed](const TSendBuf& ar) {
        if (firstRequestMs < 0) firstRequestMs = start.nsecsElapsed() / 1e6;
        wire.Chars += exchangeChars(ar);
        listed(ar);
    };
    w.show();
    while (firstRequestMs < 0 && start.elapsed() < 10000) runFor(1);
    if (!w.Core.Port->IsOpen()) {
        std::printf("%d drives: the port did not open\n", drives);
        return;
    }

    // The tree shown, then rebuilt; the bus at its pace.
    if (w.Tree1->isHidden()) w.N14Click();
    const double treeMs = averageMs(5, [&w] { w.BuildDevTree(); });
    runFor(1000);
    const TRate tree = measure(w, wire, seconds);

    // A monitor panel for every drive, all shown at once, as they are refreshed every second
    // and on every reply of their drive.
    QElapsedTimer opening;
    opening.start();
    for (int i = 0; i < w.Tree1->topLevelItemCount(); ++i) {
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(i)->child(0));
        w.Tree1DblClick();
    }
    const double openMs = opening.nsecsElapsed() / 1e6;
    runFor(1000);
    const double flashMs = averageMs(5, [&w] { w.FlashPanels(); });
    const TRate panels = measure(w, wire, seconds);

    // The desktop: every drive's picture, turning as for a running drive, and two labels
    // of its live values (the output frequency and the next monitored value).
    QElapsedTimer placing;
    placing.start();
    int pictures = 0;
    for (const auto& dev : w.Core.DevList->FDeviceDatas) {
        dev->FData[FDataAt::Animation] = static_cast<uint8_t>(dev->DevID() % 5 + 1);
        w.DeskView->CreateDevAnimation(dev.get());
        if (QMovie* m = w.DeskView->Movie(dev.get())) {
            m->start();
            ++pictures;
        }
        for (uint8_t index : {0, 1}) {
            TDeskLabel label;
            label.Left = 20 + 40 * index;
            label.Top = 20 + dev->DevID() % 40 * 12;
            label.Tag = TDeskLabel::MakeTag(2, index, static_cast<uint8_t>(dev->DevID()));
            w.Desk->Labels.Add(label);
        }
    }
    const double placeMs = placing.nsecsElapsed() / 1e6;
    runFor(1000);
    // Every label's text changes, as when every drive's value moved since its last reply.
    const double deskMs = averageMs(5, [&w] {
        for (TDeskLabel& l : w.Desk->Labels.LabelList) l.Text.clear();
        for (const auto& dev : w.Core.DevList->FDeviceDatas) w.Desk->Labels.RefreshDeskLabels(*dev);
        w.DeskView->CheckAnimations();
    });
    const TRate desk = measure(w, wire, seconds);

    std::printf("%4d drives: drivesim up in %.0f ms; first request %.0f ms after start; tree "
                "rebuilt in %.2f ms\n",
                drives, simMs, firstRequestMs, treeMs);
    printRate("in tree:", w.Core.DevList->FDeviceDatas.size(), tree);
    printRate("panels:", w.PanelList.size(), panels);
    printRate("pictures:", static_cast<size_t>(pictures), desk);
    std::printf("             panels opened in %.0f ms, all refreshed in %.2f ms; desktop placed "
                "in %.0f ms, its %zu labels all changed in %.2f ms\n",
                openMs, flashMs, placeMs, w.Desk->Labels.LabelList.size(), deskMs);
    std::printf("             timeouts %u, resident %ld KiB\n\n", w.Core.Comm.OutTimeCount,
                residentKiB());
    std::fflush(stdout);
    w.close();
}
} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    std::printf("drivesim at %d baud with wire timing; the program with fast send, TimeMs 30; %d s "
                "per measurement.\nThe drives in the tree, then a monitor panel open for each, "
                "then a turning picture and two labels for each on the desktop.\n\n",
                Baud, seconds);
    for (int drives : {1, 16, 64, 247}) runBus(drives, seconds);
    return 0;
}
