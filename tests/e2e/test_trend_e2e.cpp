#include "../trend/PageDamage.h"
#include "CtlRun.h"
#include "DriveSim.h"
#include "SampleInstallation.h"
#include "common/IniFile.h"
#include "trend/TrendArchive.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <sys/mount.h>

namespace {
// name=value of a drivectl monitor line.
std::map<QString, QString> monitorValues(const QString& line) {
    std::map<QString, QString> values;
    for (const QString& field : line.split(QLatin1Char(',')).mid(2)) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        if (eq > 0) values[field.left(eq)] = field.mid(eq + 1).trimmed();
    }
    return values;
}

QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The cells of a CSV line (a quoted cell may hold commas and doubled quotes).
QStringList csvCells(const QString& line) {
    QStringList cells{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == c) {
            cells.back() += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            cells << QString();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// The last monitor line of drive `address` that drivectl monitor prints in a couple of
// seconds.
QString monitorLine(const TSampleInstallation& inst, int address) {
    QProcess mon;
    mon.start(QStringLiteral(DRIVECTL_PATH),
              {"monitor", QString::number(address), "--appdir", inst.appDir()});
    if (!mon.waitForStarted()) return {};
    QTest::qWait(2000);
    ::kill(static_cast<pid_t>(mon.processId()), SIGINT);
    mon.waitForFinished();
    const QStringList out = lines(QString::fromUtf8(mon.readAllStandardOutput()));
    return out.isEmpty() ? QString() : out.back();
}

// A time as drivectl trend prints it: ISO 8601 with the offset from UTC.
bool isoTime(const QString& text) {
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    return iso.match(text).hasMatch() && QDateTime::fromString(text, Qt::ISODateWithMs).isValid();
}

// A small file system mounted over a folder for the test's time (root only).
struct TSmallDisk {
    QString Folder;
    QString Error;
    bool Mounted = false;
    TSmallDisk(const QString& folder, const char* size)
        : Folder(folder) {
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + size;
        Mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                          options.constData()) == 0;
        if (!Mounted) Error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TSmallDisk() {
        if (Mounted) ::umount2(QFile::encodeName(Folder).constData(), MNT_DETACH);
    }
    // Takes the space that is left; false when nothing could be written.
    bool fill() const {
        QFile filler(Folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly)) return false;
        const QByteArray block(1024, 'x');
        qint64 n = 0;
        while (filler.write(block) == block.size() && filler.flush()) n += block.size();
        return n > 0;
    }
    void free() const { QFile::remove(Folder + QStringLiteral("/filler")); }
};

// Waits (the programs run in real time) until the process has said text on stderr.
bool waitSaid(QProcess& p, QString& said, const QStringList& texts, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        p.waitForReadyRead(200);
        said += QString::fromUtf8(p.readAllStandardError());
        for (const QString& text : texts)
            if (said.contains(text)) return true;
    }
    return false;
}
} // namespace

