// A request is not timed out while its reply can still be on the wire: at 9600 baud a read of
// 100 registers needs about a quarter of a second, longer than the send interval.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"

#include <QTest>

namespace {
TSendBuf request(uint8_t function, uint16_t count) {
    return {1, function, 0x20, 0x10, uint8_t(count >> 8), uint8_t(count), 0, 0, 2, 8};
}
} // namespace

class TestReplyWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wireTimeOfTheReply_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("ms");
        // (8 + 3.5 + reply) characters of 11 bits, rounded up, and a tick.
        QTest::newRow("100 registers at 9600") << 3 << 100 << 9600 << 249 + 10;
        QTest::newRow("12 registers at 9600") << 3 << 12 << 9600 << 47 + 10;
        QTest::newRow("100 registers at 115200") << 3 << 100 << 115200 << 21 + 10;
        QTest::newRow("a write at 115200") << 6 << 1 << 115200 << 2 + 10;
        QTest::newRow("no baud rate") << 3 << 100 << 0 << 0;
    }
    void wireTimeOfTheReply() {
        QFETCH(int, function);
        QFETCH(int, count);
        QFETCH(int, baud);
        QFETCH(int, ms);
        QCOMPARE(TDevList::ReplyWireMs(request(uint8_t(function), uint16_t(count)), baud), ms);
    }

    // SendMs 80 at 9600 baud: the long read waits for its reply; a short one times out at
    // the send interval as before.
    void longReplyIsAwaited() {
        TCommLayer comm;
        TFakeSerialPort port;
        port.BaudRate = 9600;
        port.Open();
        TDevList list(comm, port, false);
        list.AddDevice(QStringLiteral("D"), QStringLiteral("01"));
        int timeouts = 0;
        list.OnOutTimeMainEvent = [&timeouts] { ++timeouts; };

        comm.AddSendCmd(1, 3, 0x2010, 100, 2);
        for (int i = 0; i < 8 && port.Written.isEmpty(); ++i) list.TimerIntTimer();
        QCOMPARE(port.Written.size(), 1);
        for (int i = 0; i < 24; ++i) list.TimerIntTimer(); // 240 ms
        QCOMPARE(timeouts, 0);
        QCOMPARE(port.Written.size(), 1);
        QList<uint16_t> words;
        for (int i = 0; i < 100; ++i) words << uint16_t(i);
        port.Receive(ReadReply(1, words));
        QCOMPARE(comm.CmdList.size(), 0);
        QCOMPARE(comm.RightCount, uint16_t(1));

        comm.AddSendCmd(1, 3, 0x7000, 12, 2);
        for (int i = 0; i < 8 && port.Written.size() < 2; ++i) list.TimerIntTimer();
        QCOMPARE(port.Written.size(), 2);
        for (int i = 0; i < 8; ++i) list.TimerIntTimer();
        QCOMPARE(timeouts, 1);
        QCOMPARE(port.Written.size(), 3); // sent again
    }
};

QTEST_GUILESS_MAIN(TestReplyWindow)
#include "test_reply_window.moc"
