#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"
#include "QueueText.h"

#include <QTest>

namespace {
// Three drives polled in rotation on a scheduler stepped by hand.
struct TBus {
    TCommLayer comm;
    TFakeSerialPort port;
    TDevList list{comm, port, false};

    TBus() {
        port.Open();
        for (uint8_t a : {1, 2, 3}) {
            TDeviceClass* dev = list.AddDevice(QStringLiteral("D%1").arg(a), QString());
            dev->SetDevID(a);
            // Blocks without follow-up reads, so only the test queues one-shot requests.
            comm.AddSendCmd(a, 3, 0x1000, 10, 90);
            comm.AddSendCmd(a, 3, 0xF002, 12, 102);
        }
    }
    // The addresses of the cyclic list, in order.
    QString cyclic() const {
        QString out;
        for (const TCmdEntry& e : comm.IdleCmdList) out += QString::number(e[0]);
        return out;
    }
    // Steps until the next write and answers it.
    void pollOnce() {
        const auto before = port.Written.size();
        for (int i = 0; i < 100 && port.Written.size() == before; ++i) list.TimerIntTimer();
        const QByteArray q = port.Written.last();
        // As many registers as were asked for: a reply must fit its request.
        QList<uint16_t> words(static_cast<uint8_t>(q[4]) << 8 | static_cast<uint8_t>(q[5]));
        for (qsizetype i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i + 1);
        port.Receive(ReadReply(static_cast<uint8_t>(q[0]), words));
    }
};
} // namespace

class TestDeviceRemoval : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every watcher hears of the device while it still exists, in the order they watched;
    // one may end another's watch on the way, and a watch may outlive the list.
    void watchersHearBeforeTheDeviceGoes() {
        TDeviceRemovalWatch survivor;
        {
            TBus b;
            QStringList heard;
            TDeviceRemovalWatch second;
            TDeviceRemovalWatch first = b.list.WatchRemoval([&](TDeviceClass* dev) {
                heard << QStringLiteral("first %1 %2").arg(dev->DevID()).arg(dev->DevName);
                second.Reset(); // a window closing that held the device too
            });
            second = b.list.WatchRemoval([&](TDeviceClass*) { heard << QStringLiteral("second"); });
            survivor =
                b.list.WatchRemoval([&](TDeviceClass*) { heard << QStringLiteral("third"); });
            QVERIFY(b.list.DeleDeviceInd(2));
            QCOMPARE(heard, (QStringList{"first 2 D2", "third"}));
            QCOMPARE(b.list.FDeviceDatas.size(), size_t(2));
            QVERIFY(!b.list.GetDeviceInd(2));

            heard.clear();
            first.Reset();
            QVERIFY(!b.list.DeleDeviceInd(7)); // no such drive: nobody hears
            QVERIFY(b.list.DeleDeviceInd(1));
            QCOMPARE(heard, QStringList{"third"});
        }
        survivor.Reset(); // after the list is gone
    }

    // A deleted drive is no longer polled; the rotation goes on with the next request of the
    // others; its one-shot request already on the wire leaves the list with the others, and
    // its late reply takes nothing of another drive's.
    void requestsOfADeletedDriveStop() {
        TBus b;
        b.pollOnce(); // 1 at 0x1000
        b.pollOnce(); // 1 at 0xF002
        b.pollOnce(); // 2 at 0x1000
        QCOMPARE(b.comm.IdleIndex, 3);
        b.comm.AddSendCmd(3, 3, 0x3000, 1, 0);
        b.comm.AddSendCmd(1, 3, 0x3000, 1, 0);
        b.comm.AddSendCmd(3, 3, 0x8000, 1, 0);
        // The first one-shot request goes out and waits for its reply.
        for (int i = 0; i < 100 && b.port.Written.size() == 3; ++i) b.list.TimerIntTimer();
        QVERIFY(b.list.b_SerialBusy);

        QVERIFY(b.list.DeleDeviceInd(3));
        QCOMPARE(b.cyclic(), QStringLiteral("1122"));
        QCOMPARE(QueuedText(b.comm), QStringLiteral("1:3:3000=1/0"));
        b.port.Receive(ReadReply(3, {0})); // the reply of the deleted drive reaches nobody
        QCOMPARE(QueuedText(b.comm), QStringLiteral("1:3:3000=1/0"));
        b.pollOnce(); // the one-shot request of drive 1
        b.pollOnce();
        const QByteArray next = b.port.Written.last();
        QCOMPARE(int(next[0]), 2);
        QCOMPARE(uint8_t(next[2]), uint8_t(0xF0)); // drive 2's next request, nothing skipped
        for (int i = 0; i < 20; ++i) b.pollOnce();
        for (const QByteArray& q : b.port.Written.mid(5)) QVERIFY(q[0] != 3);

        // The last drives go too; the lists empty and the scheduler idles.
        QVERIFY(b.list.DeleDeviceInd(1));
        QVERIFY(b.list.DeleDeviceInd(2));
        QVERIFY(b.comm.IdleCmdList.empty());
        QCOMPARE(b.comm.IdleIndex, 0);
    }

    // Two drives at one address (a hand-edited list): deleting one keeps the other polled.
    void sameAddressKeepsItsRequests() {
        TBus b;
        TDeviceClass* twin = b.list.AddDevice(QStringLiteral("twin"), QString());
        twin->SetDevID(2);
        QVERIFY(b.list.DeleDeviceInd(2));
        QCOMPARE(b.cyclic(), QStringLiteral("112233"));
        QCOMPARE(b.list.GetDeviceInd(2), twin);
    }
};

QTEST_GUILESS_MAIN(TestDeviceRemoval)
#include "test_device_removal.moc"
