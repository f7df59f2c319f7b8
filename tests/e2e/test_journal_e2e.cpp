// The commissioning log as an engineer fills it against drivesim on a pseudo-terminal: a drive
// run, set and stopped from its monitor panel, a drive that refuses its run command, a frame
// typed in the bus monitor and a parameter file batch-written: each write is in the log once,
// as it ended, with where it came from.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "journal/JournalRecorder.h"
#include "mainwin/BusMonitorPanel.h"
#include "mainwin/MainF.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"
#include "params/ParamTextFile.h"
#include "paramtools/batchwrite/DebugF.h"

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {
TDisplayFr& openPanel(TMainF& w, int device) {
    w.Tree1->setCurrentItem(w.Tree1->topLevelItem(device)->child(0));
    w.Tree1DblClick();
    return *w.PanelList.back()->DisplayFr1;
}

// "address register after result source" of each entry, the register in hex.
QStringList lines(const std::vector<TJournalEntry>& entries) {
    QStringList out;
    for (const TJournalEntry& e : entries)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(e.Address)
                   .arg(e.Register, 4, 16, QLatin1Char('0'))
                   .arg(e.After, JournalResultText(e.Result, false), e.Source);
    return out;
}
} // namespace

class TestJournalE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPathIsLoggedAsItEnded() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start(
            {"--appdir", inst.appDir(), "--set", "2:0xF002=2", "--refuse", "2:0x2000=4"}));
        inst.setPort(sim.Link);
        const QString batch = inst.path(QStringLiteral("Data/decel.txt"));
        QVERIFY(WriteNewParamTextFile(batch, QStringLiteral("KM410 series"),
                                      QDateTime::currentDateTime(),
                                      {{QStringLiteral("P0.18"), WriteRecordLine(0xF012, 300)}}));
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // The monitor panel: run, a frequency, stop.
        TDisplayFr& fr = openPanel(w, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 3000);
        fr.Button1->click();
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("运行"), 5000);
        fr.Ed_Hz->setText(QStringLiteral("25.00"));
        fr.But_Hz->click();
        QTest::qWait(500);
        fr.Button2->click();
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 5000);
        // A drive that refuses its run command.
        TDisplayFr& refusing = openPanel(w, 1);
        QTRY_COMPARE_WITH_TIMEOUT(refusing.SBarPanels[1]->text(), QStringLiteral("停机"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(w.Core.DevList->GetDeviceInd(2)->CtrlChannel, 2, 3000);
        refusing.Button1->click();
        QTest::qWait(800);

        // A frame typed in the bus monitor: acceleration time 35.0 s.
        w.N8Click();
        w.Pa_Debug->Ed_Send->setText(QStringLiteral("01 06 F0 11 01 5E"));
        w.Pa_Debug->But_Send->click();
        QTest::qWait(800);
        w.Pa_Debug->Button2->click();

        // A parameter file batch-written: deceleration time 30.0 s.
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(0));
        prompt.Files = {batch};
        bool written = false;
        prompt.OnModal = [&](QDialog& d) {
            auto* f = qobject_cast<TDebugF*>(&d);
            if (!f) return 0;
            d.show();
            f->Button1->click();
            f->Ed_Interval->setText(QStringLiteral("100"));
            f->Button3->click();
            written = QTest::qWaitFor([f] { return !f->Logic.Running(); }, 10000);
            return 0;
        };
        w.OpenBatchWrite();
        QVERIFY(written);

        const QStringList logged = lines(w.Journal->Journal().Query());
        const QStringList expected{
            "1 2000 1 正转运行 已写入 实时监控面板",
            "1 1000 50.00 已写入 实时监控面板",
            "1 2000 6 减速停机 已写入 实时监控面板",
            "2 2000 1 正转运行 被拒绝 实时监控面板",
            "1 f011 35.0 已写入 总线监视面板（手工发送）",
            "1 f012 30.0 已写入 导入参数（批量写入）",
        };
        QVERIFY2(logged == expected, qPrintable(logged.join(QLatin1Char('\n'))));
        const std::vector<TJournalEntry> entries = w.Journal->Journal().Query();
        QCOMPARE(entries[3].Exception, uint8_t(4));
        QCOMPARE(entries[1].Unit, QStringLiteral("%")); // of the 50.00 Hz maximum
        // The stop's before is the run the drive took.
        QCOMPARE(entries[2].Before, QStringLiteral("1 正转运行"));
        QCOMPARE(entries[4].Name, QStringLiteral("加速时间1"));
    }

    // A journal file that is no journal: the banner says the log is not kept, the drive still
    // runs, and the file stays as it was.
    void damagedJournalLetsWritesGoOn() {
        TSampleInstallation inst;
        const QString file = inst.path(QStringLiteral("Data/Journal.sqlite"));
        const QByteArray garbage(4096, 'x');
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir()}));
        inst.setPort(sim.Link);
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool told = false;
        for (int i = 0; i < 8 && !told; ++i) {
            w.Timer1Timer();
            told = !w.Panel3->isHidden() && w.La_Fault->text().startsWith(QStringLiteral(
                                                "调试记录未能保存（写入变频器不受影响）："));
        }
        QVERIFY(told);
        TDisplayFr& fr = openPanel(w, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 3000);
        fr.Button1->click();
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("运行"), 5000);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
    }
};

QTEST_MAIN(TestJournalE2e)
#include "test_journal_e2e.moc"
