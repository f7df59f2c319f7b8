// drivectl and the network bus as a user meets them: drivectl against drivesim on a
// pseudo-terminal and behind a TCP port, and the program polling over TCP.

#include "CtlRun.h"
#include "DriveSim.h"
#include "FakeSerialPort.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "journal/Journal.h"
#include "link/SerialPort.h"
#include "mainwin/BusMonitorPanel.h"
#include "mainwin/MainF.h"
#include "params/ParamDb.h"
#include "params/ParamTextFile.h"
#include "params/ResultSet.h"
#include "paramtools/batchwrite/BatchWrite.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <map>
#include <memory>

namespace {

// A copy of the sample installation with drivesim serving its drives, and the options that
// point drivectl at both.
struct TSimBus {
    TSampleInstallation Inst;
    TDriveSim Sim{Inst.Dir.path()};
    QStringList Where;

    // The bus on a pseudo-terminal, behind a serial device server, or behind a Modbus TCP
    // gateway.
    enum TLine { Pty, DeviceServer, Gateway };
    bool Start(int line, const QStringList& more = {}) {
        const QStringList options = QStringList{"--appdir", Inst.appDir()} + more;
        if (!(line == DeviceServer ? Sim.StartTcp(options)
              : line == Gateway    ? Sim.StartGateway(options)
                                   : Sim.Start(options)))
            return false;
        Where = {"--appdir", Inst.appDir(), "--port", Sim.Link};
        return true;
    }
};

QString FileText(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The rows the batch writer loads from a parameter file: register, name, command, value.
QStringList BatchRows(const QString& appDir, const QString& file) {
    TMainCore core(appDir, std::make_unique<TFakeSerialPort>(), false);
    TRecordingPrompt prompt;
    TBatchWrite batch(core, prompt, false);
    batch.LoadFile(file);
    QStringList rows;
    for (size_t r = 1; r < batch.Rows.size(); ++r) {
        const QStringList& row = batch.Rows[r];
        if (row[TBatchWrite::ColAddress].isEmpty()) continue;
        rows << QStringList{row[TBatchWrite::ColAddress], row[TBatchWrite::ColName],
                            row[TBatchWrite::ColCommand], row[TBatchWrite::ColValue]}
                    .join(QLatin1Char(' '));
    }
    return rows;
}

// The registers of a series' changeable parameters (or those of the attributes given), in the
// batch writer's hex.
QStringList ChangeableRegisters(const QString& appDir, const QString& series,
                                const QString& attributes = QStringLiteral("0, 1")) {
    TMessLog log;
    TParamDb db(appDir, log);
    QStringList regs;
    if (!db.ISConnect() ||
        !db.Qf.Open(QStringLiteral("SELECT ID FROM KM410 WHERE DevType = :T AND Attribute IN "
                                   "(%1) ORDER BY ID")
                        .arg(attributes),
                    {{QStringLiteral("T"), series}}))
        return regs;
    for (db.Qf.First(); !db.Qf.Eof(); db.Qf.Next())
        regs << QStringLiteral("%1")
                    .arg(db.Qf.Fields(0).AsInteger(), 4, 16, QLatin1Char('0'))
                    .toUpper();
    return regs;
}

} // namespace

class TestDrivectl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void talksToTheBus_data() {
        QTest::addColumn<int>("line");
        QTest::newRow("pseudo-terminal") << int(TSimBus::Pty);
        QTest::newRow("serial device server") << int(TSimBus::DeviceServer);
        QTest::newRow("Modbus TCP gateway") << int(TSimBus::Gateway);
    }

