#include "BusCore.h"
#include "SimDrive.h"
#include "SimulatedBusPort.h"
#include "SlaveBus.h"
#include "WriteBlockers.h"
#include "app/MainCore.h"
#include "devices/DeviceClass.h"
#include "trend/TrendArchive.h"
#include "trend/TrendRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>

namespace {
// Two drives, one of each family, on a simulated bus; the program's core on it and a
// recorder, in simulated time from a fixed wall clock (which a test may set).
struct TRecordedBus {
    QTemporaryDir Dir;
    QString AppDir;
    // The drives outlive the program: it is restarted on the same bus.
    TSlaveBus Bus;
    TSimulatedBusPort* Port = nullptr; // a drive can be cut off its line (Port->Cut)
    std::unique_ptr<TMainCore> Core;
    std::unique_ptr<TTrendRecorder> Recorder;
    int64_t Now = 0;        // simulated ms since the start
    int64_t ClockShift = 0; // the computer's clock set by this much
    const int64_t Wall = QDateTime(QDate(2026, 5, 4), QTime(9, 0)).toMSecsSinceEpoch();
    // Replies of drive 1's first monitor block, as the polling took them: time and words.
    std::vector<std::pair<int64_t, std::vector<uint16_t>>> Seen;
    // The times of every reply of each drive.
    std::map<int, std::vector<int64_t>> Heard;
    TSubscription Watch;

