// A drive's settings backed up and put back, as an engineer does it against drivesim on a
// pseudo-terminal: "Read all" in the read-out, export to a parameter text file and to a
// spreadsheet, then each file batch-written to a drive at its defaults. The simulator's
// registers are read back with mbpoll, a Modbus master nobody here wrote, and the
// spreadsheet is checked with openpyxl.

#include "common/IniFile.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "params/ParamTextFile.h"
#include "paramtools/batchwrite/DebugF.h"
#include "paramtools/readout/SerialF.h"

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "Screenshot.h"
#include "TestFiles.h"
#include "WorkbookReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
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

// The installation's interface language.
void setEnglish(TSampleInstallation& inst, bool english) {
    TIniFile ini(inst.path(QStringLiteral("Lst/SysSet.dll")));
    ini.WriteBool(QStringLiteral("SYS"), QStringLiteral("English"), english);
    QVERIFY(ini.UpdateFile());
}

QString lang(bool english) {
    return english ? QStringLiteral("en") : QStringLiteral("zh");
}

int rowOfAddress(const QTableWidget& grid, const QString& address) {
    for (int r = 1; r < grid.rowCount(); ++r)
        if (grid.item(r, TParamReadout::ColAddress)->text() == address) return r;
    return -1;
}

// A double-click on the cell, as the user gives it.
void doubleClick(QTableWidget& grid, int row, int column) {
    grid.scrollToItem(grid.item(row, column));
    const QPoint at = grid.visualItemRect(grid.item(row, column)).center();
    // The cell chosen first, as a hand on the mouse does, apart from the double-click.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
}

