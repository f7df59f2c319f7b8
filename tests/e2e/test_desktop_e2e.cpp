#include "desktop/DeskView.h"
#include "desktop/devmanage/DevManageF.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"

#include "DriveSim.h"
#include "MouseEvents.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {
// The requests drivesim received for the address.
int requestsTo(const TDriveSim& sim, int address) {
    const QString start = QStringLiteral("%1 03 ").arg(address, 2, 16, QLatin1Char('0')).toUpper();
    int n = 0;
    for (const QString& r : sim.Requests()) n += r.startsWith(start) ? 1 : 0;
    return n;
}

// Device management runs this once when it is shown.
void inDeviceManagement(TRecordingPrompt& prompt, std::function<void(TDevManageF&)> run) {
    prompt.OnModal = [run](QDialog& d) {
        if (auto* dm = qobject_cast<TDevManageF*>(&d)) run(*dm);
        return int(QDialog::Accepted);
    };
}
} // namespace

class TestDesktopE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Against drivesim: a label shows a drive's live value and comes back where it was dragged;
    // a running drive's picture turns and a stopped one's stands; a drive added is polled at
    // once and after a restart; a drive deleted is polled no more and leaves the list file.
    void desktopAndDevicesOnARealBus() {
        TSampleInstallation inst;
        const QString ini = inst.path(QStringLiteral("Lst/SysSet.dll"));
        // The running frequency of drive 1, two decimals, at 300, 150.
        WriteFile(ini, ReadFile(ini).replace("[Labels]", "[Labels]\n01012C0096=0C0000000200"));
        TDriveSim sim(inst.Dir.path());
        // The sample's three drives and one more, not in the list yet.
        QVERIFY(sim.Start({"--drive", "1:KM410", "--drive", "2:KM410", "--drive", "3:QX530R",
                           "--drive", "4:KM410", "--db", inst.path("Lst/InverterD.jpg")}));
        inst.setPort(sim.Link);
        TRecordingPrompt prompt;
        {
            TMainF w(inst.appDir(), prompt);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QLabel* label = w.DeskView->LabelView(w.Desk->Labels.LabelList.at(0).Id);
            QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("0.00 Hz"), 5000);

            TDeviceClass* fan = w.Core.DevList->GetDeviceInd(1);
            QMovie* fanPicture = w.DeskView->Movie(fan);
            QMovie* pumpPicture = w.DeskView->Movie(w.Core.DevList->GetDeviceInd(2));
            w.Tree1->setCurrentItem(w.Tree1->topLevelItem(0)->child(0));
            w.Tree1DblClick();
            TDisplayFr& fr = *w.PanelList.at(0)->DisplayFr1;
            QTRY_COMPARE_WITH_TIMEOUT(fan->CtrlChannel, 2, 3000);
            fr.Button1->click();
            QTRY_COMPARE_WITH_TIMEOUT(fanPicture->state(), QMovie::Running, 5000);
            const int frame = fanPicture->currentFrameNumber();
            QTRY_VERIFY(fanPicture->currentFrameNumber() != frame);
            QVERIFY(pumpPicture->state() != QMovie::Running);
            QTRY_VERIFY_WITH_TIMEOUT(label->text().section(' ', 0, 0).toDouble() > 0, 5000);
            fr.Button2->click();
            QTRY_VERIFY_WITH_TIMEOUT(fanPicture->state() != QMovie::Running, 10000);

            // Dragged in drag mode.
            w.Desk->UpdateLayout = true;
            SendLeftMouse(label, QEvent::MouseButtonPress, {5, 5});
            SendLeftMouse(label, QEvent::MouseButtonRelease, {105, 55});
            QCOMPARE(label->pos(), QPoint(400, 200));

            // Drive 5 added, enabled, of the first type.
            inDeviceManagement(prompt, [](TDevManageF& d) {
                d.Edit1->setText(QStringLiteral("5#新泵"));
                d.Edit2->setText(QStringLiteral("5"));
                d.CheckBox1->setChecked(true);
                d.Button6->click();
            });
            w.N2Click();
            QTRY_VERIFY_WITH_TIMEOUT(requestsTo(sim, 5) > 0, 3000);

            // Drive 3 deleted: after the request on the wire, nothing more goes to it.
            inDeviceManagement(prompt, [](TDevManageF& d) {
                d.Edit2->setText(QStringLiteral("3"));
                d.Button2->click();
            });
            w.N2Click();
            QTest::qWait(200);
            const int before = requestsTo(sim, 3);
            QTest::qWait(1500);
            QCOMPARE(requestsTo(sim, 3), before);
            QVERIFY(requestsTo(sim, 1) > 0);
            w.close();
        }
        const QJsonArray devs = QJsonDocument::fromJson(ReadFile(inst.path("Lst/dJSON.dll")))
                                    .object()["Devs"]
                                    .toArray();
        QStringList names;
        for (const auto& d : devs) names << d.toObject()["Name"].toString();
        QCOMPARE(names, (QStringList{"1#风机", "2#水泵", "4#主轴", "5#新泵"}));

        // The next start: the label where it was put, drive 5 polled, drive 3 gone.
        {
            TMainF w(inst.appDir(), prompt);
            QLabel* label = w.DeskView->LabelView(w.Desk->Labels.LabelList.at(0).Id);
            QCOMPARE(label->pos(), QPoint(400, 200));
            QVERIFY(!w.Core.DevList->GetDeviceInd(3));
            const int before = requestsTo(sim, 5);
            QTRY_VERIFY_WITH_TIMEOUT(requestsTo(sim, 5) > before, 3000);
            QTRY_VERIFY_WITH_TIMEOUT(label->text() != NoValueText(), 3000);
        }
        QVERIFY(prompt.Messages.isEmpty());
    }
};

QTEST_MAIN(TestDesktopE2e)
#include "test_desktop_e2e.moc"
