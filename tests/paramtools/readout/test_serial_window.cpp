/*
 * Runs the read-out window over a small database and a fake serial port, once through the main
 * window and otherwise on its own. Modal showing is replaced by the prompt's OnModal callback,
 * which receives the dialog, so clicks and checks take place inside the call that would otherwise
 * wait for the user. One case follows the stored layout from the settings file into the window and
 * back at close; the others look at the note on text defaults and at the progress of "read all"
 * when the drive changes. Settings, devices and database lie in one folder used by all cases.
 */
#include "app/MainCore.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "paramtools/readout/SerialF.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"
#include "ParamDbFixture.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Three neighbouring registers, F000 to F002, which are therefore read as one group. The default
// of Carrier is shown as a text, so no value can be compared with it.
const char* const Data = R"(
INSERT INTO KM410 VALUES ('P0.00', 61440, 'Accel time', 200, '6500.0', '0.0', 1, 0, '', 's', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.01', 61441, 'Decel time', 200, '6500.0', '0.0', 1, 0, '', 's', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.02', 61442, 'Carrier', 17777, '16.0', '0.5', 1, 0, '', 'KHz', 1, 'KM410');
)";
// SerialGrid holds four hex digits per column: 0020, 0030 and 00C8 are widths of 32, 48 and 200
// pixels. SerialShow is the filter box and SerialPrint the column mask.
const QByteArray Settings = "[SYS]\nSerialShow=0\n[LayOut]\nSerialHeight=400\nSerialWidth=700\n"
                            "SerialPrint=0\nSerialGrid=0020003000C8\n";
// One drive at address 1, given by the first byte of Data.
const QByteArray Devices = "{\"Devs\":[{\"Name\":\"Fan\",\"Data\":\"0100000001\"}]}";
} // namespace

// Every case builds a core or main window of its own; what they share is the folder on disk.
class TestSerialWindow : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString FAppDir;