    // Scan finds exactly the simulated drives, reads and writes go through, a refusal and a
    // silence are told apart, and monitor streams a running drive.
    void talksToTheBus() {
        QFETCH(int, line);
        TSimBus bus;
        QVERIFY(bus.Start(line));
        const QStringList& where = bus.Where;

        TRun r = Ctl(QStringList{"scan", "--to", "12"} + where);
        QCOMPARE(r.Exit, 0);
        const QStringList drives{"9600\t1\thex\t3\t停机", "9600\t2\thex\t3\t停机",
                                 "9600\t3\tdecimal\t1\t停机", "9600\t4\thex\t3\t停机"};
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts), drives);
        // The decimal-family drive refuses the hex state register at every pass: the second
        // refusal of the same request is an answer like the first.
        r = Ctl(QStringList{"scan", "--to", "12", "--bauds", "9600,9600"} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts), drives + drives);

        r = Ctl(QStringList{"write", "1", "0x2000", "1"} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out, QStringLiteral("0x2000\t1\t0x0001\n"));
        r = Ctl(QStringList{"read", "1", "0x3000"} + where);
        QCOMPARE(r.Out, QStringLiteral("0x3000\t1\t0x0001\n")); // running forward

        // A negative value, as the help gives it, is a value and no options.
        r = Ctl(QStringList{"write", "1", "0xF40E", "-255"} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out, QStringLiteral("0xF40E\t65281\t0xFF01\n"));
        QCOMPARE(Ctl(QStringList{"read", "1", "0xF40E"} + where).Out,
                 QStringLiteral("0xF40E\t65281\t0xFF01\n"));

        r = Ctl(QStringList{"read", "1", "5"} + where);
        QCOMPARE(r.Exit, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("illegal data address")), qPrintable(r.Err));
        r = Ctl(QStringList{"read", "9", "0x3000", "--timeout", "30"} + where);
        QCOMPARE(r.Exit, 1);
        // A gateway answers for a drive that is not there.
        QVERIFY2(r.Err.startsWith(line == TSimBus::Gateway
                                      ? QStringLiteral("drivectl: refused, exception 11 (gateway "
                                                       "target device failed to respond)")
                                      : QStringLiteral("drivectl: no answer; OutTime")),
                 qPrintable(r.Err));

        // The running drive ramps up: monitor lines carry its output frequency. The whole of
        // the maximum takes it five seconds to reach, however slowly the commands above ran.
        QCOMPARE(Ctl(QStringList{"write", "1", "0x1000", "10000"} + where).Exit, 0);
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

    void backupDiffRestore_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("pseudo-terminal, text file") << int(TSimBus::Pty) << ".txt";
        QTest::newRow("pseudo-terminal, spreadsheet") << int(TSimBus::Pty) << ".xlsx";
        QTest::newRow("serial device server, text file") << int(TSimBus::DeviceServer) << ".txt";
        QTest::newRow("Modbus TCP gateway, text file") << int(TSimBus::Gateway) << ".txt";
    }

    // A backup agrees with its drive; parameters changed since are exactly what diff lists;
    // a restore brings the drive back to the file.
    void backupDiffRestore() {
        QFETCH(int, line);
        QFETCH(QString, suffix);
        TSimBus bus;
        QVERIFY(bus.Start(line));
        const QStringList& where = bus.Where;
        const QString file = bus.Inst.path("Data/drive1" + suffix);

        TRun r = Ctl(QStringList{"backup", "1", "-o", file} + where);
        QCOMPARE(r.Exit, 0);
        QVERIFY2(r.Err.contains("saved to"), qPrintable(r.Err));
        r = Ctl(QStringList{"diff", "1", file} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out, QString());

        QCOMPARE(Ctl(QStringList{"write", "1", "0xF00B", "4000"} + where).Exit, 0);
        QCOMPARE(Ctl(QStringList{"write", "1", "0xF00F", "60"} + where).Exit, 0);
        r = Ctl(QStringList{"diff", "1", file} + where);
        QCOMPARE(r.Exit, 1);
        QCOMPARE(
            r.Out.split('\n', Qt::SkipEmptyParts),
            (QStringList{"上限频率\tP0.11\tHz\t50.00\t40.00", "载波频率\tP0.15\tKHz\t8.2\t6.0"}));

        r = Ctl(QStringList{"restore", "1", file} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out, QString());
        QVERIFY2(r.Err.contains("read back equal"), qPrintable(r.Err));
        r = Ctl(QStringList{"diff", "1", file} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out, QString());

        // A drive that does not answer is an error, not a difference.
        r = Ctl(QStringList{"diff", "9", file, "--type", "KM410", "--timeout", "30"} + where);
        QCOMPARE(r.Exit, 2);
    }

    // Both kinds of backup load in the batch writer as the same rows: every changeable
    // parameter with its value in the drive, bit patterns and negative values included.
    void backupLoadsInTheBatchWriter() {
        TSimBus bus;
        QVERIFY(bus.Start(TSimBus::Pty, {"--set", "1:0xF00B=4000", "--set", "1:0xF703=0x1234",
                                         "--set", "1:0xF40E=0xFF06"}));
        const TSampleInstallation& inst = bus.Inst;
        const QStringList& where = bus.Where;
        const QString text = inst.path("Data/b.txt");
        // The kind of a file is its name's suffix, not a folder on its path.
        QVERIFY(QDir().mkpath(inst.path("Data/site.txt.d")));
        const QString sheet = inst.path("Data/site.txt.d/b.xlsx");
        QCOMPARE(Ctl(QStringList{"backup", "1", "-o", text} + where).Exit, 0);
        QCOMPARE(Ctl(QStringList{"backup", "1", "-o", sheet} + where).Exit, 0);
        QVERIFY(FileText(text).contains("ModeType=KM410 series"));
        QVERIFY(FileText(sheet).startsWith("PK")); // a workbook

        const QStringList fromText = BatchRows(inst.appDir(), text);
        QCOMPARE(BatchRows(inst.appDir(), sheet), fromText);
        QStringList regs;
        for (const QString& row : fromText) regs << row.section(' ', 0, 0);
        QCOMPARE(regs, ChangeableRegisters(inst.appDir(), "KM410"));
        QVERIFY(fromText.contains("F00B 上限频率 06 0FA0"));
        QVERIFY(fromText.contains("F703 LED运行显示参数1 06 1234"));
        QVERIFY(fromText.contains("F40E AI曲线1最小输入对应设定 06 FF06"));
    }

    // drivectl's writes go into the installation's commissioning journal as the program's
    // do: a parameter by its code and decimals (a signed one negative, as the parameter list
    // shows it), with the value it held before (read first), a refusal with its exception,
    // each marked with the command that wrote it; every write of a restore has its value
    // before, from the groups read before it.
    void writesGoIntoTheJournal() {
        TSimBus bus;
        QVERIFY(bus.Start(TSimBus::Pty, {"--refuse", "1:0xF00A=4"}));
        const QStringList& where = bus.Where;
        QCOMPARE(Ctl(QStringList{"write", "1", "0xF00B", "4000"} + where).Exit, 0);
        QCOMPARE(Ctl(QStringList{"write", "1", "0xF00A", "10"} + where).Exit, 1);
        QCOMPARE(Ctl(QStringList{"write", "1", "0xF40E", "-255"} + where).Exit, 0);
        const QString file = bus.Inst.path("Data/two.txt");
        QVERIFY(WriteNewParamTextFile(
            file, QStringLiteral("KM410 series"), QDateTime::currentDateTime(),
            {{QStringLiteral("上限频率"), WriteRecordLine(0xF00B, 5000)},
             {QStringLiteral("AI曲线1最小输入对应设定"), WriteRecordLine(0xF40E, 0xFF06)}}));
        const TRun r = Ctl(QStringList{"restore", "1", file} + where);
        QVERIFY2(r.Exit == 0, qPrintable(r.Err));
        TJournal journal;
        QVERIFY(journal.Open(bus.Inst.path("Data/Journal.sqlite")));
        const std::vector<TJournalEntry> entries = journal.Query();
        QCOMPARE(entries.size(), size_t(5));
        QCOMPARE(entries[0].Code, QStringLiteral("P0.11"));
        QCOMPARE(entries[0].Before, QStringLiteral("50.00"));
        QCOMPARE(entries[0].After, QStringLiteral("40.00"));
        QCOMPARE(entries[0].Result, TJournalResult::Written);
        QCOMPARE(entries[0].Source, QStringLiteral("drivectl write"));
        QCOMPARE(entries[0].DriveName, QStringLiteral("1#风机"));
        QCOMPARE(entries[1].Result, TJournalResult::Refused);
        QCOMPARE(entries[1].Exception, uint8_t(4));
        QCOMPARE(entries[1].Register, uint16_t(0xF00A));
        QVERIFY(!entries[1].Before.isEmpty());
        QCOMPARE(entries[2].Code, QStringLiteral("P4.14"));
        QCOMPARE(entries[2].Before, QStringLiteral("0.0"));
        QCOMPARE(entries[2].After, QStringLiteral("-25.5"));
        const QStringList restored{
            entries[3].Source + " " + entries[3].Before + " " + entries[3].After,
            entries[4].Source + " " + entries[4].Before + " " + entries[4].After};
        QCOMPARE(restored,
                 (QStringList{"drivectl restore 40.00 50.00", "drivectl restore -25.5 -25.0"}));
    }

    // Three restores at once, each to a drive of its own, in an installation without a
    // journal yet: each of them creates or opens the journal as the others do, and every
    // write of each is in it. Several rounds, each on a new journal: the programs meet at a
    // different moment each time.
    void threeRestoresAtOnceOnANewJournal() {
        TSampleInstallation inst;
        QTemporaryDir folders[3];
        std::vector<std::unique_ptr<TDriveSim>> sims;
        for (QTemporaryDir& folder : folders) {
            sims.push_back(std::make_unique<TDriveSim>(folder.path()));
            QVERIFY(sims.back()->Start({"--appdir", inst.appDir()}));
        }
        const QString file = inst.path("Data/drive1.txt");
        QCOMPARE(
            Ctl({"backup", "1", "-o", file, "--appdir", inst.appDir(), "--port", sims[0]->Link})
                .Exit,
            0);
        const QString journalFile = inst.path("Data/Journal.sqlite");
        const auto writesTo = [](const TDriveSim& sim) {
            return static_cast<int>(sim.Requests().filter(QRegularExpression("^01 06 ")).size());
        };
        for (int round = 1; round <= 20; ++round) {
            for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(journalFile + suffix);
            const int before = writesTo(*sims[0]);
            std::vector<std::unique_ptr<QProcess>> restores;
            for (const auto& sim : sims) {
                restores.push_back(std::make_unique<QProcess>());
                restores.back()->start(
                    QStringLiteral(DRIVECTL_PATH),
                    {"restore", "1", file, "--appdir", inst.appDir(), "--port", sim->Link});
            }
            for (const auto& p : restores) QVERIFY(p->waitForFinished(120000));
            for (const auto& p : restores) {
                // One line, the restore's result: nothing of a journal not kept.
                const QByteArray said = p->readAllStandardError();
                QVERIFY2(p->exitCode() == 0 && said.count('\n') == 1, said.constData());
            }
            const int writes = writesTo(*sims[0]) - before;
            QVERIFY(writes > 100);
            TJournal journal;
            QVERIFY2(journal.Open(journalFile), qPrintable(journal.LastError()));
            const std::vector<TJournalEntry> entries = journal.Query();
            QCOMPARE(int(entries.size()), 3 * writes);
            for (const TJournalEntry& e : entries) {
                QCOMPARE(e.Source, QStringLiteral("drivectl restore"));
                QCOMPARE(e.Result, TJournalResult::Written);
            }
            QCOMPARE(QDir(inst.path("Data")).entryList({"*.new-*"}, QDir::Files), QStringList());
        }
    }

    void backupOfADriveThatStopsAnswering_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("no file before") << QString();
        QTest::newRow("an older backup") << "[SYS]\nModeType=KM410 series\n";
    }

    // The drive goes silent halfway: no file is left as if it were a backup; an older one
    // stays as it was.
    void backupOfADriveThatStopsAnswering() {
        QFETCH(QString, before);
        TSimBus bus;
        QVERIFY(bus.Start(TSimBus::Pty, {"--delay", "20"}));
        const TSampleInstallation& inst = bus.Inst;
        TDriveSim& sim = bus.Sim;
        const QString file = inst.path("Data/b.txt");
        if (!before.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before.toUtf8());
        }
        QProcess ctl;
        ctl.start(QStringLiteral(DRIVECTL_PATH),
                  {"backup", "1", "-o", file, "--appdir", inst.appDir(), "--port", sim.Link,
                   "--timeout", "100"});
        QTRY_VERIFY_WITH_TIMEOUT(sim.Requests().size() >= 4, 10000);
        sim.Stop();
        QVERIFY(ctl.waitForFinished(10000));
        QCOMPARE(ctl.exitCode(), 1);
        const QString err = QString::fromUtf8(ctl.readAllStandardError());
        QVERIFY2(err.contains("stopped answering") && err.contains("not written"), qPrintable(err));
        QCOMPARE(err.count('\n'), 1);
        QCOMPARE(FileText(file), before);
        QCOMPARE(QDir(inst.path("Data")).entryList(QDir::Files),
                 before.isEmpty() ? QStringList() : QStringList{"b.txt"});
    }

    // A file with lines that are no parameter writes of the drive writes nothing and names
    // them; a dry run writes nothing; a write the drive refuses is listed and fails the
    // restore.
    void restoreWritesOnlyWhatItCan() {
        TSimBus bus;
        QVERIFY(bus.Start(TSimBus::Pty));
        const TSampleInstallation& inst = bus.Inst;
        const TDriveSim& sim = bus.Sim;
        const QStringList& where = bus.Where;
        const auto writeFile = [&](const QString& name, const QByteArray& text) {
            QFile f(inst.path("Data/" + name));
            f.open(QIODevice::WriteOnly);
            f.write(text);
            return f.fileName();
        };
        const QString bad = writeFile("bad.txt", "[Record]\n上限频率=06F00B0FA0\nshort=06F00B\n"
                                                 "bare\nread=03F00B0001\nother=10F00B0001\n"
                                                 "monitor=06700000FF\n");
        TRun r = Ctl(QStringList{"restore", "1", bad} + where);
        QCOMPARE(r.Exit, 2);
        for (const char* named : {"record 2 \"short=06F00B\": no value", "record 3 \"bare=\"",
                                  "record 5 \"other=10F00B0001\": not a register write",
                                  "register 0x7000 is no changeable parameter of KM410"})
            QVERIFY2(r.Err.contains(QString::fromUtf8(named)), qPrintable(r.Err));
        QVERIFY(!r.Err.contains("record 1 ") && !r.Err.contains("record 4 "));
        QCOMPARE(sim.Requests(), QStringList());

        const QString good =
            writeFile("good.txt", "[Record]\n电机控制方式=06F0010001\n上限频率=06F00B0FA0\n");
        r = Ctl(QStringList{"restore", "1", good, "--dry-run"} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts),
                 (QStringList{"0xF001\t1\t电机控制方式\tP0.01\t\t1",
                              "0xF00B\t4000\t上限频率\tP0.11\tHz\t40.00"}));
        QCOMPARE(sim.Requests(), QStringList());

        // Running, the drive refuses parameters changeable only while stopped.
        QCOMPARE(Ctl(QStringList{"write", "1", "0x2000", "1"} + where).Exit, 0);
        r = Ctl(QStringList{"restore", "1", good} + where);
        QCOMPARE(r.Exit, 1);
        QCOMPARE(r.Out, QStringLiteral("电机控制方式\tP0.01\t\t1\tnot written: exception 4 "
                                       "(device failure)\n"));
        QVERIFY2(r.Err.contains("1 write(s) failed"), qPrintable(r.Err));
        QCOMPARE(Ctl(QStringList{"read", "1", "0xF00B"} + where).Out,
                 QStringLiteral("0xF00B\t4000\t0x0FA0\n"));
    }

    // A running drive refuses every parameter changeable only while stopped, each with the
    // same exception: each refusal is listed and the restore goes on with the next line; the
    // drive is not taken for silent.
    void aRunningDriveRefusesAndTheRestoreGoesOn() {
        TSimBus bus;
        QVERIFY(bus.Start(TSimBus::Pty));
        const QStringList& where = bus.Where;
        const QString file = bus.Inst.path("Data/drive1.txt");
        QCOMPARE(Ctl(QStringList{"backup", "1", "-o", file} + where).Exit, 0);
        QCOMPARE(Ctl(QStringList{"write", "1", "0x2000", "1"} + where).Exit, 0);
        const TRun r = Ctl(QStringList{"restore", "1", file} + where, 60000);
        QCOMPARE(r.Exit, 1);
        const QStringList refused = r.Out.split('\n', Qt::SkipEmptyParts);
        const int stopOnly = ChangeableRegisters(bus.Inst.appDir(), "KM410", "1").size();
        const int all = ChangeableRegisters(bus.Inst.appDir(), "KM410").size();
        QVERIFY(stopOnly > 2);
        QCOMPARE(refused.size(), stopOnly);
        QCOMPARE(refused.filter("\tnot written: exception 4 (device failure)").size(), stopOnly);
        QVERIFY2(r.Err.contains(QStringLiteral("drive 1: %1 write(s) failed, 0 parameter(s) read "
                                               "back different")
                                    .arg(stopOnly)),
                 qPrintable(r.Err));
        QVERIFY(!r.Err.contains("stopped answering"));
        // Every line was sent (after the run command), none given up.
        QCOMPARE(bus.Sim.Requests().filter(QRegularExpression("^01 06 ")).size(), all + 1);
    }

    void aFileOfAnotherSeriesIsRestoredOnlyWhenForced_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("text file") << ".txt";
        QTest::newRow("spreadsheet") << ".xlsx";
    }

    // A KM52J drive's backup has the KM410 drive's registers, with other meanings: it is not
    // written to the KM410 drive (not even listed as a dry run) unless the user forces it.
    void aFileOfAnotherSeriesIsRestoredOnlyWhenForced() {
        QFETCH(QString, suffix);
        TSimBus bus;
        QVERIFY(bus.Start(TSimBus::Pty));
        const QStringList& where = bus.Where;
        const QString file = bus.Inst.path("Data/spindle" + suffix);
        QCOMPARE(Ctl(QStringList{"backup", "4", "-o", file} + where).Exit, 0);
        const auto writes = [&bus] {
            return bus.Sim.Requests().filter(QRegularExpression("^01 06 ")).size();
        };
        for (const QStringList& more : {QStringList{}, QStringList{"--dry-run"}}) {
            const TRun r = Ctl(QStringList{"restore", "1", file} + more + where);
            QCOMPARE(r.Exit, 2);
            QCOMPARE(r.Out, QString());
            QCOMPARE(r.Err, QStringLiteral("drivectl: %1 holds parameters of KM52J series, drive 1 "
                                           "is KM410 series; nothing written (--force writes "
                                           "them anyway)\n")
                                .arg(file));
        }
        QCOMPARE(writes(), 0);
        const TRun r = Ctl(QStringList{"restore", "1", file, "--force"} + where, 60000);
        QCOMPARE(r.Exit, 0);
        QVERIFY2(r.Err.contains("read back equal"), qPrintable(r.Err));
        QVERIFY(writes() > 100);
        // Its own drive takes it without a word.
        QCOMPARE(Ctl(QStringList{"restore", "4", file} + where, 60000).Exit, 0);
    }

    void refusesBadInputClearly_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("says");
        QTest::newRow("no such port") << QStringList{"read", "1", "0", "--port", "/dev/nonexistent"}
                                      << 2 << "/dev/nonexistent";
        QTest::newRow("refused connection")
            << QStringList{"read", "1", "0", "--port", "tcp://127.0.0.1:1"} << 2 << "refused";
        QTest::newRow("refused by a gateway")
            << QStringList{"read", "1", "0", "--port", "mbtcp://127.0.0.1:1"} << 2 << "refused";
        QTest::newRow("not a gateway name")
            << QStringList{"read", "1", "0", "--port", "mbtcp://"} << 2 << "mbtcp://HOST[:PORT]";
        QTest::newRow("not a port name")
            << QStringList{"read", "1", "0", "--port", "tcp://nohost"} << 2 << "tcp://HOST:PORT";
        QTest::newRow("address out of range") << QStringList{"read", "300", "0"} << 2 << "ADDR 300";
        QTest::newRow("count too large")
            << QStringList{"read", "1", "0", "200"} << 2 << "COUNT 200";
        QTest::newRow("unknown command") << QStringList{"erase"} << 2 << "unknown command";
        QTest::newRow("drive without series")
            << QStringList{"monitor", "9", "--port", "/dev/null"} << 2 << "--type";
        QTest::newRow("unknown series")
            << QStringList{"backup", "1", "-o", "/tmp/x.txt", "--type", "NOPE"} << 2
            << "unknown series NOPE";
        QTest::newRow("backup to another kind of file")
            << QStringList{"backup", "1", "-o", "/tmp/x.csv"} << 2 << ".txt or .xlsx";
        QTest::newRow("backup without a file")
            << QStringList{"backup", "1"} << 2 << "backup takes ADDR -o FILE";
        QTest::newRow("restore of a missing file")
            << QStringList{"restore", "1", "/nonexistent/p.txt"} << 2 << "/nonexistent/p.txt";
        QTest::newRow("diff of a damaged spreadsheet")
            << QStringList{"diff", "0x1", "/dev/null.xlsx"} << 2 << "/dev/null.xlsx";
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

    // drivectl against a Modbus TCP server nobody here wrote (pymodbus), with units 1 and 2:
    // scan finds exactly those, a write reads back, and a backup, a change, diff and restore
    // behave as on the serial line.
    void aModbusServerNobodyHereWrote() {
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        QProcess server;
        server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(DD_SOURCE_DIR "/tests/support/pymodbus_gateway.py"),
                      QString::number(port)});
        QVERIFY(server.waitForReadyRead(15000));
        QVERIFY(server.readAllStandardOutput().contains("ready"));
        TSampleInstallation inst;
        const QStringList where{"--appdir", inst.appDir(), "--port",
                                QStringLiteral("mbtcp://127.0.0.1:%1").arg(port)};

        TRun r = Ctl(QStringList{"scan", "--to", "5"} + where);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts).size(), 2);
        QVERIFY(r.Out.startsWith(QStringLiteral("9600\t1\t")));
        QCOMPARE(Ctl(QStringList{"read", "2", "0x7001", "2"} + where).Out,
                 QStringLiteral("0x7001\t200\t0x00C8\n0x7002\t201\t0x00C9\n"));
        QCOMPARE(Ctl(QStringList{"write", "2", "0xF011", "350"} + where).Exit, 0);
        QCOMPARE(Ctl(QStringList{"read", "2", "0xF011"} + where).Out,
                 QStringLiteral("0xF011\t350\t0x015E\n"));
        QCOMPARE(Ctl(QStringList{"read", "3", "0xF011", "--timeout", "100"} + where).Exit, 1);

        const QString file = inst.path("Data/unit1.txt");
        QCOMPARE(Ctl(QStringList{"backup", "1", "-o", file} + where).Exit, 0);
        QCOMPARE(Ctl(QStringList{"write", "1", "0xF00B", "4000"} + where).Exit, 0);
        r = Ctl(QStringList{"diff", "1", file} + where);
        QCOMPARE(r.Exit, 1);
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts),
                 QStringList{QStringLiteral("上限频率\tP0.11\tHz\t0.00\t40.00")});
        r = Ctl(QStringList{"restore", "1", file} + where);
        QVERIFY2(r.Exit == 0 && r.Err.contains("read back equal"), qPrintable(r.Err));
        QCOMPARE(Ctl(QStringList{"diff", "1", file} + where).Exit, 0);

        // The program polls units 1 and 2 through it; 3 and 4 of the sample are not there.
        inst.setPort(where.last());
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        std::map<int, int> replies;
        const TSubscription watch = w.Core.DevList->WatchReplies(
            [&replies](TDeviceClass* dev, const TReply&) { ++replies[dev->DevID()]; });
        QTRY_VERIFY_WITH_TIMEOUT(replies[1] > 5 && replies[2] > 5, 10000);
        QCOMPARE(replies[3] + replies[4], 0);
        server.kill();
        server.waitForFinished();
    }

    // The program polls through a Modbus TCP gateway as through a serial port, and the bus
    // monitor says what the port is. The gateway restarting closes the connection: the banner
    // says so, the port stays open, and polling goes on once it is back.
    void programPollsThroughAGateway() {
        TSampleInstallation inst;
        auto sim = std::make_unique<TDriveSim>(inst.Dir.path());
        QVERIFY(sim->StartGateway({"--appdir", inst.appDir()}));
        const QString link = sim->Link;
        inst.setPort(link);
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(w.Core.Comm.RightCount > 20, 5000);
        QCOMPARE(w.Core.Comm.OutTimeCount, 0);
        QCOMPARE(w.Core.Comm.MessList.size(), size_t(0));
        w.ToggleBusMonitor();
        QCOMPARE(w.Pa_Debug->Lab_PortKind->text(), QStringLiteral("Modbus TCP 网关"));
        w.Pa_Debug->Button2->click();

        sim.reset();
        const auto said = [&w](const QString& part) {
            for (const TMess& m : w.Core.Comm.MessList)
                if (m.sInfo.contains(part)) return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("closed the connection")), 5000);
        QVERIFY(w.Core.Port->IsOpen());
        sim = std::make_unique<TDriveSim>(inst.Dir.path());
        QVERIFY(sim->StartGateway({"--appdir", inst.appDir()}, link.section(':', -1).toInt()));
        QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("connected again")), 10000);
        const int before = w.Core.Comm.RightCount;
        QTRY_VERIFY_WITH_TIMEOUT(w.Core.Comm.RightCount > before + 10, 5000);
    }
};

QTEST_MAIN(TestDrivectl)
#include "test_drivectl.moc"
