#include "FakeSerialPort.h"
#include "MonitorData.h"
#include "MouseEvents.h"
#include "SampleInstallation.h"
#include "app/MainCore.h"
#include "desktop/DeskView.h"
#include "desktop/Desktop.h"
#include "devices/DeviceClass.h"

#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QTest>

namespace {
// A desktop on a copy of the sample installation (its pictures), with drives made here.
struct TBench {
    TSampleInstallation inst;
    TMainCore core{inst.appDir(), std::make_unique<TFakeSerialPort>(), false};
    TDesktop desk{core};
    QWidget panel;
    TDeskView view{&panel, desk, core};

    TBench() { panel.resize(1000, 700); }
    TDeviceClass* addDrive(uint8_t address, int animation) {
        TDeviceClass* dev = core.DevList->AddDevice(QStringLiteral("D%1").arg(address), QString());
        dev->SetDevID(address);
        dev->DID = static_cast<uint8_t>(core.DevList->FDeviceDatas.size());
        dev->FData[FDataAt::Animation] = static_cast<uint8_t>(animation);
        dev->FData[FDataAt::Flags] = DevFlag::Enabled; // polled: its silence means something
        return dev;
    }
    // The drive answered just now with the run state.
    void answered(TDeviceClass* dev, uint8_t state) {
        dev->State = state;
        dev->LastReceive = core.Comm.SysSeconds;
        view.ReplyArrived(dev, 0x3000, 3);
    }
};

void drag(QWidget* w, QPoint from, QPoint to) {
    SendLeftMouse(w, QEvent::MouseButtonPress, from);
    SendLeftMouse(w, QEvent::MouseButtonRelease, to);
}
} // namespace

