// The parameter list and editor windows as the main window opens them from the device tree.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "params/ParamDb.h"
#include "paramtools/paramedit/UpdateParamF.h"
#include "paramtools/paramlist/KeyboardF.h"
#include "paramtools/readout/SerialF.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"
#include "ParamToolsFixture.h"
#include "ParamWindowFixture.h"
#include "QueueText.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Runs the real main window against a scripted serial port and checks what a user would see. Each
// test builds its own window from settings text, opens a drive's entry from the tree, feeds reply
// frames in and compares grid cells, captions and the queue of outgoing requests. The list and the
// editor share that queue and the drive's read values, so a test empties the queue before it
// checks that a step sends nothing. Modal dialogs are handled by a callback on the prompt, which
// plays the user's part and returns the dialog's result.
class TestParamWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // "参数列表" opens the list of the drive; values come in, differing ones are red; a
    // double-click on a value opens the editor modally with that row, which writes the value
    // and hands the replies back to the list when it closes.
    void listAndEditorFromTheTree() {
        TWindow t;
        t.open(settings(false));
        t.openFromTree(0, 1);
        TKeyboardF* list = t.w->KeyboardF;
        QVERIFY(list);
        QVERIFY(list->isVisible());
        QCOMPARE(list->windowTitle(), QStringLiteral("参数修改 Fan 类型:Model A  地址=1"));
        QCOMPARE(list->ComboBox1->count(), 2);
        QCOMPARE(list->ComboBox1->currentText(), QStringLiteral("P0 基本功能"));
        QTableWidget* grid = list->PGrid;
        // Grid row 0 holds the headings, so the five records fill rows 1 to 5 and P0.01 is in row
        // 2.
        QCOMPARE(grid->rowCount(), 6);
        QCOMPARE(grid->columnCount(), 8);
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("当前值"));
        QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("P0.01"));
        QVERIFY(!list->But_Paramt->isHidden());
        QVERIFY(!list->But_Find->isHidden());
        QVERIFY(!list->But_Edit->isHidden());

        list->List.SetActive(true);
        // Station 1, function 3, five registers from F000: the whole group is read with one
        // request.
        QCOMPARE(QueuedText(t.w->Core.Comm), QStringLiteral("1:3:F000=5/0"));
        // The values are raw integers scaled by each parameter's decimals: 4000 at F001 becomes
        // 40.00, which differs from the default 50.00 and turns row 2 red.
        t.answer(0xF000, ReadReply(1, {1, 4000, 0, 0, 3}));
        QCOMPARE(grid->item(2, 2)->text(), QStringLiteral("40.00"));
        QCOMPARE(grid->item(2, 1)->foreground().color(), QColor(Qt::red));
        QCOMPARE(grid->item(3, 1)->foreground().style(), Qt::NoBrush); // 0.0 as its default

        grid->setCurrentCell(3, 1);
        QCOMPARE(t.w->SBarPanels[6]->text(), QStringLiteral("Row 3"));

        // Emptied here so that the check inside the editor proves that opening it queued no read
        // of its own.
        t.w->Core.Comm.CmdList.clear();
        int modal = 0;
        t.prompt.OnModal = [&](QDialog& d) {
            ++modal;
            auto* editor = qobject_cast<TUpdateParamF*>(&d);
            // Any other dialog is turned down here, before the null pointer could be used.
            if (!editor) return int(QDialog::Rejected);
            // QCOMPARE and QVERIFY leave the enclosing function with a plain return, which does
            // not fit a lambda returning int, so the checks sit in a void lambda called on the
            // spot. A failed check ends only this inner block; the dialog still returns Accepted
            // and the test goes on after the double-click.
            [&] {
                QCOMPARE(editor->Ed_Input->text(), QStringLiteral("P0.01"));
                QCOMPARE(editor->Ed_Val->text(), QStringLiteral("40.00"));
                QCOMPARE(editor->SBarPanels[0]->text(), QStringLiteral("上限频率"));
                QCOMPARE(editor->SBarPanels[1]->text(), QStringLiteral("默认值：50.00"));
                QCOMPARE(editor->Lab_Read->text(), QStringLiteral("☆"));
                QCOMPARE(editor->Memo1->toPlainText(), QStringLiteral("最高输出频率"));
                QCOMPARE(editor->windowTitle(),
                         QStringLiteral("查看修改参数：Fan 类型:Model A  地址=1"));
                QVERIFY(editor->Bt_Update->isEnabled());
                QCOMPARE(QueuedText(t.w->Core.Comm), QString()); // the list's value is the one read
                editor->Ed_Val->setText(QStringLiteral("45"));
                // Setting the text from code does not emit QLineEdit's textEdited signal, so the
                // edit is passed to the logic by hand. ValueEntered then fills up the decimals: 45
                // becomes 45.00.
                editor->Editor.ValueEdited(editor->Ed_Val->text());
                editor->Editor.ValueEntered();
                QCOMPARE(editor->Ed_Val->text(), QStringLiteral("45.00"));
                editor->Bt_Update->click();
                // With two decimals 45.00 goes out as 4500, in a function 6 write of the single
                // register F001.
                QCOMPARE(QueuedText(t.w->Core.Comm), QStringLiteral("1:6:F001=4500/0"));
                // A drive confirms function 6 by echoing the request, so the request frame serves
                // as the answer. 4500 is 0x1194, hence the bytes 11 94 in the status text.
                t.answer(0xF001, Request(1, 6, 0xF001, 4500));
                QVERIFY(editor->SBarPanels[2]->text().startsWith(
                    QStringLiteral("Success 01 06 F0 01 11 94 ")));
                editor->Ed_Val->setText(QStringLiteral("abc"));
                editor->Editor.ValueEdited(editor->Ed_Val->text());
                editor->Bt_Update->click();
                // The list must hold exactly this one message, so the valid write before it raised
                // none.
                QCOMPARE(t.prompt.Messages, QStringList{QStringLiteral("输入值非法,不能修改")});
            }();
            return int(QDialog::Accepted);
        };
        DoubleClickCell(grid, 2, 2);
        QCOMPARE(modal, 1);
        // A double-click elsewhere than on a value opens nothing.
        list->PGridDblClick(2, 1);
        // Row 0 of the value column is the heading, not a value.
        list->PGridDblClick(0, 2);
        QCOMPARE(modal, 1);

        // "导出参数": the read-out of the listed drive, modal; the list gets its replies back.
        TSerialF* readout = nullptr;
        // Replaces the editor's callback, so the modal count stays at 1 from here on.
        t.prompt.OnModal = [&](QDialog& d) {
            readout = qobject_cast<TSerialF*>(&d);
            return int(QDialog::Accepted);
        };
        list->But_Paramt->click();
        QVERIFY(readout);
        QCOMPARE(readout, t.w->SerialF);
        QCOMPARE(readout->Logic.D7, list->List.DevK);
    }

    // "操作键盘" opens the editor on its own, only when the database opens.
    void editorFromTheTree() {
        TWindow t;
        t.open(settings(false));
        t.openFromTree(1, 3);
        TUpdateParamF* editor = t.w->UpdateParamF;
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->Ed_Input->text(), QStringLiteral("P1.00"));
        QCOMPARE(editor->SBarPanels[0]->text(), QStringLiteral("频率源"));
        // The editor reads just the register of the parameter it shows, not the whole group as the
        // list does.
        QCOMPARE(QueuedText(t.w->Core.Comm), QStringLiteral("3:3:64=1/0"));
        editor->Button3->click();
        QCOMPARE(editor->Ed_Input->text(), QStringLiteral("P1.01"));
        QVERIFY(editor->Timer1->isActive());
        editor->close();
        QVERIFY(!editor->Timer1->isActive());

        TWindow none;
        none.open(settings(false), false);
        none.openFromTree(0, 3);
        // The window object exists even though opening failed; it is just not shown.
        QVERIFY(none.w->UpdateParamF && !none.w->UpdateParamF->isVisible());
        QStringList events;
        for (const TMess& m : none.w->Core.Comm.MessList) events << m.sInfo;
        // Exactly one event: a failure logged twice would break this as well as one not logged.
        QCOMPARE(events.filter(QStringLiteral("Database ")).size(), 1);
    }

    // A drive deleted while its list and editor are open: both close and let go of it, the
    // replies and timers that follow find nothing of it.
    void deletedDriveClosesItsWindows() {
        TWindow t;
        t.open(settings(false));
        t.openFromTree(0, 1);
        t.openFromTree(0, 3);
        TKeyboardF* list = t.w->KeyboardF;
        TUpdateParamF* editor = t.w->UpdateParamF;
        QVERIFY(list->isVisible() && editor->isVisible());
        QVERIFY(t.w->Core.DevList->DeleDeviceInd(1));
        QVERIFY(!list->isVisible() && !editor->isVisible());
        QCOMPARE(list->List.DevK, nullptr);
        QCOMPARE(editor->Editor.D2, nullptr);
        // The ticks are called directly, as if they came after the deletion; both must cope with a
        // null drive and queue nothing.
        list->List.Timer1Timer();
        editor->Editor.Timer1Timer();
        t.port->Receive(ReadReply(1, {1}));
        QCOMPARE(QueuedText(t.w->Core.Comm), QString());
    }

    // The stored layout is applied on the first showing; a dragged column marks it changed,
    // and the close writes size, group and widths back.
    void layoutIsStoredAndApplied() {
        TWindow t;
        // DlgGrid packs four hex digits per column: 0050 is 80 and 0064 is 100. Only two columns
        // are given here, and DlgInd=1 selects the second group.
        t.open(settings(false, "DlgHeight=420\nDlgWidth=760\nDlgInd=1\nDlgGrid=00500064\n"));
        t.openFromTree(0, 1);
        TKeyboardF* list = t.w->KeyboardF;
        QCOMPARE(list->size(), QSize(760, 420));
        QCOMPARE(list->ComboBox1->currentIndex(), 1);
        QCOMPARE(list->PGrid->item(1, 0)->text(), QStringLiteral("P1.00"));
        QCOMPARE(list->PGrid->columnWidth(0), 80);
        QCOMPARE(list->PGrid->columnWidth(1), 100);
        // Applying the stored widths resizes columns too, but must not count as a change by the
        // user.
        QCOMPARE(t.w->Core.ChangeFlags & ChangeFlag::Keyboard, 0);

        QWidget* vp = list->PGrid->viewport();
        const int y = list->PGrid->rowViewportPosition(0) + 5;
        // The right edge of column 0, where a press grabs the column border; moving 20 pixels
        // takes the width from 80 to 100.
        const int border = list->PGrid->columnViewportPosition(0) + list->PGrid->columnWidth(0);
        SendMouse(vp, QEvent::MouseButtonPress, {border, y}, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseMove, {border + 20, y}, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseButtonRelease, {border + 20, y}, Qt::NoButton);
        QCOMPARE(t.w->Core.ChangeFlags & ChangeFlag::Keyboard, ChangeFlag::Keyboard);
        list->Button2->click(); // back to P0
        list->close();
        t.w->close();
        // The settings file is read only after the list and the main window are closed and
        // destroyed, so everything saved on the way out is in it.
        t.w.reset();
        const QByteArray saved = ReadFile(t.appDir() + "Lst/SysSet.dll");
        QVERIFY(saved.contains("DlgHeight=420"));
        QVERIFY(saved.contains("DlgWidth=760"));
        QVERIFY(saved.contains("DlgInd=0"));
        // All eight widths are written, including the six the settings left out. The first is the
        // dragged 100 (0064), the second the loaded 100, the last 70 (0046).
        QVERIFY(saved.contains("DlgGrid=00640064005A003C0078005A005A0046"));
    }

    void englishTexts() {
        TWindow t;
        t.open(settings(true));
        t.openFromTree(0, 1);
        TKeyboardF* list = t.w->KeyboardF;
        QCOMPARE(list->windowTitle(),
                 QStringLiteral("Update parameter Fan device type:Model A  Address=1"));
        QStringList headers;
        for (int c = 0; c < 8; ++c) headers << list->PGrid->item(0, c)->text();
        QCOMPARE(headers, (QStringList{"F.Code", "ParameterName", "Value", "Unit", "Default", "Max",
                                       "Min", "Property"}));
        // Row 5 is P0.04, whose default is a text instead of a number; that text from the database
        // is translated as well.
        QCOMPARE(list->PGrid->item(5, 4)->text(), QStringLiteral("model dependent"));
        t.openFromTree(0, 3);
        TUpdateParamF* e = t.w->UpdateParamF;
        QCOMPARE(e->windowTitle(),
                 QStringLiteral("Operation panel Fan device type:Model A  Address=1"));
        QCOMPARE(e->Label1->text(), QStringLiteral("F.Code"));
        QCOMPARE(e->Label2->text(), QStringLiteral("param value"));
        QCOMPARE(e->Label3->text(), QStringLiteral("Max: "));
        QCOMPARE(e->Label4->text(), QStringLiteral("Min: "));
        QCOMPARE(e->Bt_Update->text(), QStringLiteral("modifiable"));
        QCOMPARE(e->SBarPanels[1]->text(), QStringLiteral("default : model dependent"));
    }
};

// These tests create widgets and so need a full QApplication, which QTEST_MAIN provides and the
// guiless variant does not.
QTEST_MAIN(TestParamWindows)
#include "test_param_windows.moc"
