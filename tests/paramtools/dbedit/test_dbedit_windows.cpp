// The database editor and the search as the parameter list and the parameter editor open them.

#include "paramtools/dbedit/FindF.h"
#include "paramtools/dbedit/TabelF.h"
#include "paramtools/paramedit/UpdateParamF.h"
#include "paramtools/paramlist/KeyboardF.h"

#include "ParamWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

class TestDbEditWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // "查找" searches the listed drive's series; a click on a header sorts; a double-click
    // on a result opens it in the editor.
    void searchFromTheList() {
        TWindow t;
        t.open(settings(false));
        t.openFromTree(0, 1);
        TKeyboardF* list = t.w->KeyboardF;
        QStringList opened;
        // Called twice, one call inside the other: first for the search, then, from the
        // double-click made in there, for the parameter editor. Any other dialog is rejected.
        t.prompt.OnModal = [&](QDialog& d) {
            opened << d.objectName();
            if (auto* editor = qobject_cast<TUpdateParamF*>(&d)) {
                opened << editor->Ed_Input->text() << editor->SBarPanels[0]->text();
                return int(QDialog::Accepted);
            }
            auto* find = qobject_cast<TFindF*>(&d);
            if (!find) return int(QDialog::Rejected);
            // A failed QCOMPARE returns without a value, which a callback returning int does not
            // allow, so the checks run in a void lambda called on the spot. A failure leaves just
            // that lambda; the test is still marked as failed.
            [&] {
                QCOMPARE(find->windowTitle(), QStringLiteral("快速检索参数：Model A"));
                QVERIFY(find->CkB_Name->isChecked());
                QTableWidget* grid = find->SGrid;
                QCOMPARE(grid->columnWidth(1), 320);
                QCOMPARE(grid->item(0, 6)->text(), QStringLiteral("更改"));
                find->Edit1->setText(QStringLiteral("频率"));
                find->Button3->click();
                // The heading row plus the two records whose name holds the text.
                QCOMPARE(grid->rowCount(), 3);
                QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("P0.01"));
                QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("50.00"));
                QCOMPARE(grid->item(2, 5)->text(), QStringLiteral("-10.0"));
                // The headings are row 0 of the grid and not a header widget, so the click goes to
                // the middle of that cell in the viewport.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(0, 5)).center());
                QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("P0.02")); // -10.0 first
                // After the sort row 1 is P0.02, so that is the code the editor must show; without
                // the sort it would be P0.01.
                DoubleClickCell(grid, 1, 1);
            }();
            return int(QDialog::Accepted);
        };
        list->But_Find->click();
        QCOMPARE(opened, (QStringList{"FindF", "UpdateParamF", "P0.02", "频率偏置"}));
    }

    // "编辑数据库" shows the selected row's record; an update is in the file and in the list
    // at its next group load. The editor's "数据资料编辑" shows the record of its code.
    void databaseEditorFromListAndEditor() {
        TWindow t;
        t.open(settings(false));
        t.openFromTree(0, 1);
        TKeyboardF* list = t.w->KeyboardF;
        list->PGrid->setCurrentCell(2, 1);
        QStringList asked;
        t.prompt.OnModal = [&](QDialog& d) {
            auto* table = qobject_cast<TTabelF*>(&d);
            if (!table) return int(QDialog::Rejected);
            [&] {
                QCOMPARE(table->windowTitle(), QStringLiteral("修改数据库记录"));
                QCOMPARE(table->Ed_Input->text(), QStringLiteral("P0.01"));
                QCOMPARE(table->Ed_ID->text(), QStringLiteral("61441"));
                QCOMPARE(table->Ed_Default->text(), QStringLiteral("50.00"));
                QCOMPARE(table->CBox_Read->currentText(), QStringLiteral("均可修改"));
                QVERIFY(!table->CBox_Read->isEnabled());
                QCOMPARE(table->CB_Unit->currentText(), QStringLiteral("Hz"));
                table->CheckBox1->click();
                QCOMPARE(table->Ed_ID->text(), QStringLiteral("F001"));
                table->Ed_Name->setText(QStringLiteral("最高频率"));
                table->Button3->click();
                QCOMPARE(t.prompt.Questions.value(0), QStringLiteral("确定要修改吗？"));
                QCOMPARE(t.prompt.Messages.value(0), QStringLiteral("记录已保存到数据库"));
                table->Ed_ID->setText(QStringLiteral("F002"));
                table->Button3->click();
                QCOMPARE(t.prompt.Messages.value(1),
                         QStringLiteral("记录的地址不能修改（本记录的地址是 F001）"));
            }();
            return int(QDialog::Accepted);
        };
        list->But_Edit->click();
        QCOMPARE(t.prompt.ModalRuns, 1);
        QCOMPARE(list->PGrid->item(2, 1)->text(), QStringLiteral("上限频率")); // until reloaded
        list->Button2->click();
        list->Button1->click();
        QCOMPARE(list->PGrid->item(2, 1)->text(), QStringLiteral("最高频率"));

        // Nothing selected: nothing to edit.
        list->PGrid->setCurrentCell(0, 0);
        list->But_Edit->click();
        QCOMPARE(t.prompt.ModalRuns, 1);

        t.openFromTree(1, 3);
        TUpdateParamF* editor = t.w->UpdateParamF;
        QVERIFY(!editor->Button2->isHidden());
        QString shown;
        t.prompt.OnModal = [&](QDialog& d) {
            if (auto* table = qobject_cast<TTabelF*>(&d))
                shown = table->Ed_Input->text() + QLatin1Char(' ') + table->Ed_Name->text();
            return int(QDialog::Accepted);
        };
        editor->Button2->click();
        QCOMPARE(shown, QStringLiteral("P1.00 频率源"));
    }

    void englishTexts() {
        TWindow t;
        t.open(settings(true));
        t.openFromTree(0, 1);
        // The record in row 5 has a special default and an attribute that forbids changes, so both
        // texts can be checked in English.
        t.w->KeyboardF->PGrid->setCurrentCell(5, 0);
        t.prompt.OnModal = [&](QDialog& d) {
            if (auto* table = qobject_cast<TTabelF*>(&d)) {
                [&] {
                    QCOMPARE(table->windowTitle(), QStringLiteral("update database record"));
                    QCOMPARE(table->CheckBox1->text(), QStringLiteral("HEX  name"));
                    QCOMPARE(table->Button1->text(), QStringLiteral("add"));
                    QCOMPARE(table->Button6->text(), QStringLiteral("reflash"));
                    QCOMPARE(table->Ed_Default->text(), QStringLiteral("model dependent"));
                    QCOMPARE(table->CBox_Read->currentText(), QStringLiteral("cannot change"));
                }();
            }
            if (auto* find = qobject_cast<TFindF*>(&d)) {
                [&] {
                    QCOMPARE(find->windowTitle(), QStringLiteral("快速检索参数：Model A"));
                    QCOMPARE(find->Button3->text(), QStringLiteral("Find"));
                    QCOMPARE(find->CkB_Unit->text(), QStringLiteral("Unit"));
                    QCOMPARE(find->SGrid->item(0, 1)->text(), QStringLiteral("ParameterName"));
                }();
            }
            return int(QDialog::Accepted);
        };
        t.w->KeyboardF->But_Edit->click();
        t.w->KeyboardF->But_Find->click();
        // A button that opened nothing would skip its checks unnoticed; the count of runs catches
        // that.
        QCOMPARE(t.prompt.ModalRuns, 2);
        QCOMPARE(t.w->KeyboardF->But_Edit->text(), QStringLiteral("edit database"));
    }
};

QTEST_MAIN(TestDbEditWindows)
#include "test_dbedit_windows.moc"
