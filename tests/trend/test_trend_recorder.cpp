/*
 * Runs the trend recorder against a simulated bus and compares what it stored with what the
 * polling delivered. TRecordedBus builds the installation, the core and the recorder, and its run
 * method moves bus, polling and recorder forward on one shared millisecond counter, so no real
 * time passes. A watcher notes the replies independently of the recorder, stamped from the same
 * clock, which lets the tests demand equal times. The tests start a recorder, run the bus through
 * faults or silence, stop it and then look at the archive or at the messages.
 */
#include "BusInstallation.h"
#include "ParamTable.h"
#include "SimDrive.h"
#include "SimulatedBusPort.h"
#include "app/MainCore.h"
#include "devices/DeviceClass.h"
#include "trend/TrendArchive.h"
#include "trend/TrendRecorder.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Two drives, one of each family, behind the in-process bus; the program's core on it and a
// recorder, in simulated time from a fixed wall clock.
struct TRecordedBus {
    // Members are destroyed in reverse order, and this order matters: Watch goes before Seen,
    // which its callback fills, and Recorder before Core, whose device list and Comm it was given.
    QTemporaryDir Dir;
    TSimulatedBusPort* Port = nullptr;
    std::unique_ptr<TMainCore> Core;
    std::unique_ptr<TTrendRecorder> Recorder;
    int64_t Now = 0;
    const int64_t Wall = QDateTime(QDate(2026, 5, 4), QTime(9, 0)).toMSecsSinceEpoch();
    // Replies of drive 1's first monitor block, as the polling took them: time and words.
    std::vector<std::pair<int64_t, std::vector<uint16_t>>> Seen;
    TSubscription Watch;

    // A failed step returns early and leaves Core null, so a test must check Core before it uses
    // anything else here.
    TRecordedBus() {
        const QString appDir = Dir.path() + QLatin1Char('/');
        const auto drives = AlternatingDrives(2);
        if (!WriteBusInstallation(appDir, drives, QStringLiteral("sim"))) return;
        auto port = std::make_unique<TSimulatedBusPort>();
        // Taken before the move into the core below, which empties port; the tests reach the
        // simulated drives through this pointer.
        Port = port.get();
        for (const TBusDrive& d : drives) {
            const QString series = d.Decimal ? QStringLiteral("QX530R") : QStringLiteral("KM410");
            TParamTable params;
            // Load answers with an error text, so a text that is not empty means failure.
            if (!params.Load(appDir + QStringLiteral("Lst/InverterD.jpg"), series).isEmpty())
                return;
            Port->Bus.AddDrive(uint8_t(d.Address), series, std::move(params));
        }
        Core = std::make_unique<TMainCore>(appDir, std::move(port), false);
        Core->StartUp();
        Core->ConncetSerial();
        Recorder = newRecorder();
        Watch = Core->DevList->WatchReplies([this](TDeviceClass* dev, uint16_t reg) {
            // Other drives and the later blocks of drive 1 are passed over, so Seen holds one
            // entry for each reply of that single block.
            if (dev->DevID() != 1 || dev->cmdLst.empty() || dev->cmdLst[0].Register != reg) return;
            const TMonitSlice& s = dev->cmdLst[0];
            Seen.emplace_back(Wall + Now,
                              std::vector<uint16_t>(dev->MonitBuf.begin() + s.Start,
                                                    dev->MonitBuf.begin() + s.Start + s.Length));
        });
    }
    // A second recorder from here shares the core, its messages and the clock with the first, and
    // so stands for another program on the same folder.
    std::unique_ptr<TTrendRecorder> newRecorder() {
        auto r =
            std::make_unique<TTrendRecorder>(*Core->DevList, Core->Comm, Core->Db.get(), false);
        r->NowMs = [this] { return Wall + Now; };
        return r;
    }
    QString folder() const { return Dir.filePath(QStringLiteral("Data/Trend")); }
    // The order within a millisecond is bus, polling, recorder, so a recorder tick comes after the
    // replies of that moment. The recorder ticks once in 1000 steps: run(3000) gives it three
    // ticks.
    void run(int ms, TTrendRecorder* second = nullptr) {
        for (int t = 0; t < ms; ++t) {
            ++Now;
            Port->Advance(1);
            if (Now % TDevList::TickMs == 0) Core->DevList->TimerIntTimer();
            if (Now % 1000 == 0) {
                ++Core->Comm.SysSeconds;
                Recorder->Tick();
                if (second) second->Tick();
            }
        }
    }
    bool has(const TTrendArchive& a, TTrendEventKind kind, int address) const {
        // The separator belongs to the match: address 1 looks for "1|", which a key starting with
        // "12|" does not satisfy.
        for (const TTrendEvent& e : a.Events(Wall, Wall + Now))
            if (e.Kind == kind && e.DriveKey.startsWith(QString::number(address) + '|'))
                return true;
        return false;
    }
};
} // namespace

class TestTrendRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every monitor reply the polling takes is on disk with its time and words, under the
    // names the monitor panel gives; a trip, a silent bus and its return are events.
    void recordsWhatThePollingTakes() {
        TRecordedBus b;
        QVERIFY(b.Core);
        QVERIFY2(b.Recorder->Start(b.folder(), 30, 0), qPrintable(b.Recorder->LastError()));
        b.run(4000);
        b.Port->Bus.Drive(1)->SetFaults({3});
        b.run(3000);
        TBusOptions silent;
        silent.DropShare = 1.0;
        // With a drop share of 1.0 no reply gets through. The 8 seconds must be long enough for
        // drive 2 to be reported offline, and the 3 after the options are reset for its return.
        b.Port->Bus.SetOptions(silent);
        b.run(8000);
        b.Port->Bus.SetOptions({});
        b.run(3000);
        b.Recorder->Stop();

        TTrendArchive a;
        QVERIFY2(a.Open(b.folder()), qPrintable(a.LastError()));
        const std::vector<TTrendDrive> drives = a.Drives();
        QCOMPARE(drives.size(), size_t(2));
        const TTrendDrive& fan = drives[0];
        QCOMPARE(fan.Address, uint8_t(1));
        QCOMPARE(fan.Name, b.Core->DevList->GetDeviceInd(1)->DevName);
        const auto hz =
            std::find_if(fan.Values.begin(), fan.Values.end(),
                         [](const TTrendValue& v) { return v.Name == QStringLiteral("运行频率"); });
        QVERIFY(hz != fan.Values.end());
        QCOMPARE(hz->Unit, QStringLiteral("Hz"));

        // The first word of the block, reply by reply, as the polling took it.
        const TMonitSlice s = b.Core->DevList->GetDeviceInd(1)->cmdLst[0];
        // Without a lower bound, two empty lists would pass the comparison below.
        QVERIFY(b.Seen.size() > 20);
        // Zero decimals leave the value equal to the raw word, and a limit of 1000000 points is
        // far above the number of replies in these 18 seconds, so single replies come back instead
        // of ranges. Mean is then the word itself.
        const auto recorded =
            a.Series(fan.Key(), uint8_t(s.Start), 0, b.Wall, b.Wall + b.Now, 1000000);
        QCOMPARE(recorded.size(), b.Seen.size());
        for (size_t i = 0; i < recorded.size(); ++i) {
            QCOMPARE(recorded[i].T, b.Seen[i].first);
            QCOMPARE(recorded[i].Mean, double(b.Seen[i].second[0]));
        }
        QVERIFY(b.has(a, TTrendEventKind::Trip, 1));
        QVERIFY(b.has(a, TTrendEventKind::Offline, 2));
        QVERIFY(b.has(a, TTrendEventKind::Online, 2));
        const auto events = a.Events(b.Wall, b.Wall + b.Now);
        const auto trip = std::find_if(events.begin(), events.end(), [](const TTrendEvent& e) {
            return e.Kind == TTrendEventKind::Trip;
        });
        // The iterator is valid here, since the check for a trip of drive 1 above searched the
        // same time span.
        QCOMPARE(trip->Code, 3);
        QVERIFY(!trip->Text.isEmpty());
    }

    // A second program on the same folder does not record, says so once, and polling goes
    // on; it takes over when the first stops.
    void twoProgramsOnOneFolder() {
        TRecordedBus b;
        QVERIFY(b.Core);
        QVERIFY(b.Recorder->Start(b.folder(), 0, 0));
        auto second = b.newRecorder();
        // Shorter than each 3-second run below, so a retry falls both while the first recorder
        // holds the folder and after it has stopped.
        second->RetrySeconds = 2;
        QVERIFY(!second->Start(b.folder(), 0, 0));
        // Both recorders report into the same message list, so this counts the notices of either.
        const auto told = [&b] {
            int n = 0;
            for (const TMess& m : b.Core->Comm.MessList)
                n += m.sInfo.startsWith(QStringLiteral("趋势记录已停止"));
            return n;
        };
        QCOMPARE(told(), 1);
        const auto right = b.Core->Comm.RightCount;
        b.run(3000, second.get());
        // Polling must have gone on while the second recorder was refused: more than 20 further
        // good replies in 3 seconds.
        QVERIFY(b.Core->Comm.RightCount > right + 20);
        // Still one message, though the second recorder has tried again since.
        QCOMPARE(told(), 1);
        QVERIFY(!second->Recording());
        b.Recorder->Stop();
        b.run(3000, second.get());
        QVERIFY(second->Recording());
    }
};

QTEST_GUILESS_MAIN(TestTrendRecorder)
#include "test_trend_recorder.moc"
