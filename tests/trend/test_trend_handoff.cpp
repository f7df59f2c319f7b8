#include "FakeSerialPort.h"
#include "WriterHold.h"
#include "app/MainCore.h"
#include "trend/TrendArchive.h"
#include "trend/TrendRecorder.h"
#include "trend/TrendWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <set>

namespace {
const int64_t Noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();
const QString DayFile = QStringLiteral("trend-20260310.sqlite");

TTrendDrive fan() {
    return {1,
            QStringLiteral("1#风机"),
            QStringLiteral("KM410"),
            {{QStringLiteral("运行频率"), QStringLiteral("Hz"), 0, 2}}};
}

TTrendDrive pump() {
    return {2,
            QStringLiteral("2#水泵"),
            QStringLiteral("QX530R"),
            {{QStringLiteral("运行频率"), QStringLiteral("Hz"), 0, 2}}};
}

// The seconds of the drive's replies in the recording (each reply's word is its second).
std::multiset<int> secondsOf(const TTrendArchive& a, const TTrendDrive& d) {
    std::multiset<int> seconds;
    for (const TTrendPoint& p : a.Series(d.Key(), 0, 2, Noon, Noon + 3600000, 100000000))
        seconds.insert(static_cast<int>(std::lround(p.Mean * 100)));
    return seconds;
}
} // namespace

