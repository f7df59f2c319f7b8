// Saved parameters put back on drives as a commissioning engineer does it, against drivesim on
// a pseudo-terminal: backups edited in a spreadsheet program (openpyxl saving numbers as
// numbers and leaving blank rows), restored with drivectl and written with the batch writer's
// window to a drive that runs and so refuses parameters changeable only while stopped, and a
// backup of another series. What the drives hold is read back over the line.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "paramtools/batchwrite/DebugF.h"

#include "CtlRun.h"
#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "SheetEdit.h"
#include "TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// A new value for every changeable parameter of the series, typed into the backup's value
// cells as numbers the way a spreadsheet program saves them (an integer in the middle of the
// limits, else a limit, so that whole numbers, fractions and negative values all occur), and
// two blank rows among them. Prints, by register, the register value each one must give:
// the engineering value times ten to the decimals of its parameter's dot position, as the
// database defines it.
const char* const RoundTripScript = R"py(
import json, math, sqlite3, sys
from openpyxl import load_workbook
path, db, series = sys.argv[1:4]
recs = {}
for reg, dot, lo, hi in sqlite3.connect(db).execute(
        "SELECT ID, DotPosition, MinValue, MaxValue FROM KM410 "
        "WHERE DevType = ? AND Attribute IN (0, 1)", (series,)):
    recs[reg] = (dot, float(lo), float(hi))
book = load_workbook(path)
sheet = book.worksheets[0]
want = {}
for i, row in enumerate(sheet.iter_rows(min_row=4)):
    address = row[8].value
    dot, lo, hi = recs[int(address, 16)]
    scale = 10 ** (dot if 1 <= dot <= 4 else 0)
    held = round(float(row[2].value) * scale)
    mid = math.floor((lo + hi) / 2)
    for v in ([mid, lo, hi] if i % 2 == 0 else [lo, hi, mid]):
        if lo <= v <= hi and round(v * scale) != held:
            break
    else:
        sys.exit("no other value for " + address)
    row[2].value = int(v) if float(v).is_integer() else v
    want[address] = round(v * scale) & 0xFFFF
sheet.insert_rows(4 + len(want) // 2)
sheet.insert_rows(6)
book.save(path)
print(json.dumps(want))
)py";

// The register values of a parameter text file's records, by register ("F00B").
QMap<QString, int> RecordValues(const QString& file) {
    QMap<QString, int> values;
    static const QRegularExpression line(QStringLiteral("=06([0-9A-F]{4})([0-9A-F]{4})$"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(ReadFile(file)));
    while (it.hasNext()) {
        const auto m = it.next();
        values[m.captured(1)] = m.captured(2).toInt(nullptr, 16);
    }
    return values;
}

// A register of a drive as drivectl reads it; -1 when it could not.
int ReadRegister(const QStringList& where, int address, uint16_t reg) {
    const TRun r = Ctl(QStringList{"read", QString::number(address), QString::number(reg)} + where);
    return r.Exit == 0 ? r.Out.section(QLatin1Char('\t'), 1, 1).toInt() : -1;
}

QStringList States(const TBatchWrite& bw) {
    QStringList out;
    for (size_t r = 1; r < bw.Rows.size(); ++r)
        if (!bw.Rows[r][TBatchWrite::ColAddress].isEmpty())
            out << bw.Rows[r][TBatchWrite::ColAddress] + QLatin1Char('=') +
                       bw.Rows[r][TBatchWrite::ColState];
    return out;
}
} // namespace

class TestParamRestoreE2e : public QObject {
    Q_OBJECT
    TSampleInstallation FInst;
    QStringList FWhere;

