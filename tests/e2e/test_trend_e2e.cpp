#include "CtlRun.h"
#include "DriveSim.h"
#include "SampleInstallation.h"
#include "trend/TrendArchive.h"

#include <QDateTime>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <map>

namespace {
bool hasEvent(const TTrendArchive& a, TTrendEventKind kind, int address, int code = -1) {
    const auto [first, last] = a.Span();
    for (const TTrendEvent& e : a.Events(first, last))
        if (e.Kind == kind && e.DriveKey.startsWith(QString::number(address) + QLatin1Char('|')) &&
            (code < 0 || e.Code == code))
            return true;
    return false;
}

// name=value of a drivectl monitor line.
std::map<QString, QString> monitorValues(const QString& line) {
    std::map<QString, QString> values;
    for (const QString& field : line.split(QLatin1Char(',')).mid(2)) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        if (eq > 0) values[field.left(eq)] = field.mid(eq + 1).trimmed();
    }
    return values;
}
} // namespace

class TestTrendE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // drivectl record on the sample bus (drive 1 running, drive 3 tripped), killed with
    // SIGKILL: the recording reads clean up to the last second before the kill, with the trip
    // and the run as events; a new recorder takes the folder over; the CSV of the stopped
    // drive holds what drivesim serves, as drivectl monitor reads it, for each value that held
    // still while it was recorded.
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
        QVERIFY(hasEvent(a, TTrendEventKind::Trip, 3, 2));
        QVERIFY(hasEvent(a, TTrendEventKind::Run, 1));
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

        // The stopped drive 2: the recording's last line equals what the drive serves now.
        const TRun csv = Ctl({"trend", folder, "--drive", "2"});
        QVERIFY2(csv.Exit == 0, qPrintable(csv.Err));
        const QStringList lines = csv.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 10);
        const QStringList header = lines.front().split(QLatin1Char(','));
        const QStringList lastLine = lines.back().split(QLatin1Char(','));
        QProcess mon;
        mon.start(QStringLiteral(DRIVECTL_PATH), {"monitor", "2", "--appdir", inst.appDir()});
        QVERIFY(mon.waitForStarted());
        QTest::qWait(2000);
        ::kill(static_cast<pid_t>(mon.processId()), SIGINT);
        QVERIFY(mon.waitForFinished());
        const QStringList monLines = QString::fromUtf8(mon.readAllStandardOutput())
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!monLines.isEmpty(), mon.readAllStandardError().constData());
        const std::map<QString, QString> served = monitorValues(monLines.back());
        const auto steady = [&lines](qsizetype column) {
            QString seen;
            for (const QString& line : lines.mid(1)) {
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
            // A bit pattern prints as bits there and as its number here; a value with noise
            // in its last digit (the bus voltage) moves on between the two reads.
            if (it == served.end() || it->second.contains(QLatin1Char(' ')) ||
                k >= lastLine.size() || lastLine[k].isEmpty() || !steady(k))
                continue;
            QCOMPARE(lastLine[k], it->second);
            ++compared;
        }
        QVERIFY2(compared >= 4, qPrintable(lines.front()));
    }
};

QTEST_GUILESS_MAIN(TestTrendE2e)
#include "test_trend_e2e.moc"
