/*
 * Drives the batch writer's window from the main window's tree, with a recording prompt in place
 * of real dialogs and a fake serial port. Settings and devices are written to a temporary
 * directory before the main window is built on it. The prompt hands the dialog to a callback,
 * where the checks click through it; the main window is then closed and destroyed, and the
 * settings file is read back.
 */
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "paramtools/batchwrite/DebugF.h"

#include "FakeSerialPort.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {
// DebugGrid packs the column widths as four hex digits each: 0040 is 64 for column 0 and 0050 is
// 80 for column 1.
const QByteArray Settings = "[SYS]\nShowTree=1\n[DevType]\nModel A=KM410\n[LayOut]\nDebugHei=300\n"
                            "DebugWid=600\nDebugTime=50\nDebugGrid=00400050\n";
// The leading 07 of Data is the address 7 that the window's title shows.
const QByteArray Devices = "{\"Devs\":[{\"Name\":\"Fan\",\"Data\":\"0700000001\"}]}";
} // namespace

class TestDebugWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tree's "导入参数" opens the batch writer for the current device; a file is opened,
    // its rows shown and edited; the window's keys reach the settings file at close.
    void opensFromTheTreeAndKeepsItsLayout() {
        QTemporaryDir dir;
        const QString appDir = dir.path() + QLatin1Char('/');
        WriteFile(appDir + QStringLiteral("Lst/SysSet.dll"), Settings);
        WriteFile(appDir + QStringLiteral("Lst/dJSON.dll"), Devices);
        const QString file = appDir + QStringLiteral("Data/set.txt");
        WriteFile(file, "[Record]\nA=06F0000001\nB=06F0010002\nC=06F0020003\n");
        TRecordingPrompt prompt;
        {
            // The inner block ends the main window's life before the settings file is read.
            TMainF w(appDir, prompt, std::make_unique<TFakeSerialPort>(), false);
            QTreeWidgetItem* node = w.Tree1->topLevelItem(0);
            w.Tree1->setCurrentItem(node->child(2));
            QCOMPARE(node->child(2)->text(0), QStringLiteral("导入参数"));
            TDebugF* shown = nullptr;
            prompt.Files = {file};
            // QCOMPARE returns without a value on failure, so the checks sit in a void lambda and
            // OnModal wraps it to return its int.
            const auto check = [&](QDialog& d) {
                shown = qobject_cast<TDebugF*>(&d);
                d.show();
                QVERIFY(shown);
                QCOMPARE(d.size(), QSize(600, 300));
                QCOMPARE(shown->Ed_Interval->text(), QStringLiteral("50"));
                QCOMPARE(shown->PGrid->columnWidth(1), 80);
                QCOMPARE(d.windowTitle(),
                         QStringLiteral("批量修改变频器参数：Fan 类型:Model A  地址=7"));
                // Row 0 holds the headings; before a file is opened there are 10 rows under them,
                // afterwards one for each of the 3 records.
                QCOMPARE(shown->PGrid->rowCount(), 11);
                QCOMPARE(shown->PGrid->item(0, 6)->text(), QStringLiteral("状态▼"));
                QCOMPARE(shown->Button3->text(), QStringLiteral("执 行"));
                QCOMPARE(shown->Button2->toolTip(), QStringLiteral("update all rows"));

                shown->Button1->click();
                QCOMPARE(prompt.Offered.last(), appDir + QStringLiteral("Data/"));
                QCOMPARE(d.windowTitle(),
                         QStringLiteral("批量修改变频器参数：Fan 类型:Model A  地址=7  set.txt"));
                QCOMPARE(shown->PGrid->rowCount(), 4);
                QCOMPARE(shown->PGrid->item(2, 1)->text(), QStringLiteral("B"));
                shown->PGridDblClick(3, 6);
                QCOMPARE(shown->PGrid->item(3, 6)->text(), QStringLiteral("×"));
                shown->PGrid->setCurrentCell(1, 0);
                // Deleting row 1 (A) moves B up to row 1 and C to row 2, and leaves row 3 blank.
                shown->Button4->click();
                QCOMPARE(shown->PGrid->item(1, 1)->text(), QStringLiteral("B"));
                QCOMPARE(shown->PGrid->item(3, 1)->text(), QString());
                // C was marked in row 3 and now stands in row 2, where its status must be blank
                // again.
                shown->Button2->click();
                QCOMPARE(shown->PGrid->item(2, 6)->text(), QString());

                shown->Ed_Interval->setText(QStringLiteral("20"));
                shown->Button3->click();
                QCOMPARE(shown->Logic.IntervalMs, 20);
                QCOMPARE(shown->PGrid->item(1, 6)->text(), QStringLiteral("O"));
                QCOMPARE(shown->PGrid->currentRow(), 1);
                w.Core.ChangeFlags |= 0x0080; // as a column drag does
                // The size must differ from the 600 by 300 in the settings, or the read-back could
                // not show that a save took place.
                d.resize(610, 320);
            };
            prompt.OnModal = [&](QDialog& d) {
                check(d);
                return 0;
            };
            w.Tree1DblClick();
            QCOMPARE(prompt.ModalRuns, 1);
            QCOMPARE(w.DebugF, shown);
            QVERIFY(w.DebugF->Logic.Running()); // the run goes on
            w.close();
        }
        const TIniFile ini(appDir + QStringLiteral("Lst/SysSet.dll"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("LayOut"), QStringLiteral("DebugHei"), 0), 320);
        QCOMPARE(ini.ReadInteger(QStringLiteral("LayOut"), QStringLiteral("DebugWid"), 0), 610);
        QCOMPARE(ini.ReadString(QStringLiteral("LayOut"), QStringLiteral("DebugTime"), {}),
                 QStringLiteral("20"));
        // The first two columns are compared, 4 digits each.
        QCOMPARE(ini.ReadString(QStringLiteral("LayOut"), QStringLiteral("DebugGrid"), {}).left(8),
                 QStringLiteral("00400050"));
    }
};

QTEST_MAIN(TestDebugWindow)
#include "test_debug_window.moc"