// "Read all" pressed in the read-out, until the read has ended.
void readAll(TSerialF& f) {
    f.But_ReadAll->click();
    QVERIFY(f.ReadAll.Running());
    QTRY_VERIFY_WITH_TIMEOUT(!f.ReadAll.Running(), 20000);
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
                QVERIFY(
                    d.windowTitle().endsWith(QStringLiteral("  ") + QFileInfo(file).fileName()));
                f->Ed_Interval->setText(QStringLiteral("100"));
                f->Button3->click();
                // The question names what goes where.
                QCOMPARE(prompt.Questions,
                         QStringList{
                             QStringLiteral(
                                 "此操作要谨慎！确定要把 %1 的 %2 个参数写入 1#风机 (地址 1) 吗？")
                                 .arg(QDir::toNativeSeparators(file))
                                 .arg(FRows)});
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

    // The read-out takes a typed value only as the parameter can hold it (refusing one with
    // more decimals, or a decimal comma, with the reason) and exports only what it took; the
    // question before replacing an export names drive and file. Opened for another drive, it
    // shows nothing of the first drive's read.
    void readoutOfTwoDrives_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void readoutOfTwoDrives() {
        QFETCH(bool, english);
        const TLangText text(english);
        TSampleInstallation inst;
        setEnglish(inst, english);
        QTemporaryDir simDir;
        TDriveSim sim(simDir.path());
        QVERIFY(sim.Start(QStringList{"--appdir", inst.appDir()} + changedOptions()));
        inst.setPort(sim.Link);
        const QString file = inst.path(QStringLiteral("Data/fan1.txt"));
        WriteFile(file, "[Record]\nold=06F0000001\n"); // an export of before
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        const QStringList refusals{
            text("输入值非法：45.126（小数位多于参数的 2 位）",
                 "Illegal input value: 45.126 (more decimals than the parameter's 2)"),
            text("输入值非法：45,5（不是数字，小数点请用“.”）",
                 "Illegal input value: 45,5 (not a number; the decimal point is '.')")};
        const auto fan = [&](QDialog& d) {
            auto* f = qobject_cast<TSerialF*>(&d);
            QVERIFY(f);
            d.show();
            d.activateWindow();
            QTRY_VERIFY(d.isActiveWindow());
            readAll(*f);
            const int groups = f->ReadAll.GroupCount();
            QCOMPARE(f->Lab_ReadAll->text(),
                     text("已读 %1 / %1 组", "%1 of %1 groups read").arg(groups));
            QVERIFY(f->PB_ReadAll->isVisible());
            QCOMPARE(f->PB_ReadAll->value(), groups);
            const int row = rowOfAddress(*f->Grid, QStringLiteral("F008"));
            QVERIFY(row > 0);
            QTableWidgetItem* value = f->Grid->item(row, TParamReadout::ColValue);
            QCOMPARE(value->text(), QStringLiteral("30.00"));
            for (const char* typed : {"45.126", "45,5"}) {
                prompt.TextAnswer = QLatin1String(typed);
                doubleClick(*f->Grid, row, TParamReadout::ColValue);
                QCOMPARE(value->text(), QStringLiteral("30.00"));
            }
            QCOMPARE(prompt.Messages, refusals);
            prompt.TextAnswer = QStringLiteral("45.5");
            doubleClick(*f->Grid, row, TParamReadout::ColValue);
            QCOMPARE(value->text(), QStringLiteral("45.50"));
            QCOMPARE(prompt.Messages.size(), 2);
            Shot(d, QStringLiteral("readout-typed-") + lang(english));
            ShotMessage(&d, refusals[0],
                        QStringLiteral("readout-refused-decimals-") + lang(english));
            ShotMessage(&d, refusals[1], QStringLiteral("readout-refused-comma-") + lang(english));

            prompt.Files = {file};
            f->BitBtn1->click();
            const QString replace =
                text("%1 已存在，用 1#风机 (地址 1) 的参数替换其中的参数吗？",
                     "%1 exists. Replace the parameters in it with those of 1#风机 (address 1)?")
                    .arg(QDir::toNativeSeparators(file));
            QCOMPARE(prompt.Questions.size(), 4); // the three input boxes, then this
            QCOMPARE(prompt.Questions.last(), replace);
            ShotMessage(&d, replace, QStringLiteral("readout-replace-question-") + lang(english),
                        true);
        };
        const auto pump = [&](QDialog& d) {
            auto* f = qobject_cast<TSerialF*>(&d);
            QVERIFY(f);
            d.show();
            QCOMPARE(f->Lab_ReadAll->text(), QString());
            QVERIFY(!f->PB_ReadAll->isVisible());
            QCOMPARE(f->Grid->rowCount(), 1);
            Shot(d, QStringLiteral("readout-other-drive-") + lang(english));
            readAll(*f);
            QCOMPARE(f->Lab_ReadAll->text(),
                     text("已读 %1 / %1 组", "%1 of %1 groups read").arg(f->ReadAll.GroupCount()));
        };
        prompt.OnModal = [&](QDialog& d) {
            fan(d);
            return 0;
        };
        w.OpenReadout(w.Core.DevList->GetDeviceInd(1));
        prompt.OnModal = [&](QDialog& d) {
            pump(d);
            return 0;
        };
        w.OpenReadout(w.Core.DevList->GetDeviceInd(2));
        QCOMPARE(prompt.ModalRuns, 2);
        QCOMPARE(prompt.Messages, refusals);

        // What was taken is exported, and only that; the lines of before are gone.
        QStringList values;
        for (const TParamTextLine& line : ReadRecordLines(ReadFile(file))) {
            QVERIFY(line.Key != QStringLiteral("old"));
            values << line.Value;
        }
        QVERIFY2(values.contains(QStringLiteral("06F00811C6")), qPrintable(values.join(' ')));
        QCOMPARE(values.filter(QStringLiteral("06F008")).size(), 1);
    }

    // Every group read refused by the drive (exception 2: a drive whose parameters are not
    // those of the database) is said as refused, with the exception, not as unanswered.
    void readAllNamesTheDrivesRefusal_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void readAllNamesTheDrivesRefusal() {
        QFETCH(bool, english);
        const TLangText text(english);
        TSampleInstallation inst;
        setEnglish(inst, english);
        QTemporaryDir simDir;
        TDriveSim sim(simDir.path());
        // Without a database the simulated drives hold no parameters.
        QVERIFY(sim.Start({"--drive", "1:KM410", "--drive", "2:KM410", "--drive", "3:QX530R",
                           "--drive", "4:KM52J"}));
        inst.setPort(sim.Link);
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        QString said;
        const auto check = [&](QDialog& d) {
            auto* f = qobject_cast<TSerialF*>(&d);
            QVERIFY(f);
            d.show();
            readAll(*f);
            const int groups = f->ReadAll.GroupCount();
            QVERIFY(groups > 10);
            // The groups of monitor values are read; every group of parameters is refused.
            const int refused = groups - f->ReadAll.GroupsRead();
            QVERIFY(refused > 10);
            said = text("已读 %1 / %2 组，%3 组被拒绝（异常码 2 非法数据地址）",
                        "%1 of %2 groups read, %3 refused (exception 2 illegal data address)")
                       .arg(groups - refused)
                       .arg(groups)
                       .arg(refused);
            QTRY_COMPARE(prompt.Messages, QStringList{said});
            QCOMPARE(f->Lab_ReadAll->text(), said);
            Shot(d, QStringLiteral("readall-refused-") + lang(english));
            ShotMessage(&d, said, QStringLiteral("readall-refused-message-") + lang(english));
        };
        prompt.OnModal = [&](QDialog& d) {
            check(d);
            return 0;
        };
        w.OpenReadout(w.Core.DevList->GetDeviceInd(1));
        QCOMPARE(prompt.Messages, QStringList{said});
    }

    // A workbook in the old .xls format is refused with the file and why, in the interface's
    // language; the title names no file and no rows appear. A file then loaded is named in the
    // title, and the question before the run names the file and the drive.
    void batchWriterRefusesAnOldWorkbook_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void batchWriterRefusesAnOldWorkbook() {
        QFETCH(bool, english);
        const TLangText text(english);
        TSampleInstallation inst;
        setEnglish(inst, english);
        QTemporaryDir simDir;
        TDriveSim sim(simDir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir()}));
        inst.setPort(sim.Link);
        const QString old = inst.path(QStringLiteral("Data/fan1.xls"));
        WriteFile(old, QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(1016, '\0'));
        const QString good = inst.path(QStringLiteral("Data/fan1.txt"));
        WriteFile(good, "[SYS]\nModeType=KM410 series\n[Record]\nPreset=06F0080FA0\n");
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        TDeviceClass* dev = w.Core.DevList->GetDeviceInd(1);
        w.Core.CurDevice = dev;
        prompt.Files = {old, good};
        const auto check = [&](QDialog& d) {
            auto* f = qobject_cast<TDebugF*>(&d);
            QVERIFY(f);
            d.show();
            const QString title = text("批量修改变频器参数：", "Batch parameter writing: ") +
                                  w.Core.DeviceTitleText(dev);
            QCOMPARE(d.windowTitle(), title);
            f->Button1->click();
            const QString refused =
                text("数据读入错误或者数据文件格式错误!\n文件：%1\n原因：这是旧的 Excel 97-2003 "
                     "格式（.xls），请在电子表格程序中另存为 .xlsx 再打开",
                     "The parameter file could not be read.\nFile: %1\nReason: it is in the old "
                     "Excel 97-2003 format (.xls); save it as .xlsx in a spreadsheet program and "
                     "open that")
                    .arg(QDir::toNativeSeparators(old));
            QCOMPARE(prompt.Messages, QStringList{refused});
            QCOMPARE(d.windowTitle(), title);
            for (int r = 1; r < f->PGrid->rowCount(); ++r)
                QCOMPARE(f->PGrid->item(r, TBatchWrite::ColAddress)->text(), QString());
            Shot(d, QStringLiteral("batch-xls-refused-") + lang(english));
            ShotMessage(&d, refused, QStringLiteral("batch-xls-refused-message-") + lang(english));
            f->Button3->click();
            QCOMPARE(prompt.Messages.last(), QStringLiteral("输入必须是数字！"));

            f->Button1->click();
            QCOMPARE(d.windowTitle(), title + QStringLiteral("  fan1.txt"));
            QCOMPARE(f->PGrid->item(1, TBatchWrite::ColName)->text(), QStringLiteral("Preset"));
            Shot(d, QStringLiteral("batch-loaded-") + lang(english));
            prompt.Answer = false;
            f->Button3->click();
            const QString asked =
                text("此操作要谨慎！确定要把 %1 的 1 个参数写入 1#风机 (地址 1) 吗？",
                     "Be careful! Write 1 parameter(s) of %1 to 1#风机 (address 1)?")
                    .arg(QDir::toNativeSeparators(good));
            QCOMPARE(prompt.Questions, QStringList{asked});
            ShotMessage(&d, asked, QStringLiteral("batch-question-") + lang(english), true);
            QVERIFY(!f->Logic.Running());
        };
        prompt.OnModal = [&](QDialog& d) {
            check(d);
            return 0;
        };
        w.OpenBatchWrite();
        QCOMPARE(prompt.ModalRuns, 1);
        QTest::qWait(300);
        QCOMPARE(sim.Requests().filter(QStringLiteral("01 06 ")).size(), 0);
    }

    void writeBackTheTextFile() { writeBack(FText); }
    void writeBackTheSpreadsheet() { writeBack(FSheet); }
};

QTEST_MAIN(TestParamBackupE2e)
#include "test_param_backup_e2e.moc"
