// The drivesim program on a pseudo-terminal, with a Modbus master nobody here wrote (mbpoll)
// reading and writing through it.

#include "DriveSim.h"
#include "SamplePaths.h"
#include "SimTestKit.h"

#include "common/HexText.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Runs the simulator as a separate process and lets mbpoll talk to it through the symbolic link it
// creates, then judges both what the master printed and what the simulator logged. One process
// serves most slots: it starts in initTestCase and stops in cleanupTestCase, so a register written
// by one slot stays written for the next. Qt Test runs the slots in the order they are declared,
// which is why the monitor block is read before the run command goes out. The serial device slot
// and the bad start slot launch processes of their own.
QString LogLine(const QByteArray& frame) {
    return BytesToHexText(reinterpret_cast<const uint8_t*>(frame.constData()),
                          static_cast<int>(frame.size()));
}

} // namespace

class TestDrivesimLine : public QObject {
    Q_OBJECT

private:
    // Declared before FSim, whose initializer takes its path; members are destroyed in reverse, so
    // the directory outlives the simulator that keeps files in it.
    QTemporaryDir FDir;
    TDriveSim FSim{FDir.path()};
    QString FLink;
    QString FMbpoll;

    // Runs mbpoll on the link with the arguments; returns its standard output.
    QString Mbpoll(const QStringList& args, int* exitCode = nullptr) {
        QProcess p;
        // With -0 mbpoll counts registers from zero, so the number after -r is the address on the
        // wire; without it each request would be off by one. With -1 it polls once and exits
        // instead of repeating until the wait below runs out. The caller's arguments end with the
        // device, followed by a value when the call is a write.
        p.start(FMbpoll,
                QStringList{QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"),
                            QStringLiteral("9600"), QStringLiteral("-P"), QStringLiteral("none"),
                            QStringLiteral("-0"), QStringLiteral("-1"), QStringLiteral("-o"),
                            QStringLiteral("2")} +
                    args);
        p.waitForFinished(10000);
        if (exitCode) *exitCode = p.exitCode();
        // Both streams are joined, so a caller finds its text whichever one mbpoll printed it to.
        return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    }

    QStringList LogLines() const { return FSim.Requests(); }

private Q_SLOTS:
    void initTestCase() {
        FMbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        QVERIFY2(!FMbpoll.isEmpty(), "mbpoll is installed by scripts/install-deps");
        QVERIFY(FDir.isValid());
        FLink = FSim.Link;
        // Drive 2 starts with the codes 5 and 3; aTrippedDriveReportsItsFault later reads back the
        // 5.
        QVERIFY(FSim.Start({QStringLiteral("--appdir"), SampleDir(), QStringLiteral("--faults"),
                            QStringLiteral("2:5,3")}));
        // The line may already be buffered when Start returns. waitForReadyRead waits for new
        // data, so on its own it could time out with the line sitting there.
        QVERIFY(FSim.Process.canReadLine() || FSim.Process.waitForReadyRead(5000));
        const QString device = QString::fromLocal8Bit(FSim.Process.readLine()).trimmed();
        QVERIFY2(device.startsWith(QLatin1String("/dev/pts/")), qPrintable(device));
        QCOMPARE(QFileInfo(FLink).symLinkTarget(), device);
    }

    void readsTheMonitorBlock() {
        const QString out =
            Mbpoll({QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-r"),
                    QStringLiteral("0x7000"), QStringLiteral("-c"), QStringLiteral("10"), FLink});
        // mbpoll prints addresses in decimal: 0x7000 is 28672, and the last of the ten registers
        // is 28681.
        QVERIFY2(out.contains(QStringLiteral("[28672]: \t0")), qPrintable(out)); // output frequency
        QVERIFY2(out.contains(QStringLiteral("[28673]: \t1000")), qPrintable(out)); // set 10.00 Hz
        QVERIFY2(out.contains(QStringLiteral("[28681]:")), qPrintable(out));
        QCOMPARE(LogLines().last(), LogLine(Request(1, 3, 0x7000, 10)));
    }

    void writesTheCommandWordAndTheDriveRuns() {
        int rc = -1;
        QString out = Mbpoll({QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-r"),
                              QStringLiteral("0x2000"), FLink, QStringLiteral("1")},
                             &rc);
        QVERIFY2(out.contains(QStringLiteral("Written 1 references")), qPrintable(out));
        QCOMPARE(rc, 0);
        // A single value must travel as function 6, so the logged frame is compared with one built
        // independently by Request.
        QCOMPARE(LogLines().last(), LogLine(Request(1, 6, 0x2000, 1)));
        out = Mbpoll({QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-r"),
                      QStringLiteral("0x3000"), FLink});
        QVERIFY2(out.contains(QStringLiteral("[12288]: \t1")), qPrintable(out)); // running forward
    }

