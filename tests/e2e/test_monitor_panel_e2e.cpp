#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <csignal>

namespace {
// Double-clicks the "实时监控" node of the device at the given tree position.
TPanelEx* openPanel(TMainF& w, int device) {
    w.Tree1->setCurrentItem(w.Tree1->topLevelItem(device)->child(0));
    w.Tree1DblClick();
    return w.PanelList.empty() ? nullptr : w.PanelList.back();
}

int count(const QStringList& lines, const QString& frameStart) {
    int n = 0;
    for (const QString& line : lines) n += line.startsWith(frameStart) ? 1 : 0;
    return n;
}
} // namespace

class TestMonitorPanelE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The panel runs a drive of the hex family on the simulated bus, sets its frequency and
    // names the fault of a tripped drive from the database.
    void drivesARealBus() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start(
            {"--appdir", inst.appDir(), QStringLiteral("--faults"), QStringLiteral("2:2")}));
        inst.setPort(sim.Link);
        TRecordingPrompt prompt;
        QStringList& messages = prompt.Messages;
        TMainF w(inst.appDir(), prompt);
        w.resize(1200, 800); // room for two panels in a row, whatever the test screen's size
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.Core.Port->IsOpen());

        TPanelEx* panel = openPanel(w, 0);
        QVERIFY(panel);
        QCOMPARE(panel->TName, QStringLiteral("1"));
        TDisplayFr& fr = *panel->DisplayFr1;
        QTRY_COMPARE_WITH_TIMEOUT(w.Core.CurDevice->CtrlChannel, 2, 3000); // read when shown
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 3000);
        QVERIFY(!fr.RGrid->item(1, 0)->text().isEmpty()); // names from the database

        fr.Button1->click(); // 正转
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("运行"), 5000);
        QCOMPARE(count(sim.Requests(), QStringLiteral("01 06 20 00 00 01 ")), 1);
        QVERIFY(messages.isEmpty());

        fr.Ed_Hz->setText(QStringLiteral("25.00"));
        fr.But_Hz->click();
        fr.But_Hz->click(); // the same value again sends nothing
        QTest::qWait(1000);
        // Frequency source 9: a share of the 50.00 Hz maximum, in 0.01 %.
        QCOMPARE(count(sim.Requests(), QStringLiteral("01 06 10 00 13 88 ")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(fr.RGrid->item(1, 1)->text().toDouble() > 0, 5000);

        TPanelEx* tripped = openPanel(w, 1);
        QCOMPARE(w.PanelList.size(), size_t(2));
        QCOMPARE(tripped->pos().x(), panel->width()); // beside the first
        TDisplayFr& fr2 = *tripped->DisplayFr1;
        QTRY_COMPARE_WITH_TIMEOUT(fr2.SBarPanels[3]->text(), QStringLiteral("Err02 加速过电流"),
                                  5000);
        QCOMPARE(fr2.SBarPanels[2]->text(), QStringLiteral("当前故障"));
        QCOMPARE(fr2.SBarPanels[1]->text(), QStringLiteral("故障"));
        fr2.Button3->click(); // 复位
        QTRY_COMPARE_WITH_TIMEOUT(fr2.SBarPanels[1]->text(), QStringLiteral("停机"), 5000);
        QCOMPARE(count(sim.Requests(), QStringLiteral("02 06 20 00 00 07 ")), 1);

        // A second double-click shows the same panel.
        QCOMPARE(openPanel(w, 0), tripped);
        QCOMPARE(w.PanelList.size(), size_t(2));
    }
};

QTEST_MAIN(TestMonitorPanelE2e)
#include "test_monitor_panel_e2e.moc"
