// The trend recorder's figures:
//  1. recording a full bus: 247 drives of 32 monitored words each, replying at the rate a
//     115200-baud bus carries reads of 32 registers, an hour of it at accelerated time: the
//     recorder's CPU share of one core beyond the polling, and the size per 24 hours, in all
//     and per drive;
//  2. the viewer on 24 hours of 16 drives (written here at accelerated time): opening it and
//     drawing 8 curves over the whole day, and zooming to single minutes, 8 curves each;
//  3. polling one drive against drivesim with wire timing at 115200 baud, fast send, without
//     and with recording, taking turns: replies per second beside the wire limit, CPU per
//     reply.
//
//   bench_trend [HOURS_OF_16_DRIVES]   (default 24)

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "link/QtSerialPort.h"
#include "trend/TrendArchive.h"
#include "trend/TrendRecorder.h"
#include "trend/TrendWriter.h"

#include "CpuTime.h"
#include "DriveSim.h"
#include "SamplePaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sys/resource.h>

namespace {
constexpr int Words = 32;
// A read of 32 registers: request 8 bytes, reply 69, two 3.5-character gaps, 10 bits each.
const double FullBusRate = 115200 / (10.0 * (8 + 5 + 2 * Words + 7));

int64_t folderBytes(const QString& path) {
    int64_t bytes = 0;
    for (const QFileInfo& f : QDir(path).entryInfoList(QDir::Files)) bytes += f.size();
    return bytes;
}

TTrendDrive benchDrive(int address) {
    TTrendDrive d{static_cast<uint8_t>(address),
                  QStringLiteral("drive %1").arg(address),
                  QStringLiteral("KM410"),
                  {}};
    for (int i = 0; i < Words; ++i)
        d.Values.push_back({QStringLiteral("value %1").arg(i), QStringLiteral("Hz"),
                            static_cast<uint8_t>(i), static_cast<uint8_t>(i % 3)});
    return d;
}

// A drive's monitor words as a running drive gives them: a frequency ramping, currents and
// voltages with noise in their last digits, counters, and words that stand still.
struct TDriveWords {
    std::mt19937 Rng;
    uint16_t W[Words] = {};
    explicit TDriveWords(int seed)
        : Rng(static_cast<uint32_t>(seed)) {}
    const uint16_t* next(int64_t t) {
        std::uniform_int_distribution<int> noise(-3, 3);
        const double phase = (t / 1000.0) / 600.0 + Rng() % 7 * 0.0;
        W[0] = static_cast<uint16_t>(2500 + 2500 * std::sin(phase)); // frequency
        W[1] = W[0];
        W[2] = static_cast<uint16_t>(120 + noise(Rng));  // current
        W[3] = static_cast<uint16_t>(3800 + noise(Rng)); // output voltage
        W[4] = static_cast<uint16_t>(5400 + noise(Rng)); // bus voltage
        W[5] = static_cast<uint16_t>(W[0] / 10 + noise(Rng));
        W[6] = static_cast<uint16_t>(t / 60000); // run time, minutes
        for (int i = 8; i < 12; ++i) W[i] = static_cast<uint16_t>(500 + noise(Rng));
        return W;
    }
};

// Records `seconds` of `drives` drives replying `rate` times a second in all, committing
// every second; the CPU seconds it took.
double record(const QString& folder, int drives, double rate, int64_t start, int64_t seconds) {
    TTrendWriter w(folder);
    if (!w.Start(start)) {
        std::fprintf(stderr, "cannot record: %s\n", qPrintable(w.LastError()));
        return -1;
    }
    std::vector<int> handles;
    std::vector<TDriveWords> words;
    for (int a = 1; a <= drives; ++a) {
        handles.push_back(w.Drive(benchDrive(a)));
        words.emplace_back(a);
    }
    const double cpu0 = CpuSeconds();
    double due = 0;
    int next = 0;
    for (int64_t s = 0; s < seconds; ++s) {
        for (due += rate; due >= 1; due -= 1) {
            const int64_t t = start + s * 1000 + static_cast<int64_t>((1 - due / rate) * 1000);
            w.AddSample(handles[size_t(next)], 0, words[size_t(next)].next(t), Words, t);
            next = (next + 1) % drives;
        }
        if (!w.Commit(start + (s + 1) * 1000)) {
            std::fprintf(stderr, "commit failed: %s\n", qPrintable(w.LastError()));
            return -1;
        }
    }
    w.Stop(start + seconds * 1000);
    return CpuSeconds() - cpu0;
}

double msSince(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

struct TPoll {
    double Replies = 0;
    double ProcessUs = 0;
};

// One drive at 115200 with wire timing, fast send; with a recorder on its monitor block when
// folder is given.
TPoll poll(double seconds, const QString& folder) {
    QTemporaryDir dir;
    TDriveSim sim(dir.path());
    if (!sim.Start({"--drive", "1:KM410", "--db", SampleLst(QStringLiteral("InverterD.jpg")),
                    "--baud", "115200", "--baud-delay"}))
        return {};
    TCommLayer comm;
    TQtSerialPort port;
    port.PortName = sim.Link;
    port.BaudRate = 115200;
    TDevList list(comm, port, true);
    TDeviceClass* dev = list.AddDevice(QStringLiteral("bench"), QStringLiteral("01"));
    // Parameters P0.00..P0.11 as the drive's monitor block.
    dev->cmdLst.push_back({0xF000, 12, 0});
    dev->MonitBuf.assign(12, 0);
    comm.AddSendCmd(1, 3, 0xF000, 12, 90);
    list.SendMs = 10;
    list.FaseSend = true;
    long replies = 0;
    TSubscription counting =
        list.WatchReplies([&replies](TDeviceClass*, const TReply&) { ++replies; });
    std::unique_ptr<TTrendRecorder> recorder;
    QTimer tick;
    if (!folder.isEmpty()) {
        recorder = std::make_unique<TTrendRecorder>(list, comm, nullptr, false);
        if (!recorder->Start(folder, 0, 0)) return {};
        QObject::connect(&tick, &QTimer::timeout, [&recorder] { recorder->Tick(); });
        tick.start(1000);
    }
    if (!port.Open()) return {};
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double elapsed = t.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpu0;
    port.Close();
    if (recorder) recorder->Stop();
    if (!replies) return {};
    return {replies / elapsed, cpu / replies * 1e6};
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    const int64_t start = QDateTime(QDate(2026, 6, 1), QTime(0, 0)).toMSecsSinceEpoch();

    // 1. The full bus.
    {
        QTemporaryDir dir;
        const int64_t seconds = 3600;
        const double cpu = record(dir.path(), 247, FullBusRate, start, seconds);
        const double perDay = folderBytes(dir.path()) * 24.0;
        std::printf("1. Full bus: 247 drives x %d words, %.1f replies/s (115200 baud), 1 h at "
                    "accelerated time\n",
                    Words, FullBusRate);
        std::printf("   recorder CPU %.2f %% of a core (goal <= 2 %%: %s)\n", 100 * cpu / seconds,
                    100 * cpu / seconds <= 2 ? "met" : "NOT met");
        std::printf("   %.0f MB per 24 h (goal <= 1024 MB: %s), %.2f MB per drive per day\n\n",
                    perDay / 1048576, perDay / 1048576 <= 1024 ? "met" : "NOT met",
                    perDay / 1048576 / 247);
    }

    // 2. The viewer on a day of 16 drives sharing the same bus.
    {
        QTemporaryDir dir;
        const int64_t seconds = int64_t(hours) * 3600;
        QElapsedTimer w;
        w.start();
        if (record(dir.path(), 16, FullBusRate, start, seconds) < 0) return 1;
        std::printf("2. Viewer: %d h of 16 drives (%.1f replies/s, %.0f MB on disk, written in "
                    "%.0f s)\n",
                    hours, FullBusRate, folderBytes(dir.path()) / 1048576.0, w.elapsed() / 1000.0);
        QElapsedTimer t;
        t.start();
        TTrendArchive a;
        if (!a.Open(dir.path())) return 1;
        const std::vector<TTrendDrive> drives = a.Drives();
        const auto [first, last] = a.Span();
        // Eight curves of eight drives, as the viewer asks for them: all at once.
        std::vector<TTrendArchive::TCurveKey> keys;
        for (int c = 0; c < 8; ++c)
            keys.push_back({drives[size_t(c * 2)].Key(), uint8_t(c), uint8_t(c % 3)});
        size_t points = 0;
        for (const auto& curve : a.Series(keys, first, last, 1000)) points += curve.size();
        const double openMs = msSince(t);
        std::printf("   open and draw 8 curves over the whole recording: %.0f ms, %zu points "
                    "(goal < 500 ms: %s)\n",
                    openMs, points, openMs < 500 ? "met" : "NOT met");
        std::mt19937 rng(7);
        std::vector<double> zooms;
        for (int i = 0; i < 20; ++i) {
            const int64_t at =
                first + int64_t(rng() % uint32_t((last - first - 60000) / 1000)) * 1000;
            TTrendArchive fresh; // nothing cached from before
            if (!fresh.Open(dir.path())) return 1;
            QElapsedTimer z;
            z.start();
            fresh.Series(keys, at, at + 60000, 1000);
            zooms.push_back(msSince(z));
        }
        std::sort(zooms.begin(), zooms.end());
        std::printf("   zoom to a minute, 8 curves: median %.1f ms, worst %.1f ms of 20 (goal < "
                    "200 ms: %s)\n",
                    zooms[zooms.size() / 2], zooms.back(), zooms.back() < 200 ? "met" : "NOT met");
        // The widest view still drawn from single replies (just under the minutes' threshold).
        for (int64_t minutes : {60, 120}) {
            if (last - first < minutes * 60000) continue;
            TTrendArchive fresh;
            if (!fresh.Open(dir.path())) return 1;
            QElapsedTimer z;
            z.start();
            fresh.Series(keys, first, first + minutes * 60000, 1000);
            std::printf("   a view of %lld minutes from single replies, 8 curves: %.0f ms\n",
                        static_cast<long long>(minutes), msSince(z));
        }
        std::printf("\n");
    }

    // 3. Polling with and without recording.
    {
        QTemporaryDir dir;
        const double wire = 115200 / (10.0 * (8 + 5 + 2 * 12 + 7));
        // Taking turns, three runs each, the median by replies: one run alone varies with
        // what else the machine does.
        std::vector<TPoll> offs, ons;
        for (int i = 0; i < 3; ++i) {
            offs.push_back(poll(8, {}));
            ons.push_back(poll(8, dir.path()));
        }
        const auto median = [](std::vector<TPoll> runs) {
            std::sort(runs.begin(), runs.end(),
                      [](const TPoll& a, const TPoll& b) { return a.Replies < b.Replies; });
            return runs[1];
        };
        const TPoll off = median(offs);
        const TPoll on = median(ons);
        std::printf("3. Polling one drive, 12 registers, 115200 baud, fast send, the median of "
                    "three 8 s runs each, taking turns\n");
        std::printf("   without recording: %.1f replies/s (%.1f %% of the wire), %.0f us CPU a "
                    "reply\n",
                    off.Replies, 100 * off.Replies / wire, off.ProcessUs);
        std::printf("   with recording:    %.1f replies/s (%.1f %% of the wire), %.0f us CPU a "
                    "reply\n",
                    on.Replies, 100 * on.Replies / wire, on.ProcessUs);
    }
    return 0;
}
