// A drive's settings backed up and put back, as an engineer does it against drivesim on a
// pseudo-terminal: "Read all" in the read-out, export to a parameter text file and to a
// spreadsheet, then each file batch-written to a drive at its defaults. The simulator's
// registers are read back with mbpoll, a Modbus master nobody here wrote, and the
// spreadsheet is checked with openpyxl.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "params/ParamTextFile.h"
#include "paramtools/batchwrite/DebugF.h"
#include "paramtools/readout/SerialF.h"

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"
#include "WorkbookReport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Settings changed on the drive before the backup: register and raw value.
const QList<QPair<uint16_t, uint16_t>> Changed{
    {0xF008, 3000}, // preset frequency 30.00 Hz
    {0xF00C, 6000}, // maximum frequency 60.00 Hz, changeable only while stopped
    {0xF011, 350},  // acceleration time 35.0 s
    {0xF40E, 65281} // AI curve 1 minimum setting -25.5 %, a signed parameter
};

QStringList changedOptions() {
    QStringList options;
    for (const auto& [reg, value] : Changed)
        options << QStringLiteral("--set") << QStringLiteral("1:%1=%2").arg(reg).arg(value);
    return options;
}

// A register of drive 1 as mbpoll reads it; -1 when it could not.
int readRegister(const QString& link, uint16_t reg) {
    QProcess p;
    p.start(QStringLiteral("mbpoll"),
            {"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-t", "4:hex", "-0", "-r",
             QString::number(reg), "-c", "1", "-1", link});
    if (!p.waitForFinished(10000)) return -1;
    const QRegularExpression value(QStringLiteral("\\[%1\\]:\\s+0x([0-9A-Fa-f]{4})").arg(reg));
    const auto m = value.match(QString::fromLatin1(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt(nullptr, 16) : -1;
}

QStringList states(const TDebugF& f) {
    QStringList out;
    for (size_t r = 1; r < f.Logic.Rows.size(); ++r) out << f.Logic.Rows[r][TBatchWrite::ColState];
    return out;
}
} // namespace

class TestParamBackupE2e : public QObject {
    Q_OBJECT
    TSampleInstallation FInst;
    QString FText;
    QString FSheet;
    int FRows = 0;
    // What the text file writes: register and raw value.
    QList<QPair<uint16_t, uint16_t>> FWrites;

    // Writes the file back to a fresh drive through the batch writer; every row is answered.
    void writeBack(const QString& file) {
        QTemporaryDir simDir;
        TDriveSim sim(simDir.path());
        QVERIFY(sim.Start({"--appdir", FInst.appDir()}));
        FInst.setPort(sim.Link);
        for (const auto& [reg, value] : Changed) QVERIFY(readRegister(sim.Link, reg) != value);
        TRecordingPrompt prompt;
        {
            TMainF w(FInst.appDir(), prompt);
            QVERIFY(w.Core.Port->IsOpen());
            w.Core.CurDevice = w.Core.DevList->GetDeviceInd(1);
            prompt.Files = {file};
            const auto check = [&](QDialog& d) {
                auto* f = qobject_cast<TDebugF*>(&d);
                QVERIFY(f);
                d.show();
                f->Button1->click();
                QCOMPARE(f->Logic.Rows.size(), size_t(FRows + 1));
                f->Ed_Interval->setText(QStringLiteral("100"));
                f->Button3->click();
                QTRY_VERIFY_WITH_TIMEOUT(!f->Logic.Running(), 10000);
                QCOMPARE(states(*f), QStringList(FRows, QStringLiteral("OK")));
                QCOMPARE(f->PGrid->item(FRows, TBatchWrite::ColState)->text(),
                         QStringLiteral("OK"));
                // The run ends saying what it did.
                QTRY_COMPARE(
                    prompt.Messages,
                    QStringList{QStringLiteral("写入 %1，拒绝 0，无应答 0，跳过 0").arg(FRows)});
            };
            prompt.OnModal = [&](QDialog& d) {
                check(d);
                return 0;
            };
            w.OpenBatchWrite();
            QCOMPARE(prompt.ModalRuns, 1);
            QCOMPARE(prompt.Messages.size(), 1);
        }
        // The program has closed the port: another master reads the drive.
        for (const auto& [reg, value] : FWrites) QCOMPARE(readRegister(sim.Link, reg), int(value));
    }

private Q_SLOTS:
    void backUpChangedSettings() {
        QTemporaryDir simDir;
        TDriveSim sim(simDir.path());
        QVERIFY(sim.Start(QStringList{"--appdir", FInst.appDir()} + changedOptions()));
        FInst.setPort(sim.Link);
        FText = FInst.path(QStringLiteral("Data/backup.txt"));
        FSheet = FInst.path(QStringLiteral("Data/backup.xlsx"));
        TRecordingPrompt prompt;
        TMainF w(FInst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        TDeviceClass* dev = w.Core.DevList->GetDeviceInd(1);
        prompt.Files = {FText, FSheet};
        const auto check = [&](QDialog& d) {
            auto* f = qobject_cast<TSerialF*>(&d);
            QVERIFY(f);
            d.show();
            QVERIFY(f->CkB_NotAll->isChecked());
            f->But_ReadAll->click();
            QVERIFY(f->ReadAll.Running());
            QTRY_VERIFY_WITH_TIMEOUT(!f->ReadAll.Running(), 20000);
            QCOMPARE(f->ReadAll.GroupsRead(), f->ReadAll.GroupCount());
            QCOMPARE(f->Logic.ReadCount, f->Logic.Total);
            // The changed settings are among those that differ from their defaults (as are
            // the ones whose default the drive determines itself).
            QStringList listed;
            for (int r = 1; r < f->Grid->rowCount(); ++r)
                listed << f->Grid->item(r, TParamReadout::ColAddress)->text() + QLatin1Char('=') +
                              f->Grid->item(r, TParamReadout::ColValue)->text();
            for (const char* row : {"F008=30.00", "F00C=60.00", "F011=35.0", "F40E=-25.5"})
                QVERIFY2(listed.contains(QLatin1String(row)), row);
            FRows = f->Grid->rowCount() - 1;
            f->BitBtn1->click();
            f->BitBtn3->click();
        };
        prompt.OnModal = [&](QDialog& d) {
            check(d);
            return 0;
        };
        w.OpenReadout(dev);
        QVERIFY2(prompt.Messages.isEmpty(), qPrintable(prompt.Messages.join('\n')));

        // Every listed row holds a number: each is one write line.
        for (const TParamTextLine& line : ReadRecordLines(ReadFile(FText)))
            FWrites.append({static_cast<uint16_t>(line.Value.mid(2, 4).toUInt(nullptr, 16)),
                            static_cast<uint16_t>(line.Value.mid(6, 4).toUInt(nullptr, 16))});
        QCOMPARE(FWrites.size(), FRows);
        for (const auto& change : Changed) QVERIFY(FWrites.contains(change));

        // The spreadsheet: the template's rows kept, row 2 naming the drive's series and the
        // time, one parameter a row from row 4.
        const QJsonObject sheet = WorkbookReport(FSheet);
        const QJsonObject templ =
            WorkbookReport(FInst.path(QStringLiteral("Lst/parametersStyle.xlsx")));
        QVERIFY2(!sheet.contains(QStringLiteral("error")),
                 qPrintable(sheet[QStringLiteral("error")].toString()));
        for (const char* key : {"merged", "widths", "freeze", "looks"})
            QCOMPARE(sheet[QLatin1String(key)], templ[QLatin1String(key)]);
        const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
        QCOMPARE(rows.size(), 3 + FRows);
        for (int r : {0, 2}) QCOMPARE(rows[r], templ[QStringLiteral("rows")].toArray()[r]);
        QVERIFY(rows[1].toArray()[0].toString().startsWith(
            QStringLiteral("设备：KM410 series    日期：")));
        QJsonArray preset;
        for (const QJsonValue& row : rows)
            if (row.toArray().last().toString() == u"F008") preset = row.toArray();
        QCOMPARE(preset.size(), 9);
        QCOMPARE(preset[0].toString(), QStringLiteral("P0.08"));
        QCOMPARE(preset[2].toString(), QStringLiteral("30.00"));
        QCOMPARE(preset[3].toString(), QStringLiteral("50.00"));
        QCOMPARE(rows.last().toArray()[2].toString(), QStringLiteral("-25.5"));
    }

    void writeBackTheTextFile() { writeBack(FText); }
    void writeBackTheSpreadsheet() { writeBack(FSheet); }
};

QTEST_MAIN(TestParamBackupE2e)
#include "test_param_backup_e2e.moc"