    void aTrippedDriveReportsItsFault() {
        QString out = Mbpoll({QStringLiteral("-a"), QStringLiteral("2"), QStringLiteral("-r"),
                              QStringLiteral("0x8000"), FLink});
        QVERIFY2(out.contains(QStringLiteral("[32768]: \t5")), qPrintable(out));
        // The run command that drive 1 accepted is refused here with Modbus exception 4, which
        // mbpoll prints as this text.
        out = Mbpoll({QStringLiteral("-a"), QStringLiteral("2"), QStringLiteral("-r"),
                      QStringLiteral("0x2000"), FLink, QStringLiteral("1")});
        QVERIFY2(out.contains(QStringLiteral("Slave device or server failure")), qPrintable(out));
        // Register 5 does not exist on drive 1, which gives exception 2 rather than a timeout.
        out = Mbpoll({QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-r"),
                      QStringLiteral("5"), FLink});
        QVERIFY2(out.contains(QStringLiteral("Illegal data address")), qPrintable(out));
    }

    void servesASerialDevice() {
        // A serial port stands in as one end of a pseudo-terminal pair made by socat.
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        QVERIFY2(!socat.isEmpty(), "socat is installed by scripts/install-deps");
        const QString ours = FDir.filePath(QStringLiteral("ttyS-sim"));
        const QString theirs = FDir.filePath(QStringLiteral("ttyS-master"));
        QProcess pair;
        // Raw mode without echo keeps the terminal layer from altering binary frames or sending
        // them back to their writer.
        pair.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + ours,
                           QStringLiteral("pty,raw,echo=0,link=") + theirs});
        QVERIFY(pair.waitForStarted());
        // waitForStarted says that socat runs, not that its links exist, so both are polled for up
        // to 100 times 20 ms, about two seconds.
        for (int i = 0; i < 100 && !(QFileInfo::exists(ours) && QFileInfo::exists(theirs)); ++i)
            QTest::qWait(20); // waits for socat, not for the simulator's logic
        QProcess sim;
        sim.start(TDriveSim::Program(),
                  {QStringLiteral("--device"), ours, QStringLiteral("--baud"),
                   QStringLiteral("19200"), QStringLiteral("--drive"), QStringLiteral("4:QX530R"),
                   QStringLiteral("--db"), SampleDir() + QStringLiteral("/Lst/InverterD.jpg"),
                   QStringLiteral("--baud-delay")});
        // The first output shows that the simulator is up; a master started earlier could send its
        // request to nobody.
        QVERIFY(sim.waitForReadyRead(5000));
        QProcess master;
        // The Mbpoll helper fixes 9600 baud, so this call spells out its own arguments with the
        // 19200 given to the simulator.
        master.start(FMbpoll,
                     {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"),
                      QStringLiteral("19200"), QStringLiteral("-P"), QStringLiteral("none"),
                      QStringLiteral("-0"), QStringLiteral("-1"), QStringLiteral("-a"),
                      QStringLiteral("4"), QStringLiteral("-r"), QStringLiteral("27"),
                      QStringLiteral("-c"), QStringLiteral("2"), theirs});
        master.waitForFinished(10000);
        const QString out = QString::fromLocal8Bit(master.readAll());
        // Both processes are told to stop before the checks, because a failing check returns from
        // the slot at once.
        sim.terminate();
        pair.terminate();
        QVERIFY(sim.waitForFinished(5000));
        pair.waitForFinished(5000);
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("[27]: \t0")) &&
                     out.contains(QStringLiteral("[28]: \t1")),
                 qPrintable(out)); // no fault, stopped
    }

    // Qt Test calls this after all other slots, wherever it stands, so refusesBadStarts still runs
    // beside the live simulator.
    void cleanupTestCase() {
        QProcess& sim = FSim.Process;
        // Must come before Stop: it shows that the process survived every request so far.
        QVERIFY(sim.state() == QProcess::Running);
        FSim.Stop();
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo(FLink).isSymLink()); // the link goes with it
    }

    void refusesBadStarts() {
        QProcess p;
        // The one drive has address 1, so dropping 2 names a drive that is not there. Exit code 2
        // marks a bad argument, and the message must quote it.
        p.start(TDriveSim::Program(), {QStringLiteral("--link"), FDir.filePath(QStringLiteral("x")),
                                       QStringLiteral("--drive"), QStringLiteral("1:KM410"),
                                       QStringLiteral("--drop"), QStringLiteral("2")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("--drop 2"));

        // An ordinary file where the link should go is left alone.
        const QString taken = FDir.filePath(QStringLiteral("taken"));
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
        f.close();
        // The arguments are valid this time and the start itself fails, hence exit code 1 instead
        // of 2.
        p.start(TDriveSim::Program(), {QStringLiteral("--link"), taken, QStringLiteral("--drive"),
                                       QStringLiteral("1:KM410")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep"));
    }
};

QTEST_GUILESS_MAIN(TestDrivesimLine)
#include "test_drivesim_line.moc"