    explicit TRecordedBus(const QByteArray& settings = {}) {
        AppDir = Dir.path() + QLatin1Char('/');
        const auto drives = AlternatingDrives(2);
        if (!WriteBusInstallation(AppDir, drives, QStringLiteral("sim"))) return;
        if (!settings.isEmpty()) {
            QFile f(AppDir + QStringLiteral("Lst/SysSet.dll"));
            if (!f.open(QIODevice::Append)) return;
            f.write(settings);
        }
        if (!PutBusDrives(Bus, AppDir, drives).isEmpty()) return;
        startProgram();
    }
    void startProgram() {
        auto port = std::make_unique<TSimulatedBusPort>(Bus);
        Port = port.get();
        Core = StartBusCore(AppDir, std::move(port));
        Recorder = newRecorder();
        Watch = Core->DevList->WatchReplies([this](TDeviceClass* dev, const TReply& reply) {
            const uint16_t reg = reply.Register;
            Heard[dev->DevID()].push_back(wall());
            if (dev->DevID() != 1 || dev->cmdLst.empty() || dev->cmdLst[0].Register != reg) return;
            const TMonitSlice& s = dev->cmdLst[0];
            Seen.emplace_back(wall(),
                              std::vector<uint16_t>(dev->MonitBuf.begin() + s.Start,
                                                    dev->MonitBuf.begin() + s.Start + s.Length));
        });
    }
    // The program closed and started again on the same installation and bus.
    void restartProgram() {
        Recorder.reset();
        Watch = {};
        Core.reset();
        startProgram();
        QVERIFY2(Recorder->Start(folder(), 30, 0), qPrintable(Recorder->LastError()));
    }
    int64_t wall() const { return Wall + Now + ClockShift; }
    std::unique_ptr<TTrendRecorder> newRecorder() {
        auto r =
            std::make_unique<TTrendRecorder>(*Core->DevList, Core->Comm, Core->Db.get(), false);
        r->NowMs = [this] { return wall(); };
        r->SteadyMs = [this] { return Now; };
        r->Scale = Core->Scale;
        return r;
    }
    QString folder() const { return Dir.filePath(QStringLiteral("Data/Trend")); }
    void run(int ms, TTrendRecorder* second = nullptr) {
        for (int t = 0; t < ms; ++t) {
            ++Now;
            Bus.Advance(1);
            Port->Pump();
            if (Now % TDevList::TickMs == 0) Core->DevList->TimerIntTimer();
            if (Now % 1000 == 0) {
                ++Core->Comm.SysSeconds;
                Recorder->Tick();
                Recorder->Flush();
                if (second) second->Tick();
            }
        }
    }
    // Runs until the simulated second s.
    void runTo(int s) { run(int(int64_t(s) * 1000 - Now)); }
    bool has(const TTrendArchive& a, TTrendEventKind kind, int address) const {
        for (const TTrendEvent& e : a.Events(Wall, wall()))
            if (e.Kind == kind && e.DriveKey.startsWith(QString::number(address) + '|'))
                return true;
        return false;
    }
    // The texts the recorder put into the event log.
    QStringList told() const {
        QStringList texts;
        for (const TMess& m : Core->Comm.MessList)
            if (m.sName == QLatin1String("Trend")) texts << m.sInfo;
        return texts;
    }
};

// The events as they are stored (the kinds are numbers in the file): name, code, text.
QString eventLine(const TTrendEvent& e) {
    static const char* const names[] = {
        "",      "run",       "stop",           "trip",  "offline",   "online",
        "fault", "recording", "state-at-start", "reset", "clock-jump"};
    const int kind = static_cast<int>(e.Kind);
    QString name =
        kind >= 1 && kind <= 10 ? QString::fromLatin1(names[kind]) : QString::number(kind);
    if (e.Kind == TTrendEventKind::Recording)
        name = e.Code ? QStringLiteral("recording-start") : QStringLiteral("recording-stop");
    return name + QLatin1Char(' ') + QString::number(e.Code) +
           (e.Text.isEmpty() ? QString() : QLatin1Char(' ') + e.Text);
}

// An event expected: its line, and when: at exactly From (To 0) or within [From, To].
struct TExpected {
    QString Line;
    int64_t From = 0;
    int64_t To = 0;
};

void compareEvents(const std::vector<TTrendEvent>& got, const std::vector<TExpected>& expected,
                   const char* whose) {
    QStringList gotLines, wantLines;
    for (const TTrendEvent& e : got) gotLines << eventLine(e);
    for (const TExpected& x : expected) wantLines << x.Line;
    QVERIFY2(gotLines == wantLines,
             qPrintable(QStringLiteral("%1\ngot:\n  %2\nexpected:\n  %3")
                            .arg(QString::fromLatin1(whose), gotLines.join(QStringLiteral("\n  ")),
                                 wantLines.join(QStringLiteral("\n  ")))));
    for (size_t i = 0; i < got.size(); ++i) {
        const TExpected& x = expected[i];
        const bool at = x.To == 0 ? got[i].T == x.From : got[i].T >= x.From && got[i].T <= x.To;
        QVERIFY2(at, qPrintable(QStringLiteral("%1: %2 at %3, expected %4 .. %5")
                                    .arg(QString::fromLatin1(whose), gotLines[int(i)])
                                    .arg(got[i].T)
                                    .arg(x.From)
                                    .arg(x.To)));
    }
}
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
        b.Bus.Drive(1)->SetFaults({3});
        b.run(3000);
        TBusOptions silent;
        silent.DropShare = 1.0;
        b.Bus.SetOptions(silent);
        b.run(8000);
        b.Bus.SetOptions({});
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
        QVERIFY(b.Seen.size() > 20);
        const auto recorded = a.Series(fan.Key(), uint8_t(s.Start), 0, b.Wall, b.wall(), 1000000);
        QCOMPARE(recorded.size(), b.Seen.size());
        for (size_t i = 0; i < recorded.size(); ++i) {
            QCOMPARE(recorded[i].T, b.Seen[i].first);
            QCOMPARE(recorded[i].Mean, double(b.Seen[i].second[0]));
        }
        QVERIFY(b.has(a, TTrendEventKind::Trip, 1));
        QVERIFY(b.has(a, TTrendEventKind::Offline, 2));
        QVERIFY(b.has(a, TTrendEventKind::Online, 2));
        const auto events = a.Events(b.Wall, b.wall());
        const auto trip = std::find_if(events.begin(), events.end(), [](const TTrendEvent& e) {
            return e.Kind == TTrendEventKind::Trip;
        });
        QCOMPARE(trip->Code, 3);
        QVERIFY(!trip->Text.isEmpty());
    }

    // A session as users have them: a drive started and stopped at its keypad, cut off the
    // line for 40 s, tripped and reset, started again, the program restarted, beside a drive
    // tripped all along. The recording holds exactly the changes seen on the wire, each at
    // the time it was seen: a drive answering again is online, not running; a reset is a
    // reset; the state a drive is in when recording begins is said as such, not as a change;
    // silent is stamped at the last reply.
    void sessionGivesTheEventsSeenOnTheWire() {
        TRecordedBus b;
        QVERIFY(b.Core);
        TSimDrive* fan = b.Bus.Drive(1);
        b.Bus.Drive(2)->SetFaults({2});
        QVERIFY2(b.Recorder->Start(b.folder(), 30, 0), qPrintable(b.Recorder->LastError()));
        const auto at = [&b](int s) { return b.Wall + 1000LL * s; };
        const uint16_t run = 1, stop = 6, reset = 7; // the hex family's command words
        b.runTo(20);
        QVERIFY(fan->Preset(TSimDrive::CommandReg, run, nullptr));
        b.runTo(60);
        QVERIFY(fan->Preset(TSimDrive::CommandReg, stop, nullptr));
        b.runTo(120);
        b.Port->Cut.insert(1);
        const int64_t lastReply = b.Heard[1].back();
        b.runTo(160);
        b.Port->Cut.clear();
        b.runTo(200);
        const auto answered = std::find_if(b.Heard[1].begin(), b.Heard[1].end(),
                                           [&](int64_t t) { return t > at(120); });
        QVERIFY(answered != b.Heard[1].end());
        const int64_t firstReply = *answered;
        fan->SetFaults({3});
        b.runTo(260);
        QVERIFY(fan->Preset(TSimDrive::CommandReg, reset, nullptr));
        b.runTo(280);
        QVERIFY(fan->Preset(TSimDrive::CommandReg, run, nullptr));
        b.runTo(300);
        b.restartProgram();
        b.runTo(600);
        b.Recorder->Stop();

        TTrendArchive a;
        QVERIFY2(a.Open(b.folder()), qPrintable(a.LastError()));
        QVERIFY(a.Problems().isEmpty());
        std::map<int, std::vector<TTrendEvent>> byDrive;
        for (const TTrendEvent& e : a.Events(b.Wall, b.wall()))
            byDrive[e.DriveKey.isEmpty() ? 0 : e.DriveKey.section(QLatin1Char('|'), 0, 0).toInt()]
                .push_back(e);
        // A poll cycle and the tick that records it: the time a change is seen after it is
        // made.
        const int64_t seen = 2000;
        const QString tripName = byDrive[1].size() > 5 ? byDrive[1][5].Text : QString();
        const QString tripped = byDrive[2].empty() ? QString() : byDrive[2][0].Text;
        compareEvents(byDrive[0],
                      {{"recording-start 1 start", at(0)},
                       {"recording-stop 0 stop", at(300)},
                       {"recording-start 1 start", at(300)},
                       {"recording-stop 0 stop", at(600)}},
                      "the recording");
        // Drive 1 stops by its ramp: up to 5 s from 50 Hz.
        compareEvents(byDrive[1],
                      {{"state-at-start 0 stopped", at(0), at(0) + seen},
                       {"run 0", at(20), at(20) + seen},
                       {"stop 0", at(60), at(60) + 5000 + seen},
                       {"offline 0", lastReply},
                       {"online 0 stopped", firstReply},
                       {"trip 3 " + tripName, at(200), at(200) + seen},
                       {"reset 0", at(260), at(260) + seen},
                       {"run 0", at(280), at(280) + seen},
                       {"state-at-start 0 running", at(300), at(300) + seen}},
                      "drive 1");
        QVERIFY(!tripName.isEmpty()); // the fault's name
        compareEvents(byDrive[2],
                      {{"state-at-start 2 " + tripped, at(0), at(0) + seen},
                       {"state-at-start 2 " + tripped, at(300), at(300) + seen}},
                      "drive 2");
        QVERIFY2(tripped.startsWith(QStringLiteral("tripped: ")), qPrintable(tripped));
    }

    // The computer's clock set back an hour, and forward again: each is an event, and the
    // replies of both times, and their minutes, are all kept.
    void clockSetIsAnEvent() {
        TRecordedBus b;
        QVERIFY(b.Core);
        QVERIFY(b.Recorder->Start(b.folder(), 30, 0));
        b.run(90000);
        b.ClockShift = -3600000;
        b.run(90000);
        b.ClockShift = 0;
        b.run(10000);
        b.Recorder->Stop();
        TTrendArchive a;
        QVERIFY(a.Open(b.folder()));
        std::vector<TTrendEvent> jumps;
        for (const TTrendEvent& e : a.Events(b.Wall - 3600000, b.wall()))
            if (e.Kind == TTrendEventKind::ClockJump) jumps.push_back(e);
        QCOMPARE(jumps.size(), size_t(2));
        QCOMPARE(jumps[0].Code, -3600);
        QCOMPARE(jumps[0].T, b.Wall - 3600000 + 91000);
        QCOMPARE(jumps[1].Code, 3600);
        const TTrendDrive fan = a.Drives()[0];
        const TMonitSlice s = b.Core->DevList->GetDeviceInd(1)->cmdLst[0];
        const auto replies =
            a.Series(fan.Key(), uint8_t(s.Start), 0, b.Wall - 3600000, b.wall(), 10000000);
        QCOMPARE(replies.size(), b.Seen.size());
    }

    // A write that fails (the file system full, as a file size limit makes it) stops the
    // recording with a message that names the file and the reason, lets the folder go, and
    // is tried again every 30 s (a retry that fails for another reason says it); once writes
    // go through it goes on, and nothing recorded before is lost.
    void writeFailureIsToldAndRetried() {
        TRecordedBus b;
        QVERIFY(b.Core);
        QVERIFY(b.Recorder->Start(b.folder(), 30, 0));
        b.run(5000);
        TWriteBlocker full(TWriteBlocker::SizeLimit, b.folder(), QString());
        full.LimitNow();
        b.run(3000);
        const size_t before = b.Seen.size();
        QVERIFY(!b.Recorder->Recording());
        QStringList told = b.told();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("trend-20260504.sqlite")) &&
                     told[0].contains(QStringLiteral("disk I/O error")),
                 qPrintable(told[0]));
        const QString lock = QDir(b.folder()).filePath(QStringLiteral("trend.lock"));
        QVERIFY(!QFile::exists(lock));
        // Still full at the first retry, 30 s on: the lock cannot be written either.
        b.run(28000);
        QCOMPARE(b.told().size(), 1);
        b.run(3000);
        full.Lift();
        QVERIFY(!b.Recorder->Recording());
        told = b.told();
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[1].contains(QStringLiteral("trend.lock")), qPrintable(told[1]));
        QVERIFY(!QFile::exists(lock));
        b.run(31000);
        QVERIFY(b.Recorder->Recording());
        QCOMPARE(b.told().size(), 3);
        QVERIFY(b.Recorder->Failures() == 1);
        QVERIFY(QFile::exists(QDir(b.folder()).filePath(QStringLiteral("trend.lock"))));
        b.run(5000);
        b.Recorder->Stop();
        QVERIFY(b.Core->Comm.RightCount > 500); // polling went on

        TTrendArchive a;
        QVERIFY(a.Open(b.folder()));
        const TTrendDrive fan = a.Drives()[0];
        const TMonitSlice s = b.Core->DevList->GetDeviceInd(1)->cmdLst[0];
        const auto replies = a.Series(fan.Key(), uint8_t(s.Start), 0, b.Wall, b.wall(), 1000000);
        // What was written before the failure (up to the last commit), then from the retry.
        std::set<int64_t> recorded;
        for (const TTrendPoint& p : replies) recorded.insert(p.T);
        int beforeKept = 0, after = 0;
        for (size_t i = 0; i < b.Seen.size(); ++i) {
            const int64_t t = b.Seen[i].first;
            if (i < before && t <= b.Wall + 5000) beforeKept += !recorded.count(t);
            if (t > b.Wall + 70000) after += recorded.count(t) ? 1 : 0;
        }
        QCOMPARE(beforeKept, 0);
        QVERIFY(after > 20);
        std::vector<QString> recording;
        for (const TTrendEvent& e : a.Events(b.Wall, b.wall()))
            if (e.Kind == TTrendEventKind::Recording) recording.push_back(e.Text);
        QCOMPARE(recording.size(), size_t(4));
        QCOMPARE(recording[0], QStringLiteral("start"));
        QVERIFY2(recording[1].startsWith(QStringLiteral("stop: ")), qPrintable(recording[1]));
        QCOMPARE(recording[2], QStringLiteral("start"));
        QCOMPARE(recording[3], QStringLiteral("stop"));
    }

    // With the installation's own Kp and KpOffset, the analog inputs are recorded and read
    // back as the monitor panel shows them.
    void analogInputsAsTheMonitorPanelShowsThem() {
        TRecordedBus b("[SYS]\nKp=50\nKpOffset=1.5\n");
        QVERIFY(b.Core);
        QCOMPARE(b.Core->Scale.Kp, 50.0f);
        QVERIFY(b.Recorder->Start(b.folder(), 30, 0));
        b.run(5000);
        b.Recorder->Stop();
        TTrendArchive a;
        QVERIFY(a.Open(b.folder()));
        const TTrendDrive fan = a.Drives()[0];
        const auto ai = std::find_if(fan.Values.begin(), fan.Values.end(),
                                     [](const TTrendValue& v) { return v.Dot == 22; });
        QVERIFY(ai != fan.Values.end());
        const TMonitSlice s = b.Core->DevList->GetDeviceInd(1)->cmdLst[0];
        const auto replies = a.Series(fan.Key(), ai->Ind, 22, b.Wall, b.wall(), 1000000);
        QCOMPARE(replies.size(), b.Seen.size());
        for (size_t i = 0; i < replies.size(); ++i) {
            const uint16_t* word = &b.Seen[i].second[ai->Ind - s.Start];
            QCOMPARE(QString::number(replies[i].Mean, 'f', 2),
                     FormatValue(word, 22, b.Core->Scale));
        }
        QVERIFY(a.Notes().isEmpty());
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