private Q_SLOTS:
    void initTestCase() {
        FAppDir = FDir.path() + QLatin1Char('/');
        QVERIFY(MakeParamDb(FAppDir + QStringLiteral("Lst/InverterD.jpg"), Data));
        // Ini text and JSON text under .dll names; both have to exist before a main window or core
        // is made on this folder.
        WriteFile(FAppDir + QStringLiteral("Lst/SysSet.dll"), Settings);
        WriteFile(FAppDir + QStringLiteral("Lst/dJSON.dll"), Devices);
    }

    // Opened from its entry for a device: the stored layout on the first showing, the counts
    // at every showing, the grid built on "查找", rows marked and listed as the user asks;
    // the window's keys reach the settings file at close.
    void showsAndKeepsItsLayout() {
        TRecordingPrompt prompt;
        QStringList info;
        {
            // Lives in an inner block, so the window is gone and its settings are written before
            // the file is read below.
            TMainF w(FAppDir, prompt, std::make_unique<TFakeSerialPort>(), false);
            w.Core.OnInfoLine = [&info](const QString& t) { info << t; };
            TDeviceClass* dev = w.Core.DevList->FDeviceDatas.front().get();
            // 10.0 differs from the default of 20.0 and the second value equals it; F002 stays
            // unread.
            dev->w_Value.Set(0xF000, 100);
            dev->w_Value.Set(0xF001, 200);
            TSerialF* shown = nullptr;
            // A lambda of its own without a result, because QVERIFY and QCOMPARE leave a failing
            // function with a plain return, which the OnModal callback with its int result would
            // not allow.
            const auto check = [&](QDialog& d) {
                shown = qobject_cast<TSerialF*>(&d);
                // The callback stands in for the modal loop, so the dialog has to be shown here
                // for its stored layout to take effect.
                d.show();
                QVERIFY(shown);
                QCOMPARE(d.size(), QSize(700, 400));
                // The third width of the stored grid, 00C8.
                QCOMPARE(shown->Grid->columnWidth(2), 200);
                QCOMPARE(shown->Logic.ColumnMask, 0);
                QVERIFY(!shown->CkB_NotAll->isChecked());
                QCOMPARE(d.windowTitle(),
                         QStringLiteral("Fan 类型:  地址=1  请先浏览更新所有参数"));
                QCOMPARE(shown->Lab_SUM->text(), QStringLiteral("参数合计：3"));
                QCOMPARE(shown->Lab_Read->text(), QStringLiteral("读取数：2"));
                for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "But_ReadAll"})
                    QVERIFY(d.findChild<QPushButton*>(QLatin1String(name)));
                QCOMPARE(shown->BitBtn3->text(), QStringLiteral("导出Excel"));

                shown->BitBtn2->click();
                QTableWidget* grid = shown->Grid;
                // The heading row and all three parameters, as the filter box is off.
                QCOMPARE(grid->rowCount(), 4);
                QCOMPARE(grid->item(0, 9)->text(), QStringLiteral("保存▼"));
                QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("10.0"));
                QCOMPARE(grid->item(1, 3)->foreground().color(), QColor(Qt::red));
                QCOMPARE(grid->item(2, 3)->foreground().color(), grid->palette().text().color());
                // A double click in the save column toggles the mark: P0.01 is at its default and
                // therefore starts unmarked.
                shown->GridDblClick(2, 9);
                QCOMPARE(grid->item(2, 9)->text(), QStringLiteral("√"));
                grid->setCurrentCell(3, 1);
                QCOMPARE(info.last(), QStringLiteral("Row 3"));

                // With only modified rows listed, row 1 is still Accel time but loses its red. The
                // change also has to set the flag in the core.
                shown->CkB_NotAll->click();
                QVERIFY(w.Core.ChangeFlags & 0x0400);
                QCOMPARE(grid->item(1, 3)->foreground().color(), grid->palette().text().color());

                // Sent by hand because the label handles the double click as an event and has no
                // click method. It lists what was not read: the heading and F002.
                QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(shown->Lab_Read, &dbl);
                QCOMPARE(grid->rowCount(), 2);
                QCOMPARE(grid->item(1, 10)->text(), QStringLiteral("F002"));
                // A size unlike the stored one, so that the values found in the file must come
                // from the closing.
                d.resize(720, 410);
            };
            prompt.OnModal = [&](QDialog& d) {
                check(d);
                return 0;
            };
            w.OpenReadout(dev);
            QCOMPARE(prompt.ModalRuns, 1);
            QCOMPARE(w.SerialF, shown);
            // The second opening only has to reuse the window; without clearing the callback, the
            // first-showing checks would run again and fail.
            prompt.OnModal = {};
            w.OpenReadout(dev); // the same window again
            QCOMPARE(w.SerialF, shown);
            QCOMPARE(prompt.ModalRuns, 2);
            QVERIFY(prompt.Messages.isEmpty());
            w.close();
        }
        const TIniFile ini(FAppDir + QStringLiteral("Lst/SysSet.dll"));
        // The default 0 differs from the expected width, so a missing key cannot pass.
        QCOMPARE(ini.ReadInteger(QStringLiteral("LayOut"), QStringLiteral("SerialWidth"), 0), 720);
        QCOMPARE(ini.ReadInteger(QStringLiteral("LayOut"), QStringLiteral("SerialHeight"), 0), 410);
        // Only the first three columns have known widths; those of the further columns follow them
        // in the stored text.
        QCOMPARE(
            ini.ReadString(QStringLiteral("LayOut"), QStringLiteral("SerialGrid"), {}).left(12),
            QStringLiteral("0020003000C8"));
        QCOMPARE(ini.ReadString(QStringLiteral("SYS"), QStringLiteral("SerialShow"), {}),
                 QStringLiteral("1"));
        // Asks with a default of 1, so the 0 must really stand in the file.
        QCOMPARE(ini.ReadInteger(QStringLiteral("LayOut"), QStringLiteral("SerialPrint"), 1), 0);
    }

    // A row listed only because its default is no number says why, and the line under the
    // grid counts such rows.
    void saysWhyARowWithATextDefaultIsListed() {
        TRecordingPrompt prompt;
        TMainCore core(FAppDir, std::make_unique<TFakeSerialPort>(), false);
        TDeviceClass* dev = core.DevList->AddDevice(QStringLiteral("Fan"), QStringLiteral("01"));
        // The type is set by hand, so that the drive finds its parameters in the KM410 table.
        dev->sType = QStringLiteral("KM410");
        dev->w_Value.Set(0xF000, 100);
        dev->w_Value.Set(0xF001, 200);
        dev->w_Value.Set(0xF002, 80);
        TSerialF w(core, prompt);
        w.Logic.SetDevice(dev);
        w.BitBtn2->click();
        QTableWidget* grid = w.Grid;
        // Heading, P0.00 and P0.02: P0.01 is at its default and left out, while Carrier is listed
        // because its value cannot be compared.
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("P0.02"));
        // The reason hangs on every cell, so it shows wherever in the row the pointer rests.
        for (int c = 0; c < grid->columnCount(); ++c)
            QCOMPARE(grid->item(2, c)->toolTip(),
                     QStringLiteral("默认值“机型确定”不是数字，无法比较，按已修改列出"));
        QCOMPARE(grid->item(1, 3)->toolTip(), QString());
        // isHidden and not isVisible, as this window is never shown and isVisible would be false
        // for any label in it.
        QVERIFY(!w.Lab_Note->isHidden());
        QCOMPARE(w.Lab_Note->text(), QStringLiteral("1 个参数的默认值不是数字，按已修改列出"));
        dev->w_Value = TParamValues(); // nothing read: nothing listed
        w.BitBtn2->click();
        QVERIFY(w.Lab_Note->isHidden());
    }

    // Opened for another drive, the window shows nothing of the last drive's "Read all": no
    // groups read, no bar; the drive read shows its own again.
    void readAllProgressIsOfTheDriveShown() {
        TRecordingPrompt prompt;
        auto owned = std::make_unique<TFakeSerialPort>();
        // The reference stays valid after the move, since the core takes over the same port
        // object.
        TFakeSerialPort& port = *owned;
        TMainCore core(FAppDir, std::move(owned), false);
        port.Open();
        core.DevList->SendMs = 10;
        TDeviceClass* fan = core.DevList->AddDevice(QStringLiteral("Fan"), QStringLiteral("01"));
        TDeviceClass* pump = core.DevList->AddDevice(QStringLiteral("Pump"), QStringLiteral("02"));
        fan->sType = pump->sType = QStringLiteral("KM410");
        TSerialF w(core, prompt);
        // Every read is answered with as many registers as asked.
        prompt.OnModal = [&](QDialog&) {
            // Starts the read from inside the showing, as a user would; the loop then plays timer
            // and drive until the read ends, at most 100 rounds.
            w.But_ReadAll->click();
            for (int i = 0; i < 100 && w.ReadAll.Running(); ++i) {
                const qsizetype sent = port.Written.size();
                core.DevList->TimerIntTimer();
                // Not every timer call sends something. Without this check the last request would
                // be answered a second time.
                if (port.Written.size() == sent) continue;
                const QByteArray f = port.Written.last();
                // Bytes 4 and 5 of a read request are the register count, high byte first. The
                // casts keep a byte above 127 from being extended as a negative number.
                const int count = uint8_t(f[4]) << 8 | uint8_t(f[5]);
                port.Receive(ReadReply(uint8_t(f[0]), QList<uint16_t>(count, 7)));
            }
            return 0;
        };
        w.ShowFor(fan);
        QVERIFY(!w.ReadAll.Running());
        // The three registers form a single group, hence 1 of 1.
        QCOMPARE(w.Lab_ReadAll->text(), QStringLiteral("已读 1 / 1 组"));
        QVERIFY(!w.PB_ReadAll->isHidden());
        QCOMPARE(w.PB_ReadAll->value(), w.PB_ReadAll->maximum());

        // From here the showings do nothing, so whatever the label and the bar show comes from
        // switching the drive.
        prompt.OnModal = [](QDialog&) { return 0; };
        w.ShowFor(pump);
        QCOMPARE(w.Lab_ReadAll->text(), QString());
        QVERIFY(w.PB_ReadAll->isHidden());
        // The finished read is remembered with its drive, so coming back to Fan shows its result
        // without reading again.
        w.ShowFor(fan);
        QCOMPARE(w.Lab_ReadAll->text(), QStringLiteral("已读 1 / 1 组"));
    }
};

QTEST_MAIN(TestSerialWindow)
#include "test_serial_window.moc"