class TestDeskView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pictures go to their stored place and size, or in a row by list position; a picture
    // that cannot be shown is an event message and the drive goes without.
    void picturesArePlaced() {
        TBench b;
        b.addDrive(1, 0);
        TDeviceClass* placed = b.addDrive(2, 1);
        placed->SetDataWord(FDataAt::AnimLeft, 500);
        placed->SetDataWord(FDataAt::AnimTop, 300);
        placed->SetDataWord(FDataAt::AnimHeight, 50);
        placed->SetDataWord(FDataAt::AnimWidth, 60);
        TDeviceClass* third = b.addDrive(3, 3);
        TDeviceClass* outOfRange = b.addDrive(4, 6);
        TDeviceClass* missing = b.addDrive(5, 2);
        QVERIFY(QFile::remove(b.inst.path(QStringLiteral("Lst/animat2.gif"))));
        b.view.CreateDevAnimations();

        QCOMPARE(b.core.CurDevice, missing); // the last drive of the list
        QCOMPARE(b.view.Picture(b.core.DevList->FDeviceDatas[0].get()), nullptr);
        QCOMPARE(b.view.Picture(placed)->geometry(), QRect(500, 300, 60, 50));
        QCOMPARE(b.view.Picture(third)->geometry(), QRect(370, 460, 105, 105));
        QVERIFY(b.view.Movie(third)->isValid());
        QCOMPARE(b.view.Movie(third)->state(), QMovie::NotRunning);
        QCOMPARE(b.view.Picture(outOfRange), nullptr);
        QCOMPARE(b.view.Picture(missing), nullptr);
        const auto& log = b.core.Comm.MessList;
        QCOMPARE(log.size(), size_t(2));
        QCOMPARE(log[0].sName, QStringLiteral("Lst/animat6.gif"));
        QCOMPARE(log[0].sInfo, QStringLiteral("animation number 6 is not 1..5"));
        QCOMPARE(log[1].sName, QStringLiteral("Lst/animat2.gif"));
        QCOMPARE(int(log[1].bType), int(ShowAlways));
    }

    // Under each picture the drive's name and address and what it does, in words and marks
    // that differ in greyscale too; the tooltip lists its live values; a silent drive's
    // picture greys and its tooltip says the values are the last received.
    void badgeSaysWhoAndWhatTheDriveDoes() {
        TBench b;
        TDeviceClass* dev = b.addDrive(2, 1);
        dev->DevName = QStringLiteral("2#水泵");
        SetMonitorData(*dev, std::vector<uint16_t>(32, 0));
        dev->MonitBuf[0] = 5000;
        b.view.CreateDevAnimation(dev);
        QLabel* badge = b.view.Badge(dev);
        QVERIFY(badge && badge->isVisibleTo(&b.panel));
        QCOMPARE(badge->text(), QStringLiteral("2#水泵  #2\n… 等待应答"));
        const QRect img = b.view.Picture(dev)->geometry();
        QVERIFY(badge->geometry().top() > img.bottom());

        QStringList styles;
        b.answered(dev, 0);
        QCOMPARE(badge->text(), QStringLiteral("2#水泵  #2\n▶ 运行"));
        styles << badge->styleSheet();
        b.answered(dev, 3);
        QCOMPARE(badge->text(), QStringLiteral("2#水泵  #2\n■ 停机"));
        styles << badge->styleSheet();
        dev->Fault = 2;
        b.answered(dev, 8);
        QVERIFY2(badge->text().startsWith(QStringLiteral("2#水泵  #2\n✖ 故障\n")),
                 qPrintable(badge->text()));
        QVERIFY(badge->text().size() > QStringLiteral("2#水泵  #2\n✖ 故障\n").size());
        // However long the fault's name, the badge does not reach the next picture's.
        TDeviceClass* next = b.addDrive(3, 1);
        b.view.CreateDevAnimation(next);
        QVERIFY(b.view.Picture(next)->geometry().left() > b.view.Picture(dev)->geometry().right());
        QVERIFY(!badge->geometry().intersects(b.view.Badge(next)->geometry()));
        styles << badge->styleSheet();
        const QString tip = b.view.Picture(dev)->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("地址 2")) && tip.split('\n').size() > 4,
                 qPrintable(tip));
        QVERIFY(b.view.Picture(dev)->isEnabled());
        const TDeskLabel& label = b.desk.Labels.Add({.Tag = TDeskLabel::MakeTag(2, 0, 2)});
        b.answered(dev, 8);
        QCOMPARE(label.Text, QStringLiteral("50.00"));

        b.core.Comm.SysSeconds += 10; // silent for ten seconds
        b.view.CheckAnimations();
        QCOMPARE(badge->text(), QStringLiteral("2#水泵  #2\n○ 断线"));
        // Its label no longer claims a value, but stays to be found.
        QCOMPARE(label.Text, NoValueText());
        styles << badge->styleSheet();
        QVERIFY(!b.view.Picture(dev)->isEnabled());
        QVERIFY(b.view.Picture(dev)->toolTip().contains(QStringLiteral("最后收到的数据")));
        // Not polled: a look of its own, not a broken cable's.
        dev->FData[FDataAt::Flags] = 0;
        b.view.CheckAnimations();
        QCOMPARE(badge->text(), QStringLiteral("2#水泵  #2\n⊘ 停用"));
        styles << badge->styleSheet();
        QVERIFY(b.view.Picture(dev)->isEnabled());
        styles.removeDuplicates();
        QCOMPARE(styles.size(), 5);

        // Renamed and readaddressed: the badge follows.
        dev->DevName = QStringLiteral("水泵B");
        dev->SetDevID(7);
        b.view.RefreshBadge(dev);
        QVERIFY(badge->text().startsWith(QStringLiteral("水泵B  #7\n")));
    }

    // While polling pauses nothing is asked of the drives: the badges say so, pictures stand
    // and fade, labels fade; once it resumes, they are live again.
    void pausedPolling() {
        TBench b;
        TDeviceClass* dev = b.addDrive(2, 1);
        b.view.CreateDevAnimation(dev);
        b.answered(dev, 0); // running
        const TDeskLabel& label = b.desk.Labels.Add({.Tag = TDeskLabel::MakeTag(2, 0, 2)});
        b.core.DevList->SetTimeEnable(false);
        b.view.CheckAnimations();
        QCOMPARE(b.view.Badge(dev)->text(), QStringLiteral("D2  #2\n‖ 轮询已暂停"));
        QVERIFY(!b.view.Picture(dev)->isEnabled());
        QVERIFY(b.view.Movie(dev)->state() != QMovie::Running);
        QVERIFY(b.view.LabelView(label.Id)->graphicsEffect());
        b.core.DevList->SetTimeEnable(true);
        b.view.CheckAnimations();
        QCOMPARE(b.view.Badge(dev)->text(), QStringLiteral("D2  #2\n▶ 运行"));
        QVERIFY(b.view.Picture(dev)->isEnabled());
        QVERIFY(!b.view.LabelView(label.Id)->graphicsEffect());
    }

    // A running drive's picture turns at double speed; a stopped one, or one that stopped
    // answering, stands.
    void turnsWhileTheDriveRuns() {
        TBench b;
        TDeviceClass* dev = b.addDrive(1, 1);
        b.view.CreateDevAnimation(dev);
        QMovie* movie = b.view.Movie(dev);
        b.answered(dev, 0);
        QCOMPARE(movie->state(), QMovie::Running);
        QCOMPARE(movie->speed(), 200);
        const int frame = movie->currentFrameNumber();
        QTRY_VERIFY(movie->currentFrameNumber() != frame);
        b.answered(dev, 3);
        QCOMPARE(movie->state(), QMovie::Paused);
        b.answered(dev, 1);
        QCOMPARE(movie->state(), QMovie::Running);
        // Other replies leave the picture as it is.
        dev->State = 3;
        b.view.ReplyArrived(dev, 0x7000, 3);
        QCOMPARE(movie->state(), QMovie::Running);
        dev->State = 0;
        b.core.Comm.SysSeconds += 10; // silent for ten seconds
        b.view.CheckAnimations();
        QCOMPARE(movie->state(), QMovie::Paused);
    }

    // In drag mode a label or picture jumps by the distance dragged and stays there at the
    // next start; otherwise nothing moves and a double-click opens its dialog.
    void dragging() {
        TBench b;
        TDeviceClass* dev = b.addDrive(1, 1);
        b.view.CreateDevAnimation(dev);
        b.desk.Labels.LoadDeskLabels({{"0100640064", "0C0000000000"}}, false);
        QLabel* img = b.view.Picture(dev);
        QLabel* label = b.view.LabelView(b.desk.Labels.LabelList[0].Id);
        int labelClicks = 0;
        TDeviceClass* pictureClicked = nullptr;
        b.view.OnLabelDblClick = [&labelClicks] { ++labelClicks; };
        b.view.OnPictureDblClick = [&pictureClicked](TDeviceClass* d) { pictureClicked = d; };

        drag(img, {10, 10}, {40, 25});
        drag(label, {10, 10}, {40, 25});
        QCOMPARE(img->pos(), QPoint(120, 460));
        QCOMPARE(label->pos(), QPoint(100, 100));
        QCOMPARE(int(b.core.ChangeFlags), 0);
        QVERIFY(!b.core.DevList->SaveData);

        b.desk.UpdateLayout = true;
        drag(img, {10, 10}, {40, 25});
        drag(label, {10, 10}, {40, 25});
        QCOMPARE(img->pos(), QPoint(150, 475));
        QCOMPARE(dev->RightToWord(FDataAt::AnimLeft), 150);
        QCOMPARE(dev->RightToWord(FDataAt::AnimTop), 475);
        QVERIFY(b.core.DevList->SaveData);
        QCOMPARE(label->pos(), QPoint(130, 115));
        QCOMPARE(b.desk.Labels.LabelList[0].Left, 130);
        QVERIFY(b.core.ChangeFlags & ChangeFlag::Labels);

        SendLeftMouse(img, QEvent::MouseButtonDblClick, {5, 5});
        SendLeftMouse(label, QEvent::MouseButtonDblClick, {5, 5});
        QCOMPARE(pictureClicked, dev);
        QCOMPARE(labelClicks, 1);
    }

    // A deleted drive takes its picture and labels with it.
    void deletedDriveLeavesTheDesktop() {
        TBench b;
        TDeviceClass* dev = b.addDrive(1, 1);
        b.addDrive(2, 0);
        b.view.CreateDevAnimation(dev);
        b.desk.Labels.LoadDeskLabels(
            {{"0100640064", "0C0000000000"}, {"0200640064", "0C0000000000"}}, false);
        QPointer<QLabel> img = b.view.Picture(dev);
        QPointer<QLabel> label = b.view.LabelView(b.desk.Labels.LabelList[0].Id);
        QVERIFY(b.core.DevList->DeleDeviceInd(1));
        QVERIFY(img->isHidden());
        QVERIFY(label->isHidden());
        QTRY_VERIFY(!img && !label);
        QCOMPARE(b.desk.Labels.LabelList.size(), size_t(1));
        QCOMPARE(int(b.desk.Labels.LabelList[0].Address()), 2);
        QVERIFY(b.core.ChangeFlags & ChangeFlag::Labels);
        QVERIFY(b.core.Comm.MessList.empty());
    }
};

QTEST_MAIN(TestDeskView)
#include "test_desk_view.moc"
