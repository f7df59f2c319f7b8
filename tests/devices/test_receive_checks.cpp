// What the receive path makes of frames that do not answer the request in flight: each
// reason counted apart, a garbled reply taken as a bad frame as soon as its bytes are in.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"

#include <QTest>

namespace {
struct TBus {
    TCommLayer comm;
    TFakeSerialPort port;
    TDevList list{comm, port, false};
    QStringList told;
    TReplyOwner owner;

    TBus() {
        port.Open();
        list.AddDevice(QStringLiteral("D"), QStringLiteral("01"));
        TReplyEvents e;
        e.OnReply = [this](TDeviceClass*, const TReply& reply) {
            const uint16_t reg = reply.Register;
            told << QStringLiteral("reply %1").arg(reg, 0, 16);
        };
        e.OnTimeout = [this](uint32_t, const TCmdEntry&) { told << QStringLiteral("timeout"); };
        owner = list.NewReplyOwner(std::move(e));
    }
    int untilWrite(int limit = 1000) {
        const auto before = port.Written.size();
        for (int i = 1; i <= limit; ++i) {
            list.TimerIntTimer();
            if (port.Written.size() > before) return i;
        }
        return -1;
    }
    uint32_t checks(TReplyCheck c) const { return comm.CheckCounts[static_cast<size_t>(c)]; }
};
} // namespace

class TestReceiveChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void garbledCountIsABadFrameAtOnce() {
        TBus bus;
        QVERIFY(bus.owner.Send(1, 3, 0x7000, 2));
        QVERIFY(bus.untilWrite() > 0);
        QByteArray reply = ReadReply(1, {10, 20});
        reply[2] = 0x40; // says 64 bytes follow
        bus.port.Receive(reply);
        // Not left to time out: the reply's bytes are in and do not check.
        QCOMPARE(int(bus.comm.CrcErrCount), 1);
        QCOMPARE(bus.checks(TReplyCheck::BadCrc), 1u);
        QCOMPARE(int(bus.comm.OutTimeCount), 0);
        // The same request goes again and its answer is taken.
        QVERIFY(bus.untilWrite() > 0);
        QCOMPARE(bus.port.Written.last(), Request(1, 3, 0x7000, 2));
        bus.port.Receive(ReadReply(1, {10, 20}));
        QCOMPARE(bus.told, QStringList{"reply 7000"});
        QCOMPARE(bus.checks(TReplyCheck::Fits), 1u);
    }

    void eachReasonCountedApart() {
        TBus bus;
        QVERIFY(bus.owner.Send(1, 6, 0x2000, 5));
        QVERIFY(bus.untilWrite() > 0);
        bus.port.Receive(Request(2, 6, 0x2000, 5)); // another drive
        bus.port.Receive(Request(1, 6, 0x2000, 6)); // another value
        bus.port.Receive(Request(1, 3, 0x2000, 5)); // another function, framed as a write
        QCOMPARE(bus.checks(TReplyCheck::WrongSlave), 1u);
        QCOMPARE(bus.checks(TReplyCheck::WrongEcho), 1u);
        QCOMPARE(bus.checks(TReplyCheck::WrongFunction), 1u);
        QVERIFY(bus.told.isEmpty()); // none of them is taken as the answer
        bus.port.Receive(Request(1, 6, 0x2000, 5));
        QCOMPARE(bus.told, QStringList{"reply 2000"});

        // A reply cut short is counted when its request times out.
        QVERIFY(bus.owner.Send(1, 3, 0x7000, 2));
        QVERIFY(bus.untilWrite() > 0);
        bus.port.Receive(ReadReply(1, {10, 20}).left(5));
        const int timeouts = bus.comm.OutTimeCount;
        while (bus.comm.OutTimeCount == timeouts) bus.list.TimerIntTimer();
        QCOMPARE(bus.checks(TReplyCheck::Short), 1u);

        bus.comm.ZeroCounters();
        QCOMPARE(bus.checks(TReplyCheck::Short), 0u);
    }

    void lateReplyOfTheTimedOutReadAheadOfTheAnswer() {
        TBus bus;
        QVERIFY(bus.owner.Send(1, 3, 0x7100, 6));
        QVERIFY(bus.untilWrite() > 0);
        const int timeouts = bus.comm.OutTimeCount;
        while (bus.comm.OutTimeCount == timeouts) bus.list.TimerIntTimer();
        // Tries left: the same read goes again, and then the next one.
        bus.told.clear();
        QVERIFY(bus.owner.Send(1, 3, 0x7000, 2));
        while (bus.port.Written.last() != Request(1, 3, 0x7000, 2)) {
            QVERIFY(bus.untilWrite() > 0);
            if (bus.port.Written.last() == Request(1, 3, 0x7100, 6))
                bus.port.Receive(ReadReply(1, {1, 2, 3, 4, 5, 6}));
        }
        // The six-register reply of the read given up comes late, with the answer behind it
        // in the same chunk: the late one is cut off whole, the answer taken.
        bus.told.clear();
        bus.port.Receive(ReadReply(1, {1, 2, 3, 4, 5, 6}) + ReadReply(1, {7, 8}));
        QCOMPARE(bus.told, QStringList{"reply 7000"});
        QCOMPARE(bus.checks(TReplyCheck::WrongCount), 1u);
    }
};

QTEST_GUILESS_MAIN(TestReceiveChecks)
#include "test_receive_checks.moc"
