#include "devices/DeviceClass.h"
#include "faults/faultF.h"
#include "mainwin/MainF.h"

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <set>

namespace {
// The fault-log reads drivesim received, in order.
QStringList faultReads(const TDriveSim& sim) {
    QStringList out;
    for (const QString& r : sim.Requests())
        if (r.mid(3, 6) == QLatin1String("03 F9 ")) out << r.left(18);
    return out;
}

// The banner texts over n turns of the main window's second timer.
std::set<QString> bannerTexts(TMainF& w, int n) {
    std::set<QString> texts;
    for (int i = 0; i < n; ++i) {
        w.Timer1Timer();
        if (!w.Panel3->isHidden()) texts.insert(w.La_Fault->text());
    }
    return texts;
}
} // namespace

class TestFaultQueryE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fault window reads a tripped drive's log from the tree: three requests in order, three
    // messages A, B, C with their names, shown by the banner; one hidden from the banner;
    // cleared. A drive with one fault costs one request.
    void readsTheLogOfARealDrive() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir(), "--faults", "1:3,7,12", "--faults", "2:5"}));
        inst.setPort(sim.Link);
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.Core.Port->IsOpen());

        bool read = false;
        int rows = 0;
        prompt.OnModal = [&](QDialog& d) {
            auto* f = qobject_cast<TfaultF*>(&d);
            if (!f) return int(QDialog::Rejected);
            f->SBut_Find->click();
            read = QTest::qWaitFor([f] { return !f->Query.Reading(); }, 5000);
            rows = f->SGrid->rowCount();
            return int(QDialog::Accepted);
        };
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(0)->child(5));
        w.Tree1DblClick();
        QVERIFY(read);
        QCOMPARE(faultReads(sim),
                 (QStringList{"01 03 F9 0E 00 0B ", "01 03 F9 1B 00 08 ", "01 03 F9 25 00 08 "}));
        TfaultF* f = w.faultF;
        QCOMPARE(f->Query.Status(), TFaultQuery::TStatus::Done);
        QCOMPARE(rows, 4);
        QCOMPARE(f->SGrid->item(1, 2)->text(), QStringLiteral("fault code=3 Err03 减速过电流"));
        QCOMPARE(f->SGrid->item(2, 2)->text(), QStringLiteral("fault code=7 Err07 恒速过电压"));
        QCOMPARE(f->SGrid->item(3, 2)->text(), QStringLiteral("fault code=12 Err12 输入缺相"));
        QVERIFY(f->SGrid->item(1, 5)->text().toDouble() > 0); // the running frequency at the trip
        QCOMPARE(f->SGrid->item(3, 12)->text(), QStringLiteral("101"));

        // The banner shows what holds now: the drive's trip and the record of it; the older
        // records are history, in the fault window.
        QTRY_COMPARE_WITH_TIMEOUT(w.Core.DevList->GetDeviceInd(1)->Fault, uint16_t(3), 5000);
        const std::set<QString> banner = bannerTexts(w, 12);
        QVERIFY(banner.count(QStringLiteral("1#风机 (地址 1) 故障：Err03 减速过电流")));
        QVERIFY(banner.count(QStringLiteral("1#风机 (地址 1) fault code=3 Err03 减速过电流")));
        QVERIFY(!banner.count(QStringLiteral("1#风机 (地址 1) fault code=12 Err12 输入缺相")));

        // Hidden from the banner by a double-click on its display cell.
        prompt.OnModal = [](QDialog& d) {
            auto* f = qobject_cast<TfaultF*>(&d);
            f->SGridDblClick(1, TFaultQuery::DisplayColumn);
            return int(QDialog::Accepted);
        };
        w.Panel3->show();
        QTest::mouseDClick(w.La_Fault, Qt::LeftButton); // the banner opens the window too
        QCOMPARE(f->SGrid->item(1, 4)->text(), QStringLiteral("False"));
        QVERIFY(!bannerTexts(w, 6).count(
            QStringLiteral("1#风机 (地址 1) fault code=3 Err03 减速过电流")));

        // The drive with one fault in its log.
        prompt.OnModal = [&](QDialog& d) {
            auto* f = qobject_cast<TfaultF*>(&d);
            f->SBut_Find->click();
            read = QTest::qWaitFor([f] { return !f->Query.Reading(); }, 5000);
            return int(QDialog::Accepted);
        };
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(1)->child(5));
        w.Tree1DblClick();
        QVERIFY(read);
        QCOMPARE(faultReads(sim).mid(3), QStringList{"02 03 F9 0E 00 0B "});
        int records = 0;
        for (const TMess& m : w.Core.Comm.MessList) records += TMessLog::IsFaultRecord(m);
        QCOMPARE(records, 4);

        prompt.OnModal = [](QDialog& d) {
            qobject_cast<TfaultF*>(&d)->SBut_Clear->click();
            return int(QDialog::Accepted);
        };
        w.N13->trigger();
        QVERIFY(w.Core.Comm.MessList.empty());
        QCOMPARE(f->SGrid->rowCount(), 2);
        QVERIFY(prompt.Messages.isEmpty());
    }
};

QTEST_MAIN(TestFaultQueryE2e)
#include "test_fault_query_e2e.moc"
