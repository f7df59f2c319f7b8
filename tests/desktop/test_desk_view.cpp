#include "FakeSerialPort.h"
#include "SampleInstallation.h"
#include "app/MainCore.h"
#include "desktop/DeskView.h"
#include "desktop/Desktop.h"
#include "devices/DeviceClass.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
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
        return dev;
    }
    // The drive answered just now with the run state.
    void answered(TDeviceClass* dev, uint8_t state) {
        dev->State = state;
        dev->LastReceive = core.Comm.SysSeconds;
        view.ReplyArrived(dev, 0x3000, 3);
    }
};

void mouse(QWidget* w, QEvent::Type type, QPoint pos) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void drag(QWidget* w, QPoint from, QPoint to) {
    mouse(w, QEvent::MouseButtonPress, from);
    mouse(w, QEvent::MouseButtonRelease, to);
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
        QVERIFY(log[0].sInfo.startsWith(QStringLiteral("Database ")));
        QCOMPARE(log[1].sName, QStringLiteral("Lst/animat2.gif"));
        QCOMPARE(int(log[1].bType), int(ShowAlways));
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

        mouse(img, QEvent::MouseButtonDblClick, {5, 5});
        mouse(label, QEvent::MouseButtonDblClick, {5, 5});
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
