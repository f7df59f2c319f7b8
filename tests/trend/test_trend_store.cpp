#include "PageDamage.h"
#include "TestFiles.h"
#include "trend/TrendArchive.h"
#include "trend/TrendBlob.h"
#include "trend/TrendCsv.h"
#include "trend/TrendWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A day at noon, local time, so that a recording of hours stays in one day file.
const int64_t Noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

TTrendDrive fan() {
    // Frequency (2 decimals) at 0, current (1 decimal) at 1, a 32-bit count at 4..5.
    return {1,
            QStringLiteral("1#风机"),
            QStringLiteral("KM410"),
            {{QStringLiteral("运行频率"), QStringLiteral("Hz"), 0, 2},
             {QStringLiteral("输出电流"), QStringLiteral("A"), 1, 1},
             {QStringLiteral("累计耗电量"), QStringLiteral("KWh"), 4, 50}}};
}

TTrendDrive pump() {
    return {2,
            QStringLiteral("2#水泵"),
            QStringLiteral("QX530R"),
            {{QStringLiteral("运行频率"), QStringLiteral("Hz"), 0, 2}}};
}

// The frequency word of reply k: a saw tooth, so that ranges have a known min, max and mean.
uint16_t hz(int k) {
    return static_cast<uint16_t>(1000 + (k % 10) * 100);
}

// Replies of both drives every 100 ms for `seconds`, committed every second; the fan's
// words are {hz, 10 * k % 500, 0, 0, k, 1}: a 32-bit count of 65536 + k at 4.
void record(TTrendWriter& w, int64_t from, int seconds) {
    const int f = w.Drive(fan());
    const int p = w.Drive(pump());
    for (int k = 0; k < seconds * 10; ++k) {
        const int64_t t = from + 100LL * k;
        const uint16_t words[6] = {hz(k), static_cast<uint16_t>(10 * k % 500), 0,
                                   0,     static_cast<uint16_t>(k & 0xFFFF),   1};
        w.AddSample(f, 0, words, 6, t);
        const uint16_t pumpWords[1] = {static_cast<uint16_t>(k)};
        w.AddSample(p, 0, pumpWords, 1, t + 5);
        if (k % 10 == 9) QVERIFY2(w.Commit(t), qPrintable(w.LastError()));
    }
}

// Every reply of the value in the recording: time and value.
std::map<int64_t, double> repliesOf(const TTrendArchive& a, const TTrendDrive& d, int from,
                                    int to) {
    std::map<int64_t, double> replies;
    for (const TTrendPoint& p :
         a.Series(d.Key(), d.Values[0].Ind, d.Values[0].Dot, Noon + from, Noon + to, 100000000))
        replies[p.T] = p.Mean;
    return replies;
}

// A lock file as QLockFile writes it: process id, program, host.
void writeLock(const QString& path, const QByteArray& text, int ageSeconds) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                          QFileDevice::FileModificationTime));
}
} // namespace

class TestTrendStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Replies read back as written: every reply when few are asked for, ranges with their
    // true min, max and mean when many; the minutes over hours; the value at a time.
    void recordsAndReadsBack() {
        QTemporaryDir dir;
        {
            TTrendWriter w(dir.path());
            QVERIFY(w.Start(Noon));
            record(w, Noon, 40 * 60);
            w.AddEvent(w.Drive(fan()), TTrendEventKind::Trip, Noon + 5000, 3,
                       QStringLiteral("Err03"));
            w.Stop(Noon + 40 * 60 * 1000);
        }
        TTrendArchive a;
        QVERIFY2(a.Open(dir.path()), qPrintable(a.LastError()));
        QVERIFY(a.Problems().isEmpty());
        const std::vector<TTrendDrive> drives = a.Drives();
        QCOMPARE(drives.size(), size_t(2));
        QCOMPARE(drives[0].Name, QStringLiteral("1#风机"));
        QCOMPARE(drives[0].Values, fan().Values);
        QCOMPARE(a.Span().first, Noon);
        const QString key = fan().Key();

        // Two seconds: the 20 replies themselves.
        const auto raw = a.Series(key, 0, 2, Noon + 1000, Noon + 2900, 100);
        QCOMPARE(raw.size(), size_t(20));
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(raw[size_t(i)].T, Noon + 1000 + 100 * i);
            QCOMPARE(raw[size_t(i)].Mean, hz(10 + i) / 100.0);
        }
        // The 32-bit count over two registers.
        QCOMPARE(*a.ValueAt(key, 4, 50, Noon + 100LL * 20000 + 50), 85536.0);

        // A minute in 6 points: each a second-long saw tooth of the whole range 10..19 Hz.
        const auto some = a.Series(key, 0, 2, Noon + 60000, Noon + 119999, 6);
        QVERIFY(!some.empty() && some.size() <= 12);
        for (const TTrendPoint& p : some) {
            QCOMPARE(p.Min, 10.0);
            QCOMPARE(p.Max, 19.0);
            QCOMPARE(p.Mean, 14.5);
        }
        // Forty minutes in 40 points come from the minutes, with the same range and mean.
        const auto hours = a.Series(key, 0, 2, Noon, Noon + 40 * 60 * 1000, 40);
        QVERIFY(hours.size() >= 20 && hours.size() <= 80);
        QCOMPARE(hours.front().Span >= 60000, true);
        QCOMPARE(hours[5].Mean, 14.5);
        QCOMPARE(hours[5].Max, 19.0);

        // Ten minutes in 200 points: ranges gathered from the replies.
        const auto tens = a.Series(key, 0, 2, Noon, Noon + 10 * 60 * 1000 - 1, 200);
        QCOMPARE(tens.size(), size_t(200));
        QCOMPARE(tens[7].Min, 10.0);
        QCOMPARE(tens[7].Max, 19.0);

        // The value at a time: the last reply before it, none where the drive was silent.
        QCOMPARE(*a.ValueAt(key, 0, 2, Noon + 1050), hz(10) / 100.0);
        QVERIFY(!a.ValueAt(key, 0, 2, Noon - 10));
        QVERIFY(!a.ValueAt(key, 0, 2, Noon + 41 * 60 * 1000));

        const auto events = a.Events(Noon, Noon + 40 * 60 * 1000);
        QCOMPARE(events.size(), size_t(3)); // start, trip, stop
        QCOMPARE(events[1].Kind, TTrendEventKind::Trip);
        QCOMPARE(events[1].DriveKey, key);
        QCOMPARE(events[1].Text, QStringLiteral("Err03"));

        // CSV: a column a curve, a line a reply time, each value with its decimals.
        const QString csv = TrendCsvText(
            a, {{key, fan(), fan().Values[0]}, {pump().Key(), pump(), pump().Values[0]}},
            Noon + 1000, Noon + 1100, false);
        const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral(
                               "时间,1#风机 (地址 1) 运行频率 [Hz],2#水泵 (地址 2) 运行频率 [Hz]"));
        // Times in ISO 8601 with their offset from UTC.
        QCOMPARE(lines[1], TrendTimeText(Noon + 1000) + QStringLiteral(",10.00,"));
        QCOMPARE(lines[2], TrendTimeText(Noon + 1005) + QStringLiteral(",,0.10"));
        QCOMPARE(lines[3], TrendTimeText(Noon + 1100) + QStringLiteral(",11.00,"));
        QCOMPARE(QDateTime::fromString(lines[1].section(QLatin1Char(','), 0, 0), Qt::ISODateWithMs)
                     .toMSecsSinceEpoch(),
                 Noon + 1000);
    }

    // What a killed program leaves (the file and its write-ahead log as they are between
    // commits) reads up to the last commit; a recording day rolls into a new file, and the
    // two read as one.
    void killedMidRecordingAndNextDay() {
        QTemporaryDir dir, copy;
        TTrendWriter w(dir.path());
        QVERIFY(w.Start(Noon));
        record(w, Noon, 60);
        const int f = w.Drive(fan());
        const uint16_t late[1] = {4242};
        w.Flush();
        w.AddSample(f, 0, late, 1, Noon + 60500); // not committed: lost with the kill
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QVERIFY(QFile::copy(dir.filePath(name), copy.filePath(name)));
        TTrendArchive a;
        QVERIFY2(a.Open(copy.path()), qPrintable(a.LastError()));
        QCOMPARE(a.Series(fan().Key(), 0, 2, Noon, Noon + 70000, 10000).size(), size_t(600));

        const int64_t tomorrow = Noon + 24 * 3600 * 1000;
        QVERIFY(w.Commit(tomorrow));
        w.AddSample(f, 0, late, 1, tomorrow + 10);
        QVERIFY(w.Commit(tomorrow + 1000));
        QVERIFY(w.Stop(tomorrow + 2000));
        QVERIFY(w.WaitClosed()); // written, and the folder let go
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("trend-*.sqlite")}).size(), 2);
        QVERIFY(a.Open(dir.path()));
        QCOMPARE(a.Series(fan().Key(), 0, 2, Noon, tomorrow + 5000, 100000).size(), size_t(602));
        QCOMPARE(*a.ValueAt(fan().Key(), 0, 2, tomorrow + 20), 42.42);
    }

    // Files that cannot be read are named and skipped, the rest reads; the writer sets its
    // day's unreadable file aside and begins anew; a second writer on the folder is refused;
    // a damaged block loses only its own replies.
    void badFilesAndTwoWriters() {
        QTemporaryDir dir;
        {
            TTrendWriter w(dir.path());
            QVERIFY(w.Start(Noon));
            record(w, Noon, 5);
            TTrendWriter other(dir.path());
            QVERIFY(!other.Start(Noon));
            QVERIFY2(other.LastError().contains(QStringLiteral("another program")),
                     qPrintable(other.LastError()));
            w.Stop(Noon + 6000);
        }
        const auto write = [&dir](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(QStringLiteral("trend-20260309.sqlite"), QByteArray(5000, 'x'));
        QFile good(dir.filePath(QStringLiteral("trend-20260310.sqlite")));
        QVERIFY(good.copy(dir.filePath(QStringLiteral("trend-20260308.sqlite"))));
        QVERIFY(QFile::resize(dir.filePath(QStringLiteral("trend-20260308.sqlite")), 1000));
        // A block damaged inside: the row's sizes no longer fit its data.
        {
            sqlite3* db = nullptr;
            QVERIFY(sqlite3_open(QFile::encodeName(good.fileName()).constData(), &db) == SQLITE_OK);
            QVERIFY(sqlite3_exec(db, "UPDATE samples SET size = size + 1 WHERE id = 2", nullptr,
                                 nullptr, nullptr) == SQLITE_OK);
            sqlite3_close(db);
        }
        TTrendArchive a;
        QVERIFY(a.Open(dir.path()));
        QCOMPARE(a.Problems().size(), 2);
        QVERIFY(a.Problems()[0].startsWith(QStringLiteral("trend-20260308.sqlite: ")));
        QCOMPARE(a.Series(fan().Key(), 0, 2, Noon, Noon + 5000, 1000).size(), size_t(40));
        // The block found damaged while reading is named too.
        QCOMPARE(a.Problems().size(), 3);
        QVERIFY2(
            a.Problems()[2].startsWith(QStringLiteral("trend-20260310.sqlite: replies from ")) &&
                a.Problems()[2].contains(QStringLiteral("(1 block(s))")),
            qPrintable(a.Problems()[2]));

        // The writer's own day file unreadable.
        QTemporaryDir dir2;
        {
            QFile f(QDir(dir2.path()).filePath(QStringLiteral("trend-20260310.sqlite")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(3000, 'y'));
        }
        TTrendWriter w(dir2.path());
        QVERIFY2(w.Start(Noon), qPrintable(w.LastError()));
        record(w, Noon, 2);
        QVERIFY(w.Stop(Noon + 3000));
        QVERIFY(w.WaitClosed()); // written, and the folder let go
        const QStringList notices = w.TakeNotices();
        QCOMPARE(notices.size(), 1);
        const QStringList aside =
            QDir(dir2.path()).entryList({QStringLiteral("trend-20260310-damaged-*.sqlite")});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(notices[0].contains(aside[0]), qPrintable(notices[0]));
        QCOMPARE(ReadFile(QDir(dir2.path()).filePath(aside[0])), QByteArray(3000, 'y'));
        QVERIFY(a.Open(dir2.path()));
        QCOMPARE(a.Series(fan().Key(), 0, 2, Noon, Noon + 3000, 1000).size(), size_t(20));

        // A folder that cannot be written.
        if (geteuid() != 0) {
            QTemporaryDir ro;
            QFile::setPermissions(ro.path(), QFile::ReadOwner | QFile::ExeOwner);
            TTrendWriter w3(ro.path() + QStringLiteral("/sub"));
            QVERIFY(!w3.Start(Noon));
            QVERIFY(!w3.LastError().isEmpty());
        }
    }

    // A program restarted within a minute adds to that minute's range and mean rather than
    // replacing what the run before recorded of it.
    void restartWithinAMinute() {
        QTemporaryDir dir;
        for (const auto& [from, word] : {std::pair{Noon, uint16_t(1000)}, {Noon + 30000, 3000}}) {
            TTrendWriter w(dir.path());
            QVERIFY(w.Start(from));
            const int f = w.Drive(fan());
            for (int k = 0; k < 20; ++k) w.AddSample(f, 0, &word, 1, from + 1000 * k);
            w.Stop(from + 20000);
        }
        TTrendArchive a;
        QVERIFY(a.Open(dir.path()));
        const auto minute = a.Series(fan().Key(), 0, 2, Noon, Noon + 60000, 1);
        QCOMPARE(minute.size(), size_t(1));
        QCOMPARE(minute[0].Min, 10.0);
        QCOMPARE(minute[0].Max, 30.0);
        QCOMPARE(minute[0].Mean, 20.0);
    }

    // A program restarted, or the clock set back, over minutes already recorded: nothing is
    // written over. The replies of both times are kept, and a minute that both recorded
    // counts all of them.
    void clockSetBackReplacesNothing() {
        QTemporaryDir dir;
        TTrendWriter w(dir.path());
        QVERIFY(w.Start(Noon));
        const int f = w.Drive(fan());
        const uint16_t low = 1000, high = 3000;
        for (int k = 0; k < 180; ++k) {
            w.AddSample(f, 0, &low, 1, Noon + 1000LL * k);
            if (k % 10 == 9) QVERIFY(w.Commit(Noon + 1000LL * k));
        }
        // Set back from 12:03 to 12:00:30.
        for (int k = 0; k < 60; ++k) {
            w.AddSample(f, 0, &high, 1, Noon + 30000 + 1000LL * k);
            if (k % 10 == 9) QVERIFY(w.Commit(Noon + 30000 + 1000LL * k));
        }
        QVERIFY(w.Stop(Noon + 90000));
        QVERIFY(w.WaitClosed()); // written, and the folder let go
        TTrendArchive a;
        QVERIFY(a.Open(dir.path()));
        QCOMPARE(a.Series(fan().Key(), 0, 2, Noon, Noon + 180000, 1000000).size(), size_t(240));
        const auto minutes = a.Series(fan().Key(), 0, 2, Noon, Noon + 179999, 3);
        QCOMPARE(minutes.size(), size_t(3));
        const struct {
            double Min, Max, Mean;
        } expected[] = {{10, 30, (60 * 10 + 30 * 30) / 90.0},
                        {10, 30, (60 * 10 + 30 * 30) / 90.0},
                        {10, 10, 10}};
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(minutes[i].Min, expected[i].Min);
            QCOMPARE(minutes[i].Max, expected[i].Max);
            QCOMPARE(minutes[i].Mean, expected[i].Mean);
        }
    }

    // Overwritten pages of a real day file (a bad sector, a torn write) cost only what they
    // held: every other reply reads as it was recorded, the coarse view comes out the same,
    // and what could not be read is named. Whichever pages are hit: two of the replies, one
    // of their index and one of the replies, one of the minutes and the events'.
    void damagedPagesLoseOnlyWhatTheyHeld() {
        const struct {
            const char* Name;
            const char* First;
            const char* Second;
        } cases[] = {
            {"two pages of replies", "samples", "samples"},
            {"the index and the replies", "samples_t0", "samples"},
            {"the minutes and the events", "minutes", "events"},
        };
        for (const auto& c : cases) {
            QTemporaryDir dir;
            {
                TTrendWriter w(dir.path());
                QVERIFY(w.Start(Noon));
                record(w, Noon, 600);
                w.AddEvent(w.Drive(fan()), TTrendEventKind::Trip, Noon + 5000, 3,
                           QStringLiteral("Err03"));
                w.Stop(Noon + 600000);
            }
            const QString file = dir.filePath(QStringLiteral("trend-20260310.sqlite"));
            std::map<int64_t, double> fanBefore, pumpBefore;
            std::vector<TTrendPoint> coarseBefore;
            {
                TTrendArchive a;
                QVERIFY(a.Open(file));
                fanBefore = repliesOf(a, fan(), 0, 600000);
                pumpBefore = repliesOf(a, pump(), 0, 600000);
                coarseBefore = a.Series(fan().Key(), 0, 2, Noon, Noon + 599999, 10);
                QCOMPARE(a.Events(Noon, Noon + 600000).size(), size_t(3));
            }
            QCOMPARE(fanBefore.size(), size_t(6000));
            const std::vector<TPage> first = LeafPages(file, c.First);
            const std::vector<TPage> second = LeafPages(file, c.Second);
            QVERIFY2(!first.empty() && !second.empty(), c.Name);
            const TPage hit[2] = {first[first.size() / 3], second[second.size() * 2 / 3]};
            QVERIFY(hit[0].No != hit[1].No);
            // The blocks of replies the damaged pages held: a second of both drives each.
            size_t held = 0;
            for (int i = 0; i < 2; ++i) {
                if (QByteArray(i ? c.Second : c.First) == "samples") held += size_t(hit[i].Cells);
                QVERIFY(DamagePage(file, hit[i].No));
            }

            TTrendArchive a;
            QVERIFY2(a.Open(dir.path()), qPrintable(a.LastError()));
            const auto fanAfter = repliesOf(a, fan(), 0, 600000);
            const auto pumpAfter = repliesOf(a, pump(), 0, 600000);
            for (const auto& [t, v] : fanAfter) QCOMPARE(fanBefore.at(t), v);
            for (const auto& [t, v] : pumpAfter) QCOMPARE(pumpBefore.at(t), v);
            std::set<int64_t> lost;
            for (const auto& [t, v] : fanBefore)
                if (!fanAfter.count(t)) lost.insert((t - Noon) / 1000);
            for (const auto& [t, v] : pumpBefore)
                if (!pumpAfter.count(t)) QVERIFY(lost.count((t - Noon) / 1000));
            QVERIFY2(lost.size() <= held, qPrintable(QStringLiteral("%1: %2 seconds lost, %3 held")
                                                         .arg(c.Name)
                                                         .arg(lost.size())
                                                         .arg(held)));
            QCOMPARE(lost.empty(), held == 0);
            const QString problems = a.Problems().join(QLatin1Char('\n'));
            if (held)
                QVERIFY2(problems.contains(QStringLiteral("trend-20260310.sqlite: ")) &&
                             problems.contains(QStringLiteral("could not be read")),
                         qPrintable(problems));
            if (QByteArray(c.Second) == "events") {
                QVERIFY2(problems.contains(QStringLiteral("events could not be read")),
                         qPrintable(problems));
                // The minutes that do not read are made from the replies.
                const auto coarse = a.Series(fan().Key(), 0, 2, Noon, Noon + 599999, 10);
                QCOMPARE(coarse.size(), coarseBefore.size());
                for (size_t i = 0; i < coarse.size(); ++i) {
                    QCOMPARE(coarse[i].T, coarseBefore[i].T);
                    QCOMPARE(coarse[i].Min, coarseBefore[i].Min);
                    QCOMPARE(coarse[i].Max, coarseBefore[i].Max);
                    QVERIFY(qFuzzyCompare(coarse[i].Mean, coarseBefore[i].Mean));
                }
            }
        }
    }

    // A day file damaged since it was written is found when it is opened for writing again:
    // it is set aside as it is (and still read with the recording), the notice names both
    // files, and the day goes on in a new file.
    void damagedDayFileIsSetAside() {
        QTemporaryDir dir;
        {
            TTrendWriter w(dir.path());
            QVERIFY(w.Start(Noon));
            record(w, Noon, 60);
            w.Stop(Noon + 60000);
        }
        const QString file = dir.filePath(QStringLiteral("trend-20260310.sqlite"));
        const std::vector<TPage> pages = LeafPages(file, "samples");
        QVERIFY(pages.size() > 2);
        QVERIFY(DamagePage(file, pages[pages.size() / 2].No));
        const QByteArray damaged = ReadFile(file);

        TTrendWriter w(dir.path());
        QVERIFY2(w.Start(Noon + 120000), qPrintable(w.LastError()));
        record(w, Noon + 120000, 5);
        QVERIFY(w.Stop(Noon + 126000));
        QVERIFY(w.WaitClosed()); // written, and the folder let go
        const QStringList notices = w.TakeNotices();
        QCOMPARE(notices.size(), 1);
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("trend-20260310-damaged-*.sqlite")});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(notices[0].contains(aside[0]) &&
                     notices[0].contains(QStringLiteral("trend-20260310.sqlite ")),
                 qPrintable(notices[0]));
        QCOMPARE(ReadFile(dir.filePath(aside[0])), damaged);

        TTrendArchive a;
        QVERIFY(a.Open(dir.path()));
        QCOMPARE(repliesOf(a, fan(), 120000, 125000).size(), size_t(50));
        QVERIFY(repliesOf(a, fan(), 0, 60000).size() >= 600 - 10 * size_t(pages[0].Cells + 5));
    }

    // A lock that names no living program is taken over: an empty one or no lock at all (a
    // power cut right after it was made), one of a program that ended, or of a process id a
    // program of another name has now. A living program's lock is not taken, and the refusal
    // names its process; nor is an empty one just made (its program is writing it).
    void lockOfNoLivingProgramIsTakenOver() {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        QVERIFY(child > 0);
        waitpid(child, nullptr, 0);
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        const QByteArray me = QCoreApplication::applicationName().toUtf8();
        const struct {
            const char* Name;
            QByteArray Lock;
            int AgeSeconds;
            bool Taken;
        } cases[] = {
            {"empty", "", 60, true},
            {"no lock", "\x01\x02 garbage\n\n", 60, true},
            {"a program that ended", QByteArray::number(child) + "\ndrivedesk\n" + host + "\n", 0,
             true},
            {"another program's process id",
             QByteArray::number(getppid()) + "\ndrivedesk-gone\n" + host + "\n", 0, true},
            {"a living program", QByteArray::number(getpid()) + "\n" + me + "\n" + host + "\n", 0,
             false},
            {"one being made", "", 0, false},
        };
        for (const auto& c : cases) {
            QTemporaryDir dir;
            const QString lock = dir.filePath(QStringLiteral("trend.lock"));
            writeLock(lock, c.Lock, c.AgeSeconds);
            TTrendWriter w(dir.path());
            QVERIFY2(w.Start(Noon) == c.Taken,
                     qPrintable(QString::fromUtf8(c.Name) + QStringLiteral(": ") + w.LastError()));
            if (c.Taken) {
                record(w, Noon, 1);
                QVERIFY(w.Stop(Noon + 2000));
                QVERIFY(w.WaitClosed()); // written, and the folder let go
                QVERIFY2(!QFile::exists(lock), c.Name);
            } else {
                QVERIFY2(w.LastError().contains(QStringLiteral("another program")), c.Name);
                if (!c.Lock.isEmpty())
                    QVERIFY2(w.LastError().contains(QString::number(getpid())),
                             qPrintable(w.LastError()));
                QCOMPARE(ReadFile(lock), c.Lock);
            }
        }
    }

    // The scaling of the analog inputs goes with the replies: each run's own, in the replies,
    // the minutes and the CSV (beside the register word); a file recorded before the
    // scaling was kept reads with the default, and says so.
    void scalingGoesWithTheRecording() {
        const TTrendDrive ai{1,
                             QStringLiteral("AI"),
                             QStringLiteral("KM410"),
                             {{QStringLiteral("AI1电压"), QStringLiteral("V"), 0, 22}}};
        const uint16_t raw = 2790;
        const TValueScale runs[2] = {{}, {100.0f, 0.0f}};
        QTemporaryDir dir;
        for (int r = 0; r < 2; ++r) {
            TTrendWriter w(dir.path());
            w.SetScale(runs[r]);
            const int64_t from = Noon + 60000 * r;
            QVERIFY(w.Start(from));
            const int d = w.Drive(ai);
            for (int k = 0; k < 10; ++k) w.AddSample(d, 0, &raw, 1, from + 1000 * k);
            w.Stop(from + 10000);
        }
        const double volts[2] = {NumericValue(&raw, 22, runs[0]), NumericValue(&raw, 22, runs[1])};
        QCOMPARE(volts[1], 27.9);
        const QString key = ai.Key();
        TTrendArchive a;
        QVERIFY(a.Open(dir.path()));
        const auto replies = a.Series(key, 0, 22, Noon, Noon + 70000, 1000);
        QCOMPARE(replies.size(), size_t(20));
        for (size_t i = 0; i < replies.size(); ++i) QCOMPARE(replies[i].Mean, volts[i / 10]);
        const auto minutes = a.Series(key, 0, 22, Noon, Noon + 119999, 2);
        QCOMPARE(minutes.size(), size_t(2));
        QCOMPARE(minutes[0].Mean, volts[0]);
        QCOMPARE(minutes[1].Mean, volts[1]);
        const QStringList csv =
            TrendCsvText(a, {{key, ai, ai.Values[0]}}, Noon + 60000, Noon + 61000, false, true)
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(csv.size(), 3);
        QCOMPARE(csv[0],
                 QStringLiteral("时间,AI (地址 1) AI1电压 [V],AI (地址 1) AI1电压 [V] (寄存器)"));
        QCOMPARE(csv[1], TrendTimeText(Noon + 60000) + QStringLiteral(",27.90,0x0AE6"));
        QVERIFY(a.Notes().isEmpty());

        // As the program before this one left its file.
        {
            sqlite3* db = nullptr;
            QVERIFY(
                sqlite3_open(QFile::encodeName(dir.filePath("trend-20260310.sqlite")).constData(),
                             &db) == SQLITE_OK);
            QVERIFY(sqlite3_exec(db, "ALTER TABLE samples DROP COLUMN scale; DROP TABLE scales",
                                 nullptr, nullptr, nullptr) == SQLITE_OK);
            sqlite3_close(db);
        }
        QVERIFY(a.Open(dir.path()));
        for (const TTrendPoint& p : a.Series(key, 0, 22, Noon, Noon + 70000, 1000))
            QCOMPARE(p.Mean, volts[0]);
        QCOMPARE(a.Notes().size(), 1);
        QVERIFY2(a.Notes()[0].startsWith(QStringLiteral("trend-20260310.sqlite: ")) &&
                     a.Notes()[0].contains(QStringLiteral("Kp 186")),
                 qPrintable(a.Notes()[0]));
    }

    // Oldest day files go first, by age or by size; today's file never does.
    void retention() {
        QTemporaryDir dir;
        for (int day = 1; day <= 9; ++day) {
            QFile f(dir.filePath(QStringLiteral("trend-2026030%1.sqlite").arg(day)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1024 * 1024, 'z'));
        }
        TTrendWriter w(dir.path());
        QVERIFY(w.Start(Noon)); // the 10th
        w.Flush();              // opened, by the writer's thread
        w.SetRetention(5, 0);
        w.ApplyRetention(Noon);
        QVERIFY(w.Flush());
        QCOMPARE(w.Removed(), 4); // the 1st to the 4th
        w.SetRetention(0, 3);
        w.ApplyRetention(Noon);
        QVERIFY(w.Flush());
        QCOMPARE(w.Removed(), 4 + 3); // down to the 8th, the 9th and today
        const QStringList left = QDir(dir.path()).entryList({QStringLiteral("trend-*")});
        QCOMPARE(left, (QStringList{"trend-20260308.sqlite", "trend-20260309.sqlite",
                                    "trend-20260310.sqlite", "trend-20260310.sqlite-shm",
                                    "trend-20260310.sqlite-wal"}));
        w.SetRetention(0, 1);
        w.ApplyRetention(Noon);
        QVERIFY(w.Flush());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("trend-20260310.sqlite"))));
    }

    // Packed blocks and aggregates read back whole; any change of their sizes is refused.
    void blocks() {
        TTrendBlock b;
        b.Replies = {{1, 0, 2, 1000, 0}, {2, 32, 1, 1999, 2}};
        b.Words = {7, 8, 9};
        const TTrendPacked p = PackTrendBlock(b, 1000);
        const auto back = UnpackTrendBlock(p.Data, p.RawSize, 2, 1000);
        QVERIFY(back);
        QCOMPARE(back->Words, b.Words);
        QCOMPARE(back->Replies[1].T, int64_t(1999));
        QCOMPARE(back->Replies[1].Start, uint16_t(32));
        QVERIFY(!UnpackTrendBlock(p.Data, p.RawSize, 3, 1000));
        QVERIFY(!UnpackTrendBlock(p.Data, p.RawSize + 1, 2, 1000));
        QVERIFY(!UnpackTrendBlock(p.Data.left(p.Data.size() - 3), p.RawSize, 2, 1000));
        TTrendAggregate agg{3, 2};
        agg.Add(1.5);
        agg.Add(-2);
        const auto aggs = UnpackTrendAggregates(PackTrendAggregates({agg, agg}));
        QVERIFY(aggs && aggs->size() == 2);
        QCOMPARE((*aggs)[1].Min, -2.0);
        QCOMPARE((*aggs)[1].Sum, -0.5);
        QVERIFY(!UnpackTrendAggregates(QByteArray("\0\0\0\x10garbage", 11)));
    }
};

QTEST_GUILESS_MAIN(TestTrendStore)
#include "test_trend_store.moc"
