// drivectl and the network bus as a user meets them: drivectl against drivesim on a
// pseudo-terminal and behind a TCP port, and the program polling over TCP.

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "app/MainCore.h"
#include "link/SerialPort.h"
#include "mainwin/MainF.h"

#include <QProcess>
#include <QTest>
#include <csignal>

namespace {
struct TRun {
    int Exit = -1;
    QString Out;
    QString Err;
};

TRun Ctl(const QStringList& args, int waitMs = 20000) {
    QProcess p;
    p.start(QStringLiteral(DRIVECTL_PATH), args);
    TRun r;
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished();
        r.Err = QStringLiteral("hung");
        return r;
    }
    r.Exit = p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

class TestDrivectl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void talksToTheBus_data() {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("pseudo-terminal") << false;
        QTest::newRow("serial device server") << true;
    }

    // Scan finds exactly the simulated drives, reads and writes go through, a refusal and a
    // silence are told apart, and monitor streams a running drive.
    void talksToTheBus() {
        QFETCH(bool, tcp);
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        const QStringList options{"--appdir", inst.appDir()};
        QVERIFY(tcp ? sim.StartTcp(options) : sim.Start(options));
        const QStringList where{"--appdir", inst.appDir(), "--port", sim.Link};

        TRun r = Ctl(QStringList{"scan", "--to", "12"} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts),
                 (QStringList{"9600\t1\thex\t3\t停机", "9600\t2\thex\t3\t停机",
                              "9600\t3\tdecimal\t1\t停机", "9600\t4\thex\t3\t停机"}));

        r = Ctl(QStringList{"write", "1", "0x2000", "1"} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out, QStringLiteral("0x2000\t1\t0x0001\n"));
        r = Ctl(QStringList{"read", "1", "0x3000"} + where);
        QCOMPARE(r.Out, QStringLiteral("0x3000\t1\t0x0001\n")); // running forward

        r = Ctl(QStringList{"read", "1", "5"} + where);
        QCOMPARE(r.Exit, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("illegal data address")), qPrintable(r.Err));
        r = Ctl(QStringList{"read", "9", "0x3000", "--timeout", "30"} + where);
        QCOMPARE(r.Exit, 1);
        QVERIFY2(r.Err.startsWith(QStringLiteral("drivectl: no answer; OutTime")),
                 qPrintable(r.Err));

        // The running drive ramps up: monitor lines carry its output frequency.
        QProcess monitor;
        monitor.start(QStringLiteral(DRIVECTL_PATH), QStringList{"monitor", "1", "3"} + where);
        QTest::qWait(2500);
        ::kill(static_cast<pid_t>(monitor.processId()), SIGINT);
        QVERIFY(monitor.waitForFinished(5000));
        QCOMPARE(monitor.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(monitor.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join('\n')));
        QVERIFY(!lines.filter(QRegularExpression(QStringLiteral("^[0-9T:.-]+,3,"))).isEmpty());
        const QStringList drive1 = lines.filter(QRegularExpression(QStringLiteral("^[^,]+,1,")));
        const auto frequency = [](const QString& line) {
            return line.section(QLatin1Char(','), 2, 2).section(QLatin1Char('='), 1).toDouble();
        };
        QVERIFY(drive1.size() >= 2);
        QVERIFY2(frequency(drive1.last()) > frequency(drive1.first()), qPrintable(drive1.last()));
    }

    void refusesBadInputClearly_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("says");
        QTest::newRow("no such port") << QStringList{"read", "1", "0", "--port", "/dev/nonexistent"}
                                      << 2 << "/dev/nonexistent";
        QTest::newRow("refused connection")
            << QStringList{"read", "1", "0", "--port", "tcp://127.0.0.1:1"} << 2 << "refused";
        QTest::newRow("not a port name")
            << QStringList{"read", "1", "0", "--port", "tcp://nohost"} << 2 << "tcp://HOST:PORT";
        QTest::newRow("address out of range") << QStringList{"read", "300", "0"} << 2 << "ADDR 300";
        QTest::newRow("count too large")
            << QStringList{"read", "1", "0", "200"} << 2 << "COUNT 200";
        QTest::newRow("unknown command") << QStringList{"erase"} << 2 << "unknown command";
        QTest::newRow("drive without series")
            << QStringList{"monitor", "9", "--port", "/dev/null"} << 2 << "--type";
    }

    void refusesBadInputClearly() {
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QString, says);
        TSampleInstallation inst;
        const TRun r = Ctl(args + QStringList{"--appdir", inst.appDir()}, 10000);
        QCOMPARE(r.Exit, exit);
        QVERIFY2(r.Err.contains(says), qPrintable(r.Err));
        QCOMPARE(r.Err.count('\n'), 1); // one line
    }

    // The program itself polls a bus behind a serial device server as it polls a serial port.
    void programPollsOverTcp() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.StartTcp({"--appdir", inst.appDir()}));
        inst.setPort(sim.Link);
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(w.Core.Comm.RightCount > 20, 5000);
        QVERIFY(sim.Requests().size() > 20);
        QCOMPARE(w.Core.Comm.MessList.size(), size_t(0));

        // The server goes away: the port is reported lost, as an unplugged adapter is.
        sim.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.Core.Port->IsOpen(), 5000);
    }
};

QTEST_MAIN(TestDrivectl)
#include "test_drivectl.moc"