class TestTrendE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // drivectl record on the sample bus (drive 1 running, drive 3 tripped), killed with
    // SIGKILL: the recording reads clean up to the last second before the kill; the states
    // the drives were in are states at the start, not a run and a trip; a new recorder takes
    // the folder over and says where the killed one ended. drivectl trend lists the events
    // as CSV with ISO times, and the installation's recording with --appdir alone; the CSV
    // of the stopped drive holds what drivesim serves, as drivectl monitor reads it, and
    // with --raw the register words beside.
    void killedRecorderLosesAtMostASecond() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir(), "--faults", "3:2", "--set", "1:0x2000=1"}));
        inst.setPort(sim.Link);
        const QString folder = inst.path(QStringLiteral("Data/Trend"));

        QProcess rec;
        rec.start(QStringLiteral(DRIVECTL_PATH), {"record", "--appdir", inst.appDir()});
        QVERIFY(rec.waitForStarted());
        QTest::qWait(6000);
        const int64_t killedAt = QDateTime::currentMSecsSinceEpoch();
        ::kill(static_cast<pid_t>(rec.processId()), SIGKILL);
        QVERIFY(rec.waitForFinished());

        TTrendArchive a;
        QVERIFY2(a.Open(folder), qPrintable(a.LastError()));
        QVERIFY(a.Problems().isEmpty());
        const auto [first, last] = a.Span();
        QVERIFY2(last >= killedAt - 1500 && last <= killedAt,
                 qPrintable(QStringLiteral("last %1 ms before the kill").arg(killedAt - last)));
        QCOMPARE(a.Drives().size(), size_t(4));
        // Drive 1 ramps up: its frequency grows over the recording.
        const TTrendDrive fan = a.Drives()[0];
        const TTrendValue hz = fan.Values[0];
        const auto curve = a.Series(fan.Key(), hz.Ind, hz.Dot, first, last, 100000);
        QVERIFY(curve.size() > 10);
        QVERIFY(curve.back().Mean > curve.front().Mean);

        // The lock the killed recorder left is taken over.
        const TRun again = Ctl({"record", "--appdir", inst.appDir(), "--seconds", "3"});
        QVERIFY2(again.Exit == 0, qPrintable(again.Err));
        QVERIFY(a.Open(folder));
        QVERIFY(a.Span().second > last + 1000);

        // The events: of the recording, and the drives' states at each start, nothing else.
        const TRun events = Ctl({"trend", folder, "--events"});
        QVERIFY2(events.Exit == 0, qPrintable(events.Err));
        const QStringList eventLines = lines(events.Out);
        QCOMPARE(eventLines.value(0), QStringLiteral("time,drive,event,code,text"));
        QStringList got;
        for (const QString& line : eventLines.mid(1)) {
            const QStringList cells = csvCells(line);
            QVERIFY2(cells.size() >= 5 && isoTime(cells[0]), qPrintable(line));
            // "3#… (地址 3)": the address.
            const QString drive =
                cells[1].isEmpty() ? QString() : cells[1].section(QLatin1Char(' '), -1).chopped(1);
            got << cells[2] + QLatin1Char(' ') + drive + QLatin1Char(' ') + cells[3] +
                       QLatin1Char(' ') + cells[4].section(QLatin1Char(':'), 0, 0);
        }
        const QStringList atStart{"state-at-start 1 0 running", "state-at-start 2 0 stopped",
                                  "state-at-start 3 2 tripped", "state-at-start 4 0 stopped"};
        const auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        // Two starts, the killed run's end said when the next began; the states at each
        // start in any order.
        QCOMPARE(got.size(), 12);
        QCOMPARE(got[0], QStringLiteral("recording-start  1 start"));
        QCOMPARE(sorted(got.mid(1, 4)), atStart);
        QCOMPARE(got[5], QStringLiteral("recording-stop  0 stop"));
        QVERIFY2(eventLines[6].contains(QStringLiteral("not stopped by its program")),
                 qPrintable(eventLines[6]));
        QCOMPARE(got[6], QStringLiteral("recording-start  1 start"));
        QCOMPARE(sorted(got.mid(7, 4)), atStart);
        QCOMPARE(got[11], QStringLiteral("recording-stop  0 stop"));
        // The installation's own recording, with --appdir as every command takes it.
        const TRun own = Ctl({"trend", "--appdir", inst.appDir(), "--events"});
        QVERIFY2(own.Exit == 0, qPrintable(own.Err));
        QCOMPARE(own.Out, events.Out);

        // The stopped drive 2: the recording's last line equals what the drive serves now.
        const TRun csv = Ctl({"trend", folder, "--drive", "2"});
        QVERIFY2(csv.Exit == 0, qPrintable(csv.Err));
        const QStringList rows = lines(csv.Out);
        QVERIFY(rows.size() > 10);
        QVERIFY(isoTime(rows[1].section(QLatin1Char(','), 0, 0)));
        const QStringList header = rows.front().split(QLatin1Char(','));
        const QStringList lastLine = rows.back().split(QLatin1Char(','));
        const std::map<QString, QString> served = monitorValues(monitorLine(inst, 2));
        QVERIFY(!served.empty());
        const auto steady = [&rows](qsizetype column) {
            QString seen;
            for (const QString& line : rows.mid(1)) {
                const QString cell = line.section(QLatin1Char(','), int(column), int(column));
                if (cell.isEmpty()) continue;
                if (!seen.isEmpty() && cell != seen) return false;
                seen = cell;
            }
            return true;
        };
        int compared = 0;
        for (qsizetype k = 1; k < header.size(); ++k) {
            // "2#水泵 (地址 2) 运行频率 [Hz]"
            QString name = header[k].mid(QStringLiteral("2#水泵 (地址 2) ").size());
            name = name.left(name.indexOf(QStringLiteral(" [")) < 0
                                 ? name.size()
                                 : name.indexOf(QStringLiteral(" [")));
            const auto it = served.find(name);
            // A value with noise in its last digit (the bus voltage) moves on between the
            // two reads.
            if (it == served.end() || k >= lastLine.size() || lastLine[k].isEmpty() || !steady(k))
                continue;
            QCOMPARE(lastLine[k], it->second);
            ++compared;
        }
        QVERIFY2(compared >= 5, qPrintable(rows.front()));

        // With --raw, the register word beside each value: the frequency counts in 0.01 Hz.
        const TRun raw = Ctl({"trend", folder, "--drive", "1", "--value", "运行频率", "--raw"});
        QVERIFY2(raw.Exit == 0, qPrintable(raw.Err));
        const QStringList rawRows = lines(raw.Out);
        QCOMPARE(rawRows.value(0), QStringLiteral("时间,1#风机 (地址 1) 运行频率 [Hz],"
                                                  "1#风机 (地址 1) 运行频率 [Hz] (寄存器)"));
        QVERIFY(rawRows.size() > 10);
        for (const QString& row : rawRows.mid(1)) {
            const QStringList cells = row.split(QLatin1Char(','));
            QCOMPARE(cells.size(), 3);
            bool ok = false;
            const int word = cells[2].mid(2).toInt(&ok, 16);
            QVERIFY2(ok && cells[2].startsWith(QStringLiteral("0x")), qPrintable(row));
            QCOMPARE(cells[1], QString::number(word / 100.0, 'f', 2));
        }
    }

    // With the installation's own Kp and KpOffset, an analog input reads in the recording as
    // on the monitor panel (and drivectl monitor). Two pages of the day file overwritten
    // afterwards cost only the replies stored in them: the rest reads as before, and what
    // could not be read is named.
    void scaledValuesAndDamagedPages() {
        TSampleInstallation inst;
        {
            TIniFile ini(inst.path(QStringLiteral("Lst/SysSet.dll")));
            ini.WriteString(QStringLiteral("SYS"), QStringLiteral("Kp"), QStringLiteral("50"));
            ini.WriteString(QStringLiteral("SYS"), QStringLiteral("KpOffset"),
                            QStringLiteral("1.5"));
            ini.WriteString(QStringLiteral("Device"), QStringLiteral("FaseSend"),
                            QStringLiteral("1"));
            QVERIFY(ini.UpdateFile());
        }
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir(), "--set", "1:0x2000=1"}));
        inst.setPort(sim.Link);
        const QString folder = inst.path(QStringLiteral("Data/Trend"));
        const TRun rec = Ctl({"record", "1", "--appdir", inst.appDir(), "--seconds", "12"});
        QVERIFY2(rec.Exit == 0, qPrintable(rec.Err));

        // The value as the recording names it (a name alike another's carries its code).
        QString aiName;
        for (const QString& line : lines(Ctl({"trend", folder}).Out)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            // The monitor panel's items come first.
            if (aiName.isEmpty() && cells.size() > 3 && cells[0] == QLatin1String("1") &&
                cells[3].startsWith(QStringLiteral("AI1电压")))
                aiName = cells[3];
        }
        QVERIFY(!aiName.isEmpty());
        const TRun ai = Ctl({"trend", folder, "--drive", "1", "--value", aiName, "--raw"});
        QVERIFY2(ai.Exit == 0, qPrintable(ai.Err));
        const QStringList aiRows = lines(ai.Out);
        QVERIFY(aiRows.size() > 20);
        double lowest = 1e9, highest = -1e9;
        for (const QString& row : aiRows.mid(1)) {
            const QStringList cells = row.split(QLatin1Char(','));
            QCOMPARE(cells.size(), 3);
            // raw / Kp - KpOffset, with the installation's 50 and 1.5.
            QCOMPARE(cells[1],
                     QString::number(cells[2].mid(2).toInt(nullptr, 16) / 50.0 - 1.5, 'f', 2));
            lowest = std::min(lowest, cells[1].toDouble());
            highest = std::max(highest, cells[1].toDouble());
        }
        // AI1 follows a sine of 6 s: the twelve seconds recorded cover what the panel shows
        // at any time.
        const std::map<QString, QString> shown = monitorValues(monitorLine(inst, 1));
        QVERIFY(shown.count(QStringLiteral("AI1电压")));
        const double onPanel = shown.at(QStringLiteral("AI1电压")).toDouble();
        QVERIFY2(onPanel >= lowest - 0.3 && onPanel <= highest + 0.3,
                 qPrintable(QStringLiteral("recorded %1 .. %2, shown %3")
                                .arg(lowest)
                                .arg(highest)
                                .arg(onPanel)));

        const QString day = QDir(folder).filePath(
            QDir(folder).entryList({QStringLiteral("trend-*.sqlite")}).value(0));
        const QStringList args{"trend", folder, "--drive", "1", "--value", "运行频率"};
        const QStringList before = lines(Ctl(args).Out);
        const std::vector<TPage> pages = LeafPages(day, "samples");
        QVERIFY2(pages.size() >= 6, qPrintable(QString::number(pages.size())));
        QVERIFY(DamagePage(day, pages[pages.size() / 3].No));
        QVERIFY(DamagePage(day, pages[pages.size() * 2 / 3].No));
        const TRun after = Ctl(args);
        QVERIFY2(after.Exit == 0, qPrintable(after.Err));
        QVERIFY2(after.Err.contains(QStringLiteral("could not be read")), qPrintable(after.Err));
        const QStringList rows = lines(after.Out);
        QVERIFY(rows.size() < before.size());
        // What reads is what was there, and what is missing is two runs of replies (the
        // blocks the two pages held).
        int runs = 0;
        bool missing = false;
        qsizetype j = 0;
        for (const QString& row : before) {
            const bool there = j < rows.size() && rows[j] == row;
            if (there) ++j;
            runs += !there && !missing;
            missing = !there;
        }
        QCOMPARE(j, rows.size());
        QVERIFY2(runs >= 1 && runs <= 2, qPrintable(QString::number(runs)));
    }

    // Recording into a small file system that fills up: drivectl record says so on stderr
    // (the file and the reason), lets the folder go, polls on, and goes on recording once
    // there is room again; it ends with exit status 1, and nothing recorded before the disk
    // filled is lost.
    void fullDiskStopsAndGoesOn() {
        TSampleInstallation inst;
        TSmallDisk disk(inst.path(QStringLiteral("Data/Trend")), "300k");
        if (!disk.Mounted)
            QSKIP(qPrintable(
                QStringLiteral("no small file system to fill here (mount: %1)").arg(disk.Error)));
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir(), "--set", "1:0x2000=1"}));
        inst.setPort(sim.Link);
        QProcess rec;
        rec.start(QStringLiteral(DRIVECTL_PATH), {"record", "--appdir", inst.appDir()});
        QVERIFY(rec.waitForStarted());
        const int64_t started = QDateTime::currentMSecsSinceEpoch();
        QTest::qWait(4000);
        QVERIFY(disk.fill());
        QString said;
        QVERIFY2(waitSaid(rec, said, {"趋势记录已停止", "trend recording stopped"}, 10000),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("trend-")) && said.contains(QStringLiteral("full")),
                 qPrintable(said));
        QVERIFY(!QFile::exists(disk.Folder + QStringLiteral("/trend.lock")));
        disk.free();
        QVERIFY2(waitSaid(rec, said, {"趋势记录继续", "trend recording goes on"}, 40000),
                 qPrintable(said));
        const int64_t resumed = QDateTime::currentMSecsSinceEpoch();
        QTest::qWait(3000);
        ::kill(static_cast<pid_t>(rec.processId()), SIGINT);
        QVERIFY(rec.waitForFinished(10000));
        said += QString::fromUtf8(rec.readAllStandardError());
        QVERIFY2(rec.exitCode() == 1, qPrintable(said));

        TTrendArchive a;
        QVERIFY2(a.Open(disk.Folder), qPrintable(a.LastError()));
        QVERIFY2(a.Problems().isEmpty(), qPrintable(a.Problems().join('\n')));
        const TTrendDrive fan = a.Drives()[0];
        const auto replies = a.Series(fan.Key(), fan.Values[0].Ind, fan.Values[0].Dot, started,
                                      resumed + 5000, 1000000);
        QVERIFY(!replies.empty());
        QVERIFY2(replies.front().T < started + 2000, "the first seconds are kept");
        QVERIFY2(replies.back().T > resumed, "recorded again once there was room");
        QStringList stops, all;
        for (const TTrendEvent& e : a.Events(started - 1000, resumed + 60000)) {
            all << QString::number(e.T - started) + QLatin1Char(' ') +
                       QString::number(int(e.Kind)) + QLatin1Char(' ') + e.Text;
            if (e.Kind == TTrendEventKind::Recording && e.Code == 0) stops << e.Text;
        }
        QVERIFY2(stops.size() == 2, qPrintable(all.join('\n') + "\n" + said));
        QVERIFY2(stops[0].startsWith(QStringLiteral("stop: cannot write")), qPrintable(stops[0]));
    }
};

QTEST_GUILESS_MAIN(TestTrendE2e)
#include "test_trend_e2e.moc"