class TestTrendHandOff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A disk that stops answering: once it is two minutes behind, the commits are dropped
    // and counted, never waited for, and neither is the stop; what was taken before is
    // written whole when the disk answers again, and so is the drive that first came in a
    // dropped second.
    void fullHandOffDropsAndNeverWaits() {
        const int taken = int(TTrendWriter::MostBehindMs / 1000); // seconds, one a second
        const int dropped = 10;
        const int last = taken + dropped; // the second that goes with the stop
        QTemporaryDir dir;
        TWriterHold hold;
        int64_t steady = 0;
        {
            TTrendWriter w(dir.path());
            w.SetJobHook(hold.Hook());
            w.SetSteadyClock([&steady] { return steady; });
            QVERIFY(w.Start(Noon));
            QVERIFY(w.Flush());
            const int f = w.Drive(fan());
            int p = -1;
            const auto second = [&](int s, bool withPump) {
                for (int half = 0; half < 2; ++half) {
                    const uint16_t word = static_cast<uint16_t>(s);
                    w.AddSample(f, 0, &word, 1, Noon + 1000LL * s + 500 * half);
                    if (withPump) w.AddSample(p, 0, &word, 1, Noon + 1000LL * s + 500 * half + 5);
                }
                w.AddEvent(f, TTrendEventKind::Fault, Noon + 1000LL * s, s);
            };
            hold.Arm();
            for (int s = 0; s < last; ++s) {
                steady = 1000LL * s;
                if (s == taken) p = w.Drive(pump()); // first seen while the disk is behind
                second(s, p >= 0);
                QVERIFY2(w.Commit(Noon + 1000LL * s + 999), qPrintable(w.LastError()));
                QCOMPARE(w.Pending(), 0);
                if (s == 0) QVERIFY(hold.WaitHeld());
            }
            const TTrendDropped lost = w.Dropped();
            QCOMPARE(lost.Commits, uint64_t(dropped));
            QCOMPARE(lost.Replies, uint64_t(dropped * 4));
            QCOMPARE(lost.Events, uint64_t(dropped));
            QVERIFY(!w.Flush(0));
            second(last, true);
            QVERIFY(w.Stop(Noon + 1000LL * last + 999));
            QVERIFY(!w.Closed());
            // None of it waited for the thread: it is still held at the first second.
            QVERIFY(hold.Held());
            QVERIFY(!hold.Expired());
            hold.Release(); // the disk answers again, and the writer is gone at once
        }
        QVERIFY(!hold.Expired());
        TTrendArchive a;
        QVERIFY2(a.Open(dir.path()), qPrintable(a.LastError()));
        std::multiset<int> written;
        for (int s = 0; s < taken; ++s) written.insert({s, s});
        written.insert({last, last});
        QCOMPARE(secondsOf(a, fan()), written);
        QCOMPARE(secondsOf(a, pump()), (std::multiset<int>{last, last}));
        std::set<int> faults, expected{last};
        for (const TTrendEvent& e : a.Events(Noon, Noon + 3600000))
            if (e.Kind == TTrendEventKind::Fault) faults.insert(e.Code);
        for (int s = 0; s < taken; ++s) expected.insert(s);
        QCOMPARE(faults, expected);
    }

    // The retention is applied by the writer's thread, after what was handed over before:
    // while that thread is held, the caller's call has removed nothing.
    void retentionRunsOnTheWritersThread() {
        QTemporaryDir dir;
        for (int day = 1; day <= 9; ++day) {
            QFile f(dir.filePath(QStringLiteral("trend-2026030%1.sqlite").arg(day)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1024, 'z'));
        }
        const auto files = [&dir] {
            return QDir(dir.path()).entryList({QStringLiteral("trend-*.sqlite")}).size();
        };
        TWriterHold hold;
        TTrendWriter w(dir.path());
        w.SetJobHook(hold.Hook());
        QVERIFY(w.Start(Noon));
        QVERIFY(w.Flush());
        QCOMPARE(files(), 10);
        hold.Arm();
        w.SetRetention(5, 0);
        w.ApplyRetention(Noon);
        QVERIFY(hold.WaitHeld());
        QCOMPARE(files(), 10);
        QCOMPARE(w.Removed(), 0);
        hold.Release();
        QVERIFY(w.Flush());
        QCOMPARE(w.Removed(), 4);
        QCOMPARE(files(), 6);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("trend-20260305.sqlite"))));
    }

    // A recording stopped and begun again at once, the stop still being written: the new
    // one goes on in the folder (its lock kept by the thread), and both are whole.
    void startAgainWhileStopping() {
        QTemporaryDir dir;
        TWriterHold hold;
        TTrendWriter w(dir.path());
        w.SetJobHook(hold.Hook());
        QVERIFY(w.Start(Noon));
        QVERIFY(w.Flush());
        const int f = w.Drive(fan());
        const uint16_t first = 1, second = 2;
        w.AddSample(f, 0, &first, 1, Noon + 100);
        hold.Arm();
        QVERIFY(w.Stop(Noon + 1000));
        QVERIFY(hold.WaitHeld());
        QVERIFY(w.Start(Noon + 2000));
        QVERIFY(w.Started());
        w.AddSample(f, 0, &second, 1, Noon + 2100);
        QVERIFY(w.Commit(Noon + 3000));
        hold.Release();
        QVERIFY(w.Flush());
        QVERIFY(w.Started());
        // Another writer is still refused: the folder stayed this one's throughout.
        TTrendWriter other(dir.path());
        QVERIFY(!other.Start(Noon + 3500));
        QVERIFY(w.Stop(Noon + 4000));
        QVERIFY(w.WaitClosed());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("trend.lock"))));
        TTrendArchive a;
        QVERIFY(a.Open(dir.path()));
        QCOMPARE(secondsOf(a, fan()), (std::multiset<int>{1, 2}));
        QStringList runs;
        for (const TTrendEvent& e : a.Events(Noon, Noon + 5000))
            if (e.Kind == TTrendEventKind::Recording) runs << e.Text.left(5);
        QCOMPARE(runs, (QStringList{"start", "stop", "start", "stop"}));
    }

    // The recorder's ticks go on while the disk does not keep up; what is dropped is counted
    // and said: once when it begins, naming the file, and with the counts when the disk
    // keeps up again. Its steady clock tells the writer how long it waited.
    void recorderSaysWhatItDrops() {
        QTemporaryDir app;
        TMainCore core(app.path() + QLatin1Char('/'), std::make_unique<TFakeSerialPort>(), false);
        TWriterHold hold;
        TTrendRecorder r(*core.DevList, core.Comm, nullptr, true);
        int64_t steady = 0, wall = Noon;
        r.NowMs = [&wall] { return wall; };
        r.SteadyMs = [&steady] { return steady; };
        r.WriterHook = hold.Hook();
        const QString folder = app.filePath(QStringLiteral("Trend"));
        QVERIFY2(r.Start(folder, 0, 0), qPrintable(r.LastError()));
        // The clock is set forward every second: an event each tick.
        const auto tick = [&] {
            steady += 1000;
            wall += 6000;
            r.Tick();
        };
        const auto told = [&core] {
            QStringList texts;
            for (const TMess& m : core.Comm.MessList)
                if (m.sName == QLatin1String("Trend")) texts << m.sInfo;
            return texts;
        };
        tick();
        QVERIFY(r.Flush());
        hold.Arm();
        tick();
        QVERIFY(hold.WaitHeld());
        const int taken = int(TTrendWriter::MostBehindMs / 1000); // ticks, the held one first
        for (int i = 1; i < taken; ++i) tick();
        QVERIFY(told().isEmpty());
        for (int i = 0; i < 5; ++i) tick();
        QVERIFY(hold.Held() && !hold.Expired());
        QCOMPARE(r.Dropped().Commits, uint64_t(5));
        QCOMPARE(r.Dropped().Events, uint64_t(5));
        const QString file = QDir::toNativeSeparators(QDir(folder).filePath(DayFile));
        QCOMPARE(told(), QStringList{QStringLiteral("trend recording: the disk does not keep up "
                                                    "with %1: what is recorded is dropped until "
                                                    "it does")
                                         .arg(file)});
        hold.Release();
        QVERIFY(r.Flush());
        tick();
        QCOMPARE(told().size(), 2);
        QCOMPARE(told()[1], QStringLiteral("trend recording: 0 replies and 5 events were dropped "
                                           "while the disk did not keep up with %1")
                                .arg(file));
        QVERIFY(r.Recording());
        r.Stop();
        QCOMPARE(r.Failures(), 0);
        QCOMPARE(r.Dropped().Commits, uint64_t(5));
        TTrendArchive a;
        QVERIFY(a.Open(folder));
        int jumps = 0;
        for (const TTrendEvent& e : a.Events(Noon, wall + 1))
            jumps += e.Kind == TTrendEventKind::ClockJump;
        QCOMPARE(jumps, taken + 1);
    }
};

QTEST_GUILESS_MAIN(TestTrendHandOff)
#include "test_trend_handoff.moc"