    // drivesim serving the sample installation's drives; more: its further options.
    bool startSim(TDriveSim& sim, const QStringList& more = {}) {
        if (!sim.Start(QStringList{"--appdir", FInst.appDir()} + more)) return false;
        FWhere = {"--appdir", FInst.appDir(), "--port", sim.Link};
        FInst.setPort(sim.Link);
        return true;
    }

private Q_SLOTS:
    void everyParameterRoundTrips_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("series");
        QTest::newRow("KM410") << 1 << "KM410";
        QTest::newRow("QX530R") << 3 << "QX530R";
        QTest::newRow("KM52J") << 4 << "KM52J";
    }

    // Backup, every value edited in the spreadsheet as a number, restore: the drive holds
    // each intended engineering value with its parameter's decimals.
    void everyParameterRoundTrips() {
        QFETCH(int, address);
        QFETCH(QString, series);
        QTemporaryDir simDir;
        TDriveSim sim(simDir.path());
        QVERIFY(startSim(sim));
        const QString a = QString::number(address);
        const QString sheet = FInst.path("Data/round" + a + ".xlsx");
        TRun r = Ctl(QStringList{"backup", a, "-o", sheet} + FWhere);
        QCOMPARE(r.Exit, 0);

        QProcess edit;
        edit.start(QStringLiteral("/usr/bin/python3"),
                   {"-c", QString::fromUtf8(RoundTripScript), sheet,
                    FInst.path("Lst/InverterD.jpg"), series});
        QVERIFY(edit.waitForFinished(60000));
        QVERIFY2(edit.exitCode() == 0, edit.readAllStandardError().constData());
        const QJsonObject want = QJsonDocument::fromJson(edit.readAllStandardOutput()).object();
        QVERIFY(want.size() > 50);

        r = Ctl(QStringList{"restore", a, sheet} + FWhere);
        QVERIFY2(r.Exit == 0, qPrintable(r.Out + r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("%1 parameter(s) written").arg(want.size())),
                 qPrintable(r.Err));

        const QString after = FInst.path("Data/after" + a + ".txt");
        QCOMPARE(Ctl(QStringList{"backup", a, "-o", after} + FWhere).Exit, 0);
        const QMap<QString, int> held = RecordValues(after);
        QCOMPARE(held.size(), want.size());
        QStringList unlike;
        for (auto it = want.begin(); it != want.end(); ++it)
            if (held.value(it.key(), -1) != it.value().toInt())
                unlike << QStringLiteral("%1: want %2, drive %3")
                              .arg(it.key())
                              .arg(it.value().toInt())
                              .arg(held.value(it.key(), -1));
        QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join('\n')));
    }

    // A blank row in the middle of a backup hides nothing after it: diff finds the value
    // changed below it, and restore would write every parameter. A value with more decimals
    // than its parameter stops the restore before anything is written.
    void aBlankRowHidesNothing() {
        QTemporaryDir simDir;
        TDriveSim sim(simDir.path());
        QVERIFY(startSim(sim));
        const QString sheet = FInst.path("Data/blank.xlsx");
        QCOMPARE(Ctl(QStringList{"backup", "2", "-o", sheet} + FWhere).Exit, 0);
        QCOMPARE(EditSheetAsSpreadsheetProgram(sheet, {{"F00B", 45}}, {6}), QString());
        TRun r = Ctl(QStringList{"diff", "2", sheet} + FWhere);
        QCOMPARE(r.Exit, 1);
        QCOMPARE(r.Out, QStringLiteral("上限频率\tP0.11\tHz\t45.00\t50.00\n"));
        r = Ctl(QStringList{"restore", "2", sheet, "--dry-run"} + FWhere);
        QCOMPARE(r.Exit, 0);
        QCOMPARE(r.Out.count('\n'), 141);
        QVERIFY(r.Out.contains(QStringLiteral("0xF00B\t4500\t上限频率\tP0.11\tHz\t45.00\n")));

        // A value its parameter cannot hold is not rounded into one: the file writes nothing.
        QCOMPARE(EditSheetAsSpreadsheetProgram(sheet, {{"F00F", 8.25}}), QString());
        r = Ctl(QStringList{"restore", "2", sheet} + FWhere);
        QCOMPARE(r.Exit, 2);
        // In drivectl's words, whatever the language of the installation's windows.
        QVERIFY2(r.Err.contains(QStringLiteral(
                     "\"载波频率\": \"8.25\": more decimals than the parameter's 1")),
                 qPrintable(r.Err));
        QCOMPARE(sim.Requests().filter(QRegularExpression(QStringLiteral("^02 06 "))),
                 QStringList());
    }

    // The batch writer's window against a drive that runs: a KM52J backup is not written to
    // it without a question naming both series; its own edited backup writes every value with
    // its parameter's decimals (the carrier frequency typed as 8 is 8.0 kHz), rows after a
    // blank row too; the parameters the running drive refuses stay marked with the refusal,
    // the run ends with what it did, and once the drive stops "execute" writes just those.
    void theBatchWriterOnARunningDrive() {
        QTemporaryDir simDir;
        TDriveSim sim(simDir.path());
        QVERIFY(startSim(sim, {"--set", "1:0x2000=1"}));
        const QString other = FInst.path("Data/spindle.txt");
        const QString sheet = FInst.path("Data/fan.xlsx");
        QCOMPARE(Ctl(QStringList{"backup", "4", "-o", other} + FWhere).Exit, 0);
        QCOMPARE(Ctl(QStringList{"backup", "1", "-o", sheet} + FWhere).Exit, 0);
        const int ratedPower = ReadRegister(FWhere, 1, 0xF101);
        QVERIFY(ratedPower != 11);
        // Carrier frequency and upper limit may change while the drive runs; rated power and
        // current (defaults the drive determines) only while it is stopped.
        QCOMPARE(EditSheetAsSpreadsheetProgram(
                     sheet, {{"F00F", 8}, {"F00B", 45}, {"F101", 11}, {"F103", 12}}, {5, 20}),
                 QString());
        const QRegularExpression writeToDrive1(QStringLiteral("^01 06 "));

        TRecordingPrompt prompt;
        {
            TMainF w(FInst.appDir(), prompt);
            QVERIFY(w.Core.Port->IsOpen());
            w.Core.CurDevice = w.Core.DevList->GetDeviceInd(1);
            const auto check = [&](QDialog& d) {
                auto* f = qobject_cast<TDebugF*>(&d);
                QVERIFY(f);
                d.show();
                TBatchWrite& bw = f->Logic;
                f->Ed_Interval->setText(QStringLiteral("50"));
                const auto runToEnd = [&] {
                    prompt.Messages.clear();
                    f->Button3->click();
                    QVERIFY(bw.Running());
                    QTRY_VERIFY_WITH_TIMEOUT(!bw.Running(), 30000);
                    QTRY_COMPARE(prompt.Messages.size(), 1);
                };

                prompt.Files = {other};
                f->Button1->click();
                prompt.Answer = false;
                f->Button3->click();
                QCOMPARE(prompt.Questions,
                         QStringList{"文件是“KM52J series”的参数，变频器是“KM410 series”。"
                                     "确定要写入吗？"});
                QVERIFY(!bw.Running());
                QCOMPARE(sim.Requests().filter(writeToDrive1), QStringList());
                prompt.Answer = true;

                prompt.Files = {sheet};
                f->Button1->click();
                runToEnd();
                const QStringList states = States(bw);
                QVERIFY(states.contains("F00F=OK"));
                QVERIFY(states.contains("F00B=OK"));
                QVERIFY(states.contains("F101=拒绝 4"));
                QVERIFY(states.contains("F103=拒绝 4"));
                const TBatchWrite::TRunTally t = bw.Tally();
                QVERIFY(t.Written >= 2);
                QVERIFY(t.Refused >= 2);
                QCOMPARE(t.NoReply, 0);
                QCOMPARE(t.Written + t.Refused + t.Skipped, 141);
                QCOMPARE(states.filter(QRegularExpression("=(O|)$")), QStringList());
                QCOMPARE(
                    prompt.Messages.first(),
                    QStringLiteral("写入 %1，拒绝 %2（异常码 4 从站设备故障），无应答 0，跳过 %3")
                        .arg(t.Written)
                        .arg(t.Refused)
                        .arg(t.Skipped));

                // The drive stops; "execute" again writes the refused rows and nothing else.
                const QStringList refused = states.filter("=拒绝 4");
                w.Core.DevList->GetDeviceInd(1)->StopFree();
                QTRY_VERIFY_WITH_TIMEOUT(
                    !sim.Requests().filter(QStringLiteral("01 06 20 00 00 05")).isEmpty(), 5000);
                runToEnd();
                QCOMPARE(bw.Tally().Written, int(refused.size()));
                QCOMPARE(bw.Tally().Skipped, 141 - int(refused.size()));
                for (const QString& row : refused)
                    QVERIFY2(States(bw).contains(row.section('=', 0, 0) + "=OK"), qPrintable(row));
            };
            prompt.OnModal = [&](QDialog& d) {
                check(d);
                return 0;
            };
            w.OpenBatchWrite();
            QCOMPARE(prompt.ModalRuns, 1);
        }
        // Read back over the line once the program has let the port go.
        QCOMPARE(ReadRegister(FWhere, 1, 0xF00F), 80);
        QCOMPARE(ReadRegister(FWhere, 1, 0xF00B), 4500);
        QCOMPARE(ReadRegister(FWhere, 1, 0xF101), 110);
        QCOMPARE(ReadRegister(FWhere, 1, 0xF103), 1200);
    }
};

QTEST_MAIN(TestParamRestoreE2e)
#include "test_param_restore_e2e.moc"
