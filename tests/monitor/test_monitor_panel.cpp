/*
 * Checks the monitor panel of one drive against a fake serial port and a small database written
 * for the run. Before each test a fresh core, a device with a filled block of twelve words and a
 * bare widget as desk are built. A test makes a panel on that desk, shows it, and then drives it
 * by clicks, by replies handed straight to the device or by calling its refresh methods. The
 * outcome is read from the grid, the status texts, the core's command queue and the messages the
 * prompt collected. Tests clear the queue between steps, so that each comparison sees the requests
 * of its own step.
 */
#include "FakeSerialPort.h"
#include "ModbusFrames.h"
#include "MouseEvents.h"
#include "ParamDbFixture.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "monitor/DisplayFr.h"
#include "monitor/DisplayParaF.h"
#include "monitor/PanelEx.h"
#include "params/ParamDb.h"

#include "QueueText.h"
#include "RecordingPrompt.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>

#include <QTest>
#include <QTimer>

namespace {
// The inf_Grid rows give item number, series, name, position in the monitored block and decimal
// places, where 8 selects a display in bits. Item 3 points at position 40 on purpose, past the
// twelve words that init provides. In Invfault the series with R appended holds the English names,
// and the blanks around the Chinese one must be gone when it is shown.
const char* const Data = R"(
INSERT INTO inf_Grid VALUES (1, 'KM410', '运行频率', 0, 2);
INSERT INTO inf_Grid VALUES (2, 'KM410', '设定频率', 1, 2);
INSERT INTO inf_Grid VALUES (3, 'KM410', 'Beyond', 40, 0);
INSERT INTO inf_Grid VALUES (4, 'KM410', 'Four', 3, 0);
INSERT INTO inf_Grid VALUES (5, 'KM410', 'Five', 4, 1);
INSERT INTO inf_Grid VALUES (6, 'KM410', 'Six', 5, 0);
INSERT INTO inf_Grid VALUES (7, 'KM410', 'Seven', 6, 0);
INSERT INTO inf_Grid VALUES (8, 'KM410', 'Eight', 7, 0);
INSERT INTO inf_Grid VALUES (9, 'KM410', 'Nine', 8, 0);
INSERT INTO inf_Grid VALUES (10, 'KM410', 'Ten', 9, 0);
INSERT INTO inf_Grid VALUES (11, 'KM410', 'Eleven', 10, 8);
INSERT INTO inf_Grid VALUES (12, 'KM410', 'Twelve', 11, 0);
INSERT INTO Invfault VALUES ('KM410', 5, ' 过压 ');
INSERT INTO Invfault VALUES ('KM410R', 5, 'Over voltage');
)";

// A one-register read reply of the device, handled as the receive path would.
void deliverRead(TCommLayer& comm, TDeviceClass& dev, uint16_t reg, uint16_t value) {
    // A Modbus read reply does not carry the register address, so the request has to be in SendBuf
    // before the reply is handled. The address goes in high byte first: 0x3000 becomes 0x30, 0x00.
    comm.SendBuf[2] = static_cast<uint8_t>(reg >> 8);
    comm.SendBuf[3] = static_cast<uint8_t>(reg & 0xFF);
    comm.SendBuf[SendCodeByte] = 0;
    const uint8_t reply[] = {dev.DevID(), 3, 2, static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value & 0xFF)};
    // Five bytes without a checksum: address, function 3, byte count 2 and the value, high byte
    // first. A value of 5 gives 05 03 02 00 05 for the device at address 5.
    std::copy(std::begin(reply), std::end(reply), comm.ReceBuf.begin());
    dev.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
}
} // namespace

// Qt Test runs the private slots in the order of their declaration, with init and cleanup around
// each test. The database file is made once in initTestCase and shared, so the item that
// itemDialogSaves rewrites stays changed for the tests after it.
class TestMonitorPanel : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    // Ends with a slash, because the paths below it are formed by plain concatenation.
    QString FAppDir;
    std::unique_ptr<TMainCore> FCore;
    std::unique_ptr<QWidget> FDesk;
    // Comes from the device list of FCore and is not owned here. A test that replaces FCore has to
    // fetch it again, as the old pointer goes with the old core.
    TDeviceClass* FDev = nullptr;
    TRecordingPrompt FPrompt;
    // Bound to a member of FPrompt, so it must stay declared after it: members are initialised in
    // the order of declaration.
    QStringList& FMessages = FPrompt.Messages;

    // A panel on the desk whose messages are collected.
    TPanelEx* makePanel(int tag) { return new TPanelEx(FDesk.get(), tag, FDev, *FCore, FPrompt); }
    // Status texts by index: 0 is the caption of the state, 1 the state, 2 the caption of the
    // fault, 3 the fault itself. The last two are empty while there is no fault.
    QString panelText(TPanelEx* p, int i) { return p->DisplayFr1->SBarPanels[i]->text(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        FAppDir = FDir.path() + QLatin1Char('/');
        QVERIFY(MakeParamDb(FAppDir + QStringLiteral("Lst/InverterD.jpg"), Data));
    }

    void init() {
        FCore = std::make_unique<TMainCore>(FAppDir, std::make_unique<TFakeSerialPort>(), false);
        // Address 5, polled, the reverse and free-stop buttons enabled.
        FDev = FCore->DevList->AddDevice(QStringLiteral("Pump"), QStringLiteral("0500000013"));
        FDev->addBufIndex(0x7000, 12);
        // Position i holds 100 * i, so a value on the screen tells which word it came from: 300
        // can only be position 3, at 0x7003. Position 0 gets 1234 instead, to show a number with
        // two decimals.
        for (int i = 0; i < 12; ++i) FDev->MonitBuf[static_cast<size_t>(i)] = 100 * i;
        FDev->MonitBuf[0] = 1234;
        FDev->cmdLst[0].Filled = true; // as a reply of the block leaves it
        QVERIFY(FCore->Port->Open());
        FDesk = std::make_unique<QWidget>();
        // Wide enough for two panels of 495 side by side (990) but not for a third (1485), which
        // secondRowWhenTheFirstIsFull depends on.
        FDesk->resize(1100, 700);
        // The prompt lives as long as the test object, so messages of the test before would
        // otherwise be compared too.
        FMessages.clear();
    }

    void cleanup() {
        // The desk goes first: the panels placed on it were given the core and a device of it, and
        // must not outlive them.
        FDesk.reset();
        FCore.reset();
    }

    void showsTheDrive() {
        TPanelEx* p = makePanel(1);
        TDisplayFr* fr = p->DisplayFr1;
        // A new panel stays hidden until ShowEx.
        QVERIFY(p->isHidden());
        QCOMPARE(p->TName, QStringLiteral("5"));
        QCOMPARE(p->Text(), QStringLiteral("Pump  Addr=5"));
        QCOMPARE(p->size(), QSize(495, 332));
        QVERIFY(p->findChild<QWidget*>(QStringLiteral("Pan1")));
        QVERIFY(p->findChild<QLabel*>(QStringLiteral("La_Tital")));
        QCOMPARE(p->findChild<QPushButton*>(QStringLiteral("But1"))->text(), QStringLiteral("x"));
        QCOMPARE(p->findChild<TDisplayFr*>(QStringLiteral("DisplayFr1")), fr);

        p->ShowEx();
        QVERIFY(!p->isHidden());
        auto* grid = fr->findChild<QTableWidget*>(QStringLiteral("RGrid"));
        QVERIFY(grid);
        // Twelve items, two to a row, make six rows below the header. Item n stands in row (n - 1)
        // / 2 + 1, odd numbers in columns 0 and 1, even ones in 2 and 3; item 5 is therefore in
        // row 3 on the left.
        QCOMPARE(grid->rowCount(), 7);
        QCOMPARE(grid->columnCount(), 4);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("实时参数名称"));
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("参数名称"));
        QCOMPARE(grid->columnWidth(2), 160);
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("运行频率"));
        // Position 0 holds 1234 and item 1 has two decimals. The neighbour, item 2, shows the 100
        // of position 1 as 1.00.
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("12.34"));
        QCOMPARE(grid->item(1, 2)->text(), QStringLiteral("设定频率"));
        QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("1.00"));
        QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("Beyond"));
        QCOMPARE(grid->item(2, 1)->text(), QString()); // position 40 lies beyond the data
        QCOMPARE(grid->item(3, 1)->text(), QStringLiteral("40.0"));
        // The 8 in the last column of item 11 selects bits. Position 10 holds 1000 = 0x3E8, whose
        // low byte 0xE8 is written in two groups of four, each followed by a blank.
        QCOMPARE(grid->item(6, 1)->text(), QStringLiteral("1110 1000 ")); // 1000, low 8 bits
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

        // The drive's flags choose the optional buttons.
        for (const char* shown : {"Button1", "Button2", "Button3", "Button4", "Button7"})
            QVERIFY2(!fr->findChild<QPushButton*>(QLatin1String(shown))->isHidden(), shown);
        for (const char* hidden : {"Button5", "Button6"})
            QVERIFY2(fr->findChild<QPushButton*>(QLatin1String(hidden))->isHidden(), hidden);

        // The command channel read of the hex family.
        QCOMPARE(QueuedText(FCore->Comm), QStringLiteral("5:3:F002=12/0"));
        FCore->Comm.CmdList.clear();

        // Later replies refresh the grid.
        FDev->MonitBuf[0] = 500;
        // The argument is the start address of the block, the one init gave to addBufIndex. The
        // grid changes by this call and not by the write to MonitBuf alone.
        p->FlashData(0x7000);
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("5.00"));
    }

    void stateFaultAndButtons() {
        TPanelEx* p = makePanel(1);
        TDisplayFr* fr = p->DisplayFr1;
        p->ShowEx();
        // Drops the command channel read that ShowEx queued, so that the comparisons below see
        // what the buttons add.
        FCore->Comm.CmdList.clear();
        QCOMPARE(panelText(p, 0), QStringLiteral("当前状态"));
        // No reply has come in yet, so the state is offline. The first reply below changes it.
        QCOMPARE(panelText(p, 1), QStringLiteral("断线"));
        QCOMPARE(panelText(p, 3), QString());

        // The panel follows the device by itself: no refresh method is called between the reply
        // and the check. At 0x3000 the value 3 means stopped, at 0x8000 the value is the fault
        // code.
        deliverRead(FCore->Comm, *FDev, 0x3000, 3);
        QCOMPARE(panelText(p, 1), QStringLiteral("停机"));
        deliverRead(FCore->Comm, *FDev, 0x8000, 5);
        QCOMPARE(panelText(p, 2), QStringLiteral("当前故障"));
        QCOMPARE(panelText(p, 3), QStringLiteral("过压"));

        fr->Button3->click();
        QCOMPARE(QueuedText(FCore->Comm), QStringLiteral("5:6:2000=7/0"));
        // The fault texts go as soon as the reset is queued, before any answer of the drive.
        QCOMPARE(panelText(p, 2), QString());
        QCOMPARE(panelText(p, 3), QString());
        FCore->Comm.CmdList.clear();

        // One command word request at a time is queued per drive: each checked alone.
        const std::pair<QPushButton*, const char*> commands[] = {{fr->Button2, "5:6:2000=6/2"},
                                                                 {fr->Button4, "5:6:2000=2/0"},
                                                                 {fr->Button7, "5:6:2000=5/0"}};
        for (const auto& [button, request] : commands) {
            button->click();
            QCOMPARE(QueuedText(FCore->Comm), QLatin1String(request));
            FCore->Comm.CmdList.clear();
        }

        // Run needs the command channel set to the serial link.
        fr->Button1->click();
        // While CtrlChannel is not 2, Run shows a message naming the setting it needs and queues
        // nothing. Once the channel is 2, the same click writes 1 to 0x2000.
        QCOMPARE(FMessages, QStringList{QStringLiteral("P0.02 = 2")});
        QCOMPARE(QueuedText(FCore->Comm), QString());
        FDev->CtrlChannel = 2;
        fr->Button1->click();
        QCOMPARE(QueuedText(FCore->Comm), QStringLiteral("5:6:2000=1/2"));
    }

    // Polling paused: the state says so and the values are grey, not live.
    void pausedPolling() {
        TPanelEx* p = makePanel(1);
        p->ShowEx();
        // Marks the device as heard just now, so that the grey ink below is owed to the pause and
        // not to a long silence.
        FDev->LastReceive = FCore->Comm.SysSeconds;
        FCore->DevList->SetTimeEnable(false);
        p->DisplayFr1->FlashLink();
        QCOMPARE(panelText(p, 1), QStringLiteral("轮询暂停"));
        QCOMPARE(p->DisplayFr1->RGrid->item(1, 1)->foreground().color(),
                 QColor(TDisplayFr::SilentInk));
        FCore->DevList->SetTimeEnable(true);
        p->DisplayFr1->FlashLink();
        QVERIFY(panelText(p, 1) != QStringLiteral("轮询暂停"));
    }

    void englishTexts() {
        // Set before the panel is made, like the fault, so both must be picked up while it is
        // built and shown. The fault name then comes from the KM410R rows.
        FCore->English = true;
        FDev->Fault = 5;
        TPanelEx* p = makePanel(1);
        TDisplayFr* fr = p->DisplayFr1;
        p->ShowEx();
        QCOMPARE(fr->RGrid->item(0, 0)->text(), QStringLiteral("RealTime name"));
        QCOMPARE(fr->RGrid->item(0, 3)->text(), QStringLiteral("Value"));
        QCOMPARE(fr->Button1->text(), QStringLiteral("FWD"));
        QCOMPARE(fr->Button7->text(), QStringLiteral("FStop"));
        QCOMPARE(fr->But_Hz->text(), QStringLiteral("Set"));
        QCOMPARE(fr->Label1->text(), QStringLiteral("adjustment(Hz)"));
        QCOMPARE(panelText(p, 0), QStringLiteral("current state"));
        QCOMPARE(panelText(p, 1), QStringLiteral("Offline"));
        QCOMPARE(panelText(p, 2), QStringLiteral("当前故障"));
        QCOMPARE(panelText(p, 3), QStringLiteral("Over voltage"));
        deliverRead(FCore->Comm, *FDev, 0x3000, 2);
        QCOMPARE(panelText(p, 1), QStringLiteral("REV"));
    }

    void secondRowWhenTheFirstIsFull() {
        QCOMPARE(makePanel(1)->pos(), QPoint(0, 0));
        QCOMPARE(makePanel(2)->pos(), QPoint(495, 0));
        // A third panel in the first row would end at 1485, beyond the desk's 1100, so it starts a
        // new row at the height of one panel.
        QCOMPARE(makePanel(3)->pos(), QPoint(0, 332));
    }

    void frequencyFieldAndSlider() {
        TPanelEx* p = makePanel(1);
        TDisplayFr* fr = p->DisplayFr1;
        p->ShowEx();
        FCore->Comm.CmdList.clear();
        QCOMPARE(fr->Ed_Hz->text(), QStringLiteral("10.00"));
        // One slider step is half a hertz: 20 stands for 10.00 and 30, further down, for 15.00.
        QCOMPARE(fr->TrackBar1->value(), 20);
        QVERIFY(!fr->Timer1->isActive());

        fr->Ed_Hz->setText(QStringLiteral("25"));
        fr->But_Hz->click();
        // The frequency is written in hundredths to register 0xA: 25 Hz becomes 2500. The field is
        // then rewritten with two decimals.
        QCOMPARE(QueuedText(FCore->Comm), QStringLiteral("5:6:A=2500/0"));
        QCOMPARE(fr->Ed_Hz->text(), QStringLiteral("25.00"));
        FCore->Comm.CmdList.clear();

        // Enter in the field sets it too.
        fr->Ed_Hz->setText(QStringLiteral("x1"));
        QTest::keyClick(fr->Ed_Hz, Qt::Key_Return);
        QCOMPARE(FMessages, QStringList{QStringLiteral("input error")});

        fr->TrackBar1->setValue(30);
        QCOMPARE(fr->Ed_Hz->text(), QStringLiteral("15.00"));
        // Moving the slider changes the field at once but puts off the write. The third tick sends
        // it, and the timer runs on until the tenth. The ticks are called by hand here, so the
        // test does not wait for the 280 ms interval.
        QVERIFY(fr->Timer1->isActive());
        QCOMPARE(fr->Timer1->interval(), 280);
        fr->Timer1Timer();
        fr->Timer1Timer();
        QCOMPARE(QueuedText(FCore->Comm), QString());
        fr->Timer1Timer();
        QCOMPARE(QueuedText(FCore->Comm), QStringLiteral("5:6:A=1500/0"));
        for (int t = 4; t <= 9; ++t) fr->Timer1Timer();
        QVERIFY(fr->Timer1->isActive());
        fr->Timer1Timer();
        QVERIFY(!fr->Timer1->isActive());
        // The ticks after the third have not queued the frequency again.
        QCOMPARE(FCore->Comm.CmdList.size(), 1);
    }

    void itemDialogSaves() {
        TPanelEx* p = makePanel(1);
        TDisplayFr* fr = p->DisplayFr1;
        FDesk->show();
        p->ShowEx();
        QVERIFY(QTest::qWaitForWindowExposed(FDesk.get()));
        // Both kinds of quotes, to show that the name passes through the database statement
        // unchanged.
        const QString name = QStringLiteral("Torque 'peak' \"max\"");
        int runs = 0;
        // Stands in for the user: the dialog is worked by this function while it is open, and the
        // result returned is what the panel gets back. The references captured here belong to this
        // test.
        FPrompt.OnModal = [&](QDialog& dialog) {
            auto& d = static_cast<TDisplayParaF&>(dialog);
            ++runs;
            // Checks in a function of their own: a failed check returns from it.
            [&] {
                QCOMPARE(d.objectName(), QStringLiteral("DisplayParaF"));
                QCOMPARE(d.windowTitle(), QStringLiteral("修改参数"));
                QCOMPARE(d.Edit1->text(), QStringLiteral("Four"));
                QCOMPARE(d.ItemNo, 4);
                QCOMPARE(d.invType, QStringLiteral("KM410"));
                QCOMPARE(d.Edit3->text(), QStringLiteral("0"));
                QCOMPARE(d.ComboBox1->count(), 12);
                // The list is preset to the position stored for item 4. Its entries show position,
                // address and present value.
                QCOMPARE(d.ComboBox1->currentIndex(), 3);
                QCOMPARE(d.ComboBox1->itemText(3), QStringLiteral("3,0x7003=300"));
                // No word chosen: nothing is saved.
                d.ComboBox1->setCurrentIndex(-1);
                d.Button1->click();
                QVERIFY(!d.Saved);
                d.Edit1->setText(name);
                d.ComboBox1->setCurrentIndex(2);
                d.Edit3->setText(QStringLiteral("one"));
                d.Button1->click();
                QVERIFY(!d.Saved);
                // One message in all, so the first press, with no word chosen, refused the dialog
                // silently.
                QCOMPARE(FMessages,
                         QStringList{QStringLiteral("'one' is not a valid integer value")});
                d.Edit3->setText(QStringLiteral("1"));
                d.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
                QVERIFY(d.Saved);
            }();
            return d.result();
        };
        // Item 4 is the right item of row 2.
        QTableWidget* grid = fr->RGrid;
        DoubleClickCell(grid, 2, 3);
        QCOMPARE(runs, 1);
        QCOMPARE(grid->item(2, 2)->text(), name);
        // Position 2 holds 200, shown with the one decimal entered in the dialog. The open panel
        // takes the change without being shown again.
        QCOMPARE(grid->item(2, 3)->text(), QStringLiteral("20.0"));

        // Another panel of the series reads the saved item from the database.
        TPanelEx* other = makePanel(2);
        other->ShowEx();
        QCOMPARE(other->DisplayFr1->RGrid->item(2, 2)->text(), name);
        QCOMPARE(other->DisplayFr1->GDa.Item(4).Ind, 2);

        // A double click on the header row edits nothing.
        fr->RGridDblClick(0, 1);
        QCOMPARE(runs, 1);
    }

    void columnWidthsAreShared() {
        // Widths are stored as four hex digits per column. With one entry given, the other columns
        // keep their defaults of 98, 160 and 93.
        FCore->DispGridText = QStringLiteral("0064"); // the first column 100 from the settings
        TPanelEx* p = makePanel(1);
        FDesk->show();
        p->ShowEx();
        QTableWidget* grid = p->DisplayFr1->RGrid;
        QCOMPARE(grid->columnWidth(0), 100);
        QCOMPARE(grid->columnWidth(1), 98);
        QWidget* vp = grid->viewport();
        const int y = grid->rowViewportPosition(0) + 5;

        // A click on a cell is no resize.
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(50, grid->rowViewportPosition(1) + 5));
        QCOMPARE(FCore->ChangeFlags & ChangeFlag::DispGrid, 0);

        // The drag starts on the right border of column 1, at 100 + 98 = 198, and moves it by 30,
        // which makes the column 128 wide.
        const int border = grid->columnViewportPosition(1) + grid->columnWidth(1);
        SendMouse(vp, QEvent::MouseButtonPress, {border, y}, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseMove, {border + 30, y}, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseButtonRelease, {border + 30, y}, Qt::NoButton);
        QCOMPARE(grid->columnWidth(1), 128);
        QCOMPARE(FCore->ChangeFlags & ChangeFlag::DispGrid, ChangeFlag::DispGrid);
        QCOMPARE(FCore->DispGridText, QStringLiteral("0064")); // kept until the panel closes

        p->But1->click();
        QVERIFY(p->isHidden());
        // Closing the panel writes all four widths: 0064 = 100, 0080 = 128, 00A0 = 160 and 005D =
        // 93. A panel made afterwards starts with them.
        QCOMPARE(FCore->DispGridText, QStringLiteral("00640080") + "00A0005D");
        TPanelEx* later = makePanel(2);
        QCOMPARE(later->DisplayFr1->RGrid->columnWidth(1), 128);
        QCOMPARE(later->DisplayFr1->RGrid->columnWidth(3), 93);
    }

    // A fault the database cannot name: the panel shows the code, and a failed statement is
    // shown to the user and kept in the event log.
    void faultOfABrokenDatabase() {
        const QString appDir = FDir.filePath(QStringLiteral("nofaults/"));
        QVERIFY(MakeParamDb(appDir + QStringLiteral("Lst/InverterD.jpg"), "DROP TABLE Invfault;"));
        // Replaces the core of init before a panel exists, so no panel is left with the old one.
        FCore = std::make_unique<TMainCore>(appDir, std::make_unique<TFakeSerialPort>(), false);
        FDev = FCore->DevList->AddDevice(QStringLiteral("D"), QStringLiteral("05"));
        FDev->Fault = 12;
        TPanelEx* p = makePanel(1);
        p->ShowEx();
        QCOMPARE(panelText(p, 2), QStringLiteral("当前故障"));
        QCOMPARE(panelText(p, 3), QStringLiteral("12"));
        QCOMPARE(FMessages, QStringList{QStringLiteral("Database no such table: Invfault")});
        QCOMPARE(FCore->Comm.MessList.back().sInfo,
                 QStringLiteral("Database no such table: Invfault"));
    }

    void databaseMissingKeepsValues() {
        FCore = std::make_unique<TMainCore>(FDir.filePath(QStringLiteral("none/")),
                                            std::make_unique<TFakeSerialPort>(), false);
        FDev = FCore->DevList->AddDevice(QStringLiteral("D"), QStringLiteral("07"));
        FDev->sType = QStringLiteral("QX530R");
        // Six words from address 0, with the first holding 42. Without a database the item has
        // neither name nor decimals, so the plain number is expected beside an empty name.
        FDev->addBufIndex(0, 6);
        FDev->MonitBuf[0] = 42;
        FDev->cmdLst[0].Filled = true;
        TPanelEx* p = makePanel(1);
        p->ShowEx();
        QCOMPARE(p->DisplayFr1->RGrid->item(1, 0)->text(), QString());
        QCOMPARE(p->DisplayFr1->RGrid->item(1, 1)->text(), QStringLiteral("42"));
        QVERIFY(FMessages.isEmpty());
        // A fault without a database to name it: the code.
        FDev->Fault = 7;
        p->DisplayFr1->FlashFault();
        QCOMPARE(panelText(p, 3), QStringLiteral("7"));
        QVERIFY(FMessages.isEmpty()); // the event log says why
        // The decimal family reads its command channel at 101.
        QCOMPARE(QueuedText(FCore->Comm), QStringLiteral("7:3:65=4/0"));
    }
};

// The panels are widgets, so this main creates a full application object with GUI support.
QTEST_MAIN(TestMonitorPanel)
#include "test_monitor_panel.moc"
