#include "common/HexText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"

#include "FakeSerialPort.h"
#include "GatewayPort.h"
#include "ModbusFrames.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

namespace {
// A bus with one drive at address 1 and a scheduler stepped by hand.
struct TBus {
    TCommLayer comm;
    TFakeSerialPort port;
    TDevList list{comm, port, false};
    TDeviceClass* dev;
    QStringList events;
    TSubscription watch;

    TBus() {
        port.Open();
        dev = list.AddDevice(QStringLiteral("D"), QStringLiteral("01"));
        list.OnReceiveMainEvent = [this](TDeviceClass* d, const TReply& reply) {
            const uint16_t reg = reply.Register;
            events << QStringLiteral("main %1 %2 len %3")
                          .arg(d->DevID())
                          .arg(reg, 0, 16)
                          .arg(comm.ReceLength());
        };
        watch = list.WatchReplies([this](TDeviceClass*, const TReply& reply) {
            const uint16_t reg = reply.Register;
            events << QStringLiteral("watch %1").arg(reg, 0, 16);
        });
        list.OnOutTimeMainEvent = [this] { events << QStringLiteral("timeout"); };
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) list.TimerIntTimer();
    }
    // Ticks until the next write; the number of ticks it took.
    int untilWrite(int limit = 1000) {
        const auto before = port.Written.size();
        for (int i = 1; i <= limit; ++i) {
            list.TimerIntTimer();
            if (port.Written.size() > before) return i;
        }
        return -1;
    }
    QByteArray lastWritten() const {
        return port.Written.isEmpty() ? QByteArray() : port.Written.last();
    }
    QString counters() const {
        return QStringLiteral("send %1 rece %2 right %3 timeout %4")
            .arg(comm.SendCount)
            .arg(comm.ReceCount)
            .arg(comm.RightCount)
            .arg(comm.OutTimeCount);
    }
    QStringList messages() const {
        QStringList out;
        for (const TMess& m : comm.MessList) out << m.sName + QLatin1Char(':') + m.sInfo;
        return out;
    }
};

// A bus with one drive at address 1 and the real timer, as the program runs it.
struct TLiveBus {
    TCommLayer comm;
    TFakeSerialPort port;
    TDevList list{comm, port, true};

    TLiveBus() {
        port.Open();
        list.AddDevice(QStringLiteral("D"), QStringLiteral("01"));
    }
};

void deliverSplit(TFakeSerialPort& port, const QByteArray& bytes, QRandomGenerator* rng) {
    if (!rng) {
        port.Receive(bytes);
        return;
    }
    int at = 0;
    while (at < bytes.size()) {
        const int n = 1 + static_cast<int>(rng->bounded(bytes.size() - at));
        port.Receive(bytes.mid(at, n));
        at += n;
    }
}
} // namespace

class TestScheduler : public QObject {
    Q_OBJECT

    // One run over a fixed conversation: each written request is answered, in chunks chosen
    // by rng (whole when rng is null). Returns everything the run leaves behind.
    QString conversation(QRandomGenerator* rng) {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x7000, 10, 90);
        bus.comm.AddSendCmd(1, 6, 0x2000, 1, 2);
        QList<uint16_t> block(10, 0);
        block[0] = 1500;
        QByteArray badCrc = ReadReply(1, {5});
        badCrc[4] = static_cast<char>(badCrc[4] ^ 1);
        const QList<QByteArray> replies = {
            Request(1, 6, 0x2000, 1),               // echo of the command
            ReadReply(1, block),                    // monitor block: queues a state read
            ReadReply(1, {3}),                      // the state read
            badCrc,                                 // corrupted block: logged, asked again
            WithCrc(QByteArray::fromHex("018302")), // exception: logged, ends the request
            ReadReply(1, block),
        };
        for (const QByteArray& reply : replies) {
            if (bus.untilWrite() < 0) return QStringLiteral("no write");
            deliverSplit(bus.port, reply, rng);
        }
        bus.ticks(20);
        QStringList monit;
        for (uint16_t w : bus.dev->MonitBuf) monit << QString::number(w);
        return (QStringList{bus.counters(), bus.events.join(QLatin1Char('|')),
                            bus.messages().join(QLatin1Char('|')), monit.join(QLatin1Char(',')),
                            QString::number(bus.dev->State)})
            .join(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void assemblyDoesNotDependOnChunking() {
        const QString whole = conversation(nullptr);
        QVERIFY(whole.contains(QStringLiteral("main 1 7000 len 25")));
        QVERIFY(whole.contains(QStringLiteral("ReceiveErr:01 83 02 ")));
        QVERIFY(whole.endsWith(QStringLiteral("\n3"))); // the state read was answered
        for (quint32 seed = 1; seed <= 200; ++seed) {
            QRandomGenerator rng(seed);
            QCOMPARE(conversation(&rng), whole);
        }
    }

    void replyInThreeAndSixBytesCompletesOnce() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x7000, 2, 90);
        bus.untilWrite();
        const QByteArray reply = ReadReply(1, {100, 200});
        bus.port.Receive(reply.left(3));
        QCOMPARE(bus.comm.ReceCount, 0);
        bus.port.Receive(reply.mid(3));
        QCOMPARE(bus.comm.ReceCount, 1);
        QCOMPARE(bus.comm.ReceLength(), 9);
        QCOMPARE(bus.events.size(), 2);
    }

    void oversizedChunkIsDropped() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x3000, 1, 0);
        bus.untilWrite();
        bus.port.Receive(QByteArray(300, '\x01'));
        QCOMPARE(bus.comm.ReceBuf[255], 0);
        bus.port.Receive(ReadReply(1, {3}));
        QCOMPARE(bus.comm.RightCount, 1);
        QCOMPARE(bus.dev->State, 3);
    }

    // A drive's refusal answers the request: it is logged once, the request ends at once
    // (asking again would only be refused again), and nothing times out. A refusal with a bad
    // CRC, or of another drive, answers nothing.
    void exceptionReplyIsLoggedOnceAndEndsTheRequest() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x3000, 1, 2);
        QCOMPARE(bus.untilWrite(), 8);
        bus.port.Receive(WithCrc(QByteArray::fromHex("018302")));
        QCOMPARE(bus.messages(), QStringList{QStringLiteral("ReceiveErr:01 83 02 C0 F1 ")});
        QCOMPARE(bus.comm.MessList[0].bType, ShowReceiveErr);
        QCOMPARE(bus.comm.ReceCount, 1);
        QCOMPARE(bus.comm.RightCount, 1);
        QVERIFY(bus.comm.CmdList.empty()); // no retry, although its code allows two
        QCOMPARE(bus.list.b_SerialBusy, 0);
        bus.ticks(20);
        QCOMPARE(bus.comm.OutTimeCount, 0);
        QCOMPARE(bus.port.Written.size(), 1);
        QCOMPARE(bus.dev->LastReceive, bus.comm.SysSeconds);

        // A gateway's "target failed to respond" ends the request too, but the drive did not
        // answer.
        TBus gateway;
        gateway.comm.SysSeconds = 7;
        gateway.comm.AddSendCmd(1, 3, 0x3000, 1, 2);
        gateway.untilWrite();
        gateway.port.Receive(WithCrc(QByteArray::fromHex("01830b")));
        QCOMPARE(gateway.list.b_SerialBusy, 0);
        QCOMPARE(gateway.dev->LastReceive, 0);

        for (const char* other : {"028302", "018303"}) {
            TBus b;
            b.comm.AddSendCmd(1, 3, 0x3000, 1, 0);
            b.untilWrite();
            QByteArray frame = WithCrc(QByteArray::fromHex(other));
            if (frame[0] == 1) frame[4] = static_cast<char>(frame[4] ^ 1); // bad CRC
            b.port.Receive(frame);
            QCOMPARE(b.comm.RightCount, 0);
            QCOMPARE(b.comm.DropCount, 1);
            b.ticks(8);
            QCOMPARE(b.comm.OutTimeCount, 1);
        }
    }

    void badCrcAsksAgainWithoutUsingARetry() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x3000, 1, 1);
        bus.untilWrite();
        QByteArray bad = ReadReply(1, {3});
        bad[3] = 9;
        bus.port.Receive(bad);
        QCOMPARE(bus.messages().size(), 1);
        QVERIFY(bus.messages()[0].startsWith(QStringLiteral("CRCErr:01 03 02 09 ")));
        QCOMPARE(bus.comm.RightCount, 0);
        QCOMPARE(bus.comm.CmdList.front()[6], 1);
        QCOMPARE(bus.untilWrite(), 8);
        QCOMPARE(bus.port.Written[0], bus.port.Written[1]);
        QCOMPARE(bus.comm.OutTimeCount, 0);
    }

    void retriesFollowTheRequestCode_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("writes");
        QTest::newRow("code 0") << 0 << 1;
        QTest::newRow("code 1") << 1 << 2;
        QTest::newRow("code 2") << 2 << 3;
    }
    void retriesFollowTheRequestCode() {
        QFETCH(int, code);
        QFETCH(int, writes);
        TBus bus;
        bus.comm.AddSendCmd(9, 3, 0x3000, 1, static_cast<uint8_t>(code)); // nobody at 9
        bus.ticks(100);
        QCOMPARE(bus.port.Written.size(), writes);
        QVERIFY(bus.comm.CmdList.empty());
        QCOMPARE(int(bus.comm.OutTimeCount), writes);
    }

    void oneShotRequestsGoFirstAndCyclicOnesRotate() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x7000, 1, 90);
        bus.comm.AddSendCmd(1, 3, 0x7100, 1, 90);
        bus.untilWrite();
        bus.comm.AddSendCmd(1, 6, 0x2000, 6, 0);
        bus.untilWrite(); // the first timed out; the one-shot request jumps the rotation
        bus.untilWrite();
        bus.untilWrite();
        QCOMPARE(bus.port.Written[0], Request(1, 3, 0x7000, 1));
        QCOMPARE(bus.port.Written[1], Request(1, 6, 0x2000, 6));
        QCOMPARE(bus.port.Written[2], Request(1, 3, 0x7100, 1));
        QCOMPARE(bus.port.Written[3], Request(1, 3, 0x7000, 1));
    }

    void dividedCodesPollEveryNthCycle() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x7000, 1, 90);
        bus.comm.AddSendCmd(1, 3, 0x3000, 1, 102);
        bus.comm.AddSendCmd(1, 3, 0x8000, 1, 105);
        QList<int> stateCycles, faultCycles;
        while (bus.list.IdleCount < 12) {
            const uint16_t cycle = bus.list.IdleCount;
            bus.untilWrite();
            const QByteArray w = bus.lastWritten();
            if (w == Request(1, 3, 0x3000, 1)) stateCycles << cycle;
            if (w == Request(1, 3, 0x8000, 1)) faultCycles << cycle;
        }
        QCOMPARE(stateCycles, (QList<int>{0, 2, 4, 6, 8, 10}));
        QCOMPARE(faultCycles, (QList<int>{0, 5, 10}));

        bus.list.IdleCount = 10000;
        bus.comm.IdleIndex = 2;
        bus.list.outTimePro();
        QCOMPARE(bus.list.IdleCount, 1);
    }

    void fastSendWritesRightAfterAGoodReply() {
        TBus bus;
        bus.list.FaseSend = true;
        bus.comm.AddSendCmd(1, 3, 0x7000, 1, 90);
        bus.untilWrite();
        bus.port.Receive(ReadReply(1, {1}));
        QCOMPARE(bus.port.Written.size(), 2); // no tick in between
        QCOMPARE(bus.untilWrite(), 8);        // no reply: the timeout waits for the tick
        QCOMPARE(bus.comm.OutTimeCount, 1);
        bus.list.FaseSend = false;
        bus.port.Receive(ReadReply(1, {1}));
        QCOMPARE(bus.port.Written.size(), 3);
        QCOMPARE(bus.untilWrite(), 8); // paced: a reply does not shorten the interval
    }

    void fastSendWriteBetweenTicksGetsItsWholeTimeout() {
        TBus bus;
        int64_t now = 0;
        bus.list.NowMs = [&now] { return now; };
        bus.list.SendMs = 10;
        bus.port.BaudRate = 115200; // the reply's time on the wire stays below 17 ms
        bus.list.FaseSend = true;
        bus.comm.AddSendCmd(1, 3, 0x7000, 1, 90);
        now = 10;
        bus.ticks(1); // written on the tick
        now = 13;
        bus.port.Receive(ReadReply(1, {1})); // answered 3 ms later: the next goes out at once
        QCOMPARE(bus.port.Written.size(), 2);
        now = 20;
        bus.ticks(1); // 7 ms after that write: still waiting for its reply
        QCOMPARE(bus.comm.OutTimeCount, 0);
        now = 30;
        bus.ticks(1); // 17 ms: timed out, asked again
        QCOMPARE(bus.comm.OutTimeCount, 1);
        QCOMPARE(bus.port.Written.size(), 3);
    }

    // A tick that fires late writes late; the next request still goes eight ticks after it,
    // not a tick later, or every late tick would stretch the pacing for good.
    void lateTickDoesNotPutTheNextRequestBack() {
        TBus bus;
        int64_t now = 0;
        bus.list.NowMs = [&now] { return now; };
        bus.list.SendMs = 80;
        bus.comm.AddSendCmd(1, 3, 0x7000, 1, 90);
        QList<int> writtenAt;
        for (int tick = 1; tick <= 24; ++tick) {
            now = tick * 10 + (tick == 8 ? 3 : 0);
            const auto before = bus.port.Written.size();
            bus.ticks(1);
            if (bus.port.Written.size() == before) continue;
            writtenAt << tick;
            now += 4;
            bus.port.Receive(ReadReply(1, {1}));
        }
        QCOMPARE(writtenAt, (QList<int>{8, 16, 24}));
        QCOMPARE(bus.comm.OutTimeCount, 0);
    }

    // With fast send a request queued on an idle line goes out at once, not on the next tick;
    // one queued by an owner hearing of a reply goes once that reply has been told whole.
    void fastSendWritesARequestQueuedOnAnIdleLineAtOnce() {
        TLiveBus bus;
        TDevList& list = bus.list;
        TFakeSerialPort& port = bus.port;
        list.FaseSend = true;
        QStringList told;
        const TSubscription writes = list.WatchWrites([&told](const TWriteEnd& w) {
            told << QStringLiteral("%1=%2").arg(w.Register, 0, 16).arg(w.Value);
        });
        TReplyOwner owner;
        TReplyEvents e;
        e.OnReply = [&owner](TDeviceClass*, const TReply& reply) {
            const uint16_t reg = reply.Register;
            if (reg == 0xF101) owner.Send(1, 6, 0xF102, 7);
        };
        owner = list.NewReplyOwner(std::move(e));
        QVERIFY(owner.Send(1, 6, 0xF101, 5));
        QCOMPARE(port.Written.size(), 1);
        port.Receive(Request(1, 6, 0xF101, 5));
        QCOMPARE(told, QStringList{"f101=5"});
        QCOMPARE(port.Written.size(), 2);
        QCOMPARE(port.Written.last(), Request(1, 6, 0xF102, 7));
        // Paced, a request queued on an idle line waits for its tick.
        list.FaseSend = false;
        port.Receive(Request(1, 6, 0xF102, 7));
        QVERIFY(owner.Send(1, 6, 0xF103, 1));
        QCOMPARE(port.Written.size(), 2);
        QTRY_COMPARE(port.Written.size(), 3);
    }

    // With fast send each write moves the timeout later while the timer may stay armed for an
    // earlier wake: answered every few milliseconds nothing times out, and once the drive
    // falls silent its request times out a whole SendMs after it was written, not before.
    void fastSendTimesOutTheLastRequestOnly() {
        TLiveBus bus;
        bus.list.FaseSend = true;
        bus.list.SendMs = 80;
        bus.comm.AddSendCmd(1, 3, 0x3000, 1, 90);
        QTRY_VERIFY(bus.list.b_SerialBusy);
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(5);
            bus.port.Receive(ReadReply(1, {1}));
        }
        QElapsedTimer silent;
        silent.start();
        QCOMPARE(bus.comm.OutTimeCount, 0);
        QCOMPARE(bus.comm.RightCount, 40);
        QTRY_COMPARE(bus.comm.OutTimeCount, 1);
        QVERIFY2(silent.elapsed() >= 80 - TDevList::ClockSlackMs,
                 qPrintable(QString::number(silent.elapsed())));
    }

    void realTimerKeepsTheTickTimes() {
        // The real timer wakes only when a tick has work: the pacing and the seconds counter
        // must still be those of a tick every 10 ms.
        TCommLayer comm;
        TFakeSerialPort port;
        port.Open();
        TDevList list(comm, port, true);
        list.SendMs = 50;
        comm.AddSendCmd(9, 3, 0x3000, 1, 90); // nobody answers: one write per 50 ms
        QTest::qWait(1250);
        QCOMPARE(comm.SysSeconds, 1);
        QVERIFY2(port.Written.size() >= 15 && port.Written.size() <= 26,
                 qPrintable(QString::number(port.Written.size())));
        list.SetTimeEnable(false);
        const auto written = port.Written.size();
        QTest::qWait(200);
        QCOMPARE(port.Written.size(), written);
        // Time stands still while the scheduler is stopped.
        QCOMPARE(comm.SysSeconds, 1);
    }

    // The window stalled (a dialog built, a big redraw) past the timeout while the reply came
    // in: the bytes handed in are taken as the reply, not timed out first and then logged as
    // a reply nobody asked for.
    void replyThatCameDuringAStallIsTaken() {
        TLiveBus bus;
        TDevList& list = bus.list;
        TFakeSerialPort& port = bus.port;
        TCommLayer& comm = bus.comm;
        comm.AddSendCmd(1, 3, 0x3000, 1, 0);
        QTRY_VERIFY(list.b_SerialBusy);
        QThread::msleep(200);
        port.Receive(ReadReply(1, {3}));
        QCOMPARE(comm.RightCount, 1);
        QCOMPARE(comm.OutTimeCount, 0);
        QCOMPARE(comm.DropCount, 0);
        QCOMPARE(list.FDeviceDatas[0]->State, 3);
    }

    void replyFromUnknownAddressIsCountedButNotRouted() {
        TBus bus;
        bus.comm.AddSendCmd(7, 3, 0x3000, 1, 0);
        bus.untilWrite();
        bus.port.Receive(ReadReply(7, {1}));
        QCOMPARE(bus.comm.RightCount, 1);
        QVERIFY(bus.comm.CmdList.empty());
        QVERIFY(bus.events.isEmpty());
    }

    // Lookups by address stay right while devices come, go and change their addresses, and
    // the first device of an address is the one found.
    void lookupFollowsTheList() {
        TBus bus;
        for (const char* data : {"02", "03", "04", "03"})
            bus.list.AddDevice(QStringLiteral("D"), QString::fromLatin1(data));
        const auto& devs = bus.list.FDeviceDatas;
        for (int a = 1; a <= 4; ++a) QCOMPARE(bus.list.GetDeviceInd(a)->DevID(), a);
        QCOMPARE(bus.list.GetDeviceInd(3), devs[2].get());
        QCOMPARE(bus.list.GetDeviceInd(9), nullptr);
        QCOMPARE(bus.list.GetDeviceInd(256), nullptr);
        QVERIFY(bus.list.DeleDeviceInd(2)); // the devices behind move up
        QCOMPARE(bus.list.GetDeviceInd(2), nullptr);
        QCOMPARE(bus.list.GetDeviceInd(4), devs[2].get());
        QCOMPARE(bus.list.GetDeviceInd(3), devs[1].get());
        devs[1]->SetDevID(9); // device management changed the address
        QCOMPARE(bus.list.GetDeviceInd(9), devs[1].get());
        QCOMPARE(bus.list.GetDeviceInd(3), devs[3].get());
        QCOMPARE(bus.list.GetDeviceInd(1), devs[0].get());
        bus.list.FDeviceDatas.clear();
        QCOMPARE(bus.list.GetDeviceInd(1), nullptr);
        QCOMPARE(bus.list.GetDeviceInd(3), nullptr);
    }

    // Every request written ends as a right reply, a CRC error or a timeout; every frame
    // received is taken, a CRC error, or dropped.
    void countersAddUp_data() {
        QTest::addColumn<QList<QByteArray>>("frames"); // an empty one: ticks until a write
        QTest::addColumn<QString>("counters");         // written, right, CRC, timeouts, dropped
        const QByteArray reply = ReadReply(1, {5});
        QByteArray bad = reply;
        bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
        const QByteArray exception = WithCrc(QByteArray::fromHex("018302"));
        QTest::newRow("right") << QList<QByteArray>{reply} << "1 1 0 0 0";
        QTest::newRow("CRC error") << QList<QByteArray>{bad} << "1 0 1 0 0";
        QTest::newRow("timeout") << QList<QByteArray>{{}} << "1 0 0 1 0";
        QTest::newRow("reply to another request")
            << QList<QByteArray>{{}, ReadReply(1, {5, 6}), reply} << "2 1 0 1 1";
        QTest::newRow("CRC error with nothing asked")
            << QList<QByteArray>{reply, bad} << "1 1 0 0 1";
        QTest::newRow("exception answers")
            << QList<QByteArray>{exception, {}, reply} << "2 2 0 0 0";
        QTest::newRow("exception of another drive, then a timeout")
            << QList<QByteArray>{WithCrc(QByteArray::fromHex("028302")), {}, reply} << "2 1 0 1 1";
    }
    void countersAddUp() {
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QString, counters);
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x3000, 1, 90);
        bus.untilWrite();
        for (const QByteArray& frame : frames) {
            if (frame.isEmpty())
                bus.untilWrite();
            else
                bus.port.Receive(frame);
        }
        const TCommLayer& c = bus.comm;
        const int inFlight = bus.list.b_SerialBusy;
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(c.SendCount - inFlight)
                     .arg(c.RightCount)
                     .arg(c.CrcErrCount)
                     .arg(c.OutTimeCount)
                     .arg(c.DropCount),
                 counters);
        QCOMPARE(int(c.SendCount), c.RightCount + c.CrcErrCount + c.OutTimeCount + inFlight);
        QCOMPARE(int(c.ReceCount), c.RightCount + c.CrcErrCount + c.DropCount);
        bus.comm.ZeroCounters();
        QCOMPARE(c.CrcErrCount + c.DropCount, 0);
    }

    void longReplyReachesSubscribersButNotTheDevice() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x7000, 100, 90);
        bus.untilWrite();
        QList<uint16_t> regs(100, 0);
        bus.port.Receive(ReadReply(1, regs));
        QCOMPARE(bus.events, (QStringList{"main 1 7000 len 205", "watch 7000"}));
        QVERIFY(bus.dev->MonitBuf.empty());
        QCOMPARE(bus.dev->LastReceive, 0);
    }

    void stoppedSchedulerStillRoutesLateReplies() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x3000, 1, 0);
        bus.comm.AddSendCmd(1, 3, 0x8000, 1, 0);
        bus.untilWrite();
        bus.list.SetTimeEnable(false);
        bus.ticks(50);
        QCOMPARE(bus.port.Written.size(), 1);
        bus.port.Receive(ReadReply(1, {3}));
        QCOMPARE(bus.dev->State, 3);
        QCOMPARE(bus.events.size(), 2);
        bus.list.SetTimeEnable(true);
        QCOMPARE(bus.untilWrite(), 8);
    }

    void closedPortWritesNothingAndKeepsTheLists() {
        TBus bus;
        bus.port.Close();
        bus.comm.AddSendCmd(1, 3, 0x3000, 1, 0);
        bus.ticks(50);
        QVERIFY(bus.port.Written.isEmpty());
        QCOMPARE(bus.comm.CmdList.size(), 1);
        bus.port.Open();
        QVERIFY(bus.untilWrite() > 0);
    }

    void noiseBeforeARequestDoesNotSwallowItsReply() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x7000, 10, 90);
        bus.untilWrite();
        // Line noise that looks like the start of a long read reply.
        bus.port.Receive(QByteArray::fromHex("0103F0112233"));
        bus.untilWrite(); // times out, asks again
        bus.port.Receive(ReadReply(1, QList<uint16_t>(10, 7)));
        QCOMPARE(bus.comm.RightCount, 1);
        QCOMPARE(bus.dev->MonitBuf.size(), size_t(10));
    }

    // Each one-shot request's answer, refusal or timeout reaches the owner that asked and no
    // one else, whichever asked last; cyclic replies reach no owner; an owner gone hears
    // nothing, and its request still goes out.
    void answersReachTheOwnerThatAsked() {
        TBus bus;
        QStringList got;
        const auto owner = [&](const QString& name) {
            TReplyEvents e;
            e.OnReply = [&got, name](TDeviceClass* d, const TReply& reply) {
                const uint16_t reg = reply.Register;
                got << QStringLiteral("%1 reply %2 %3").arg(name).arg(d->DevID()).arg(reg, 0, 16);
            };
            e.OnException = [&got, name](uint32_t, uint8_t code) {
                got << QStringLiteral("%1 refused %2").arg(name).arg(code);
            };
            e.OnTimeout = [&got, name](uint32_t, const TCmdEntry& r) {
                got << QStringLiteral("%1 timeout %2").arg(name).arg(EntryRegister(r), 0, 16);
            };
            return bus.list.NewReplyOwner(std::move(e));
        };
        TReplyOwner list = owner(QStringLiteral("list"));
        TReplyOwner editor = owner(QStringLiteral("editor"));
        bus.comm.AddSendCmd(1, 3, 0x7000, 1, 90);
        const uint32_t a = list.Send(1, 3, 0xF000, 1);
        const uint32_t b = editor.Send(1, 3, 0xF100, 1);
        const uint32_t c = editor.Send(1, 6, 0xF101, 5);
        QVERIFY(a && b && c && a != b && b != c);
        QVERIFY(list.Waiting(a));
        QCOMPARE(list.Send(1, 3, 0xF000, 1), 0u); // the same read waits already
        bus.untilWrite();
        bus.port.Receive(ReadReply(1, {5})); // 0xF000: the list's
        bus.untilWrite();                    // 0xF100, unanswered: the write goes at its timeout
        bus.untilWrite();
        QCOMPARE(bus.comm.SendBuf[1], 6);
        bus.port.Receive(ReadReply(1, {9}));                      // late: nobody's
        bus.port.Receive(WithCrc(QByteArray::fromHex("018604"))); // the write refused
        QVERIFY(!list.Waiting(a));
        bus.untilWrite();
        bus.port.Receive(ReadReply(1, {1})); // cyclic: the drive's, no owner's
        const uint32_t d = list.Send(1, 3, 0xF200, 1);
        list.Reset();
        bus.untilWrite(); // the drive's own follow-up, the state read
        bus.port.Receive(ReadReply(1, {3}));
        bus.untilWrite();
        QCOMPARE(bus.comm.SendRegister(), 0xF200); // still sent
        bus.port.Receive(ReadReply(1, {2}));
        QVERIFY(d != 0);
        QCOMPARE(got,
                 (QStringList{"list reply 1 f000", "editor timeout f100", "editor refused 4"}));
    }

    // Every write is told once, as it ends, whoever sent it: acknowledged, refused with its
    // code, or unanswered after its tries (also when a gateway answers for the drive, with the
    // gateway's code); with the value read before it (taken before the owner heard of the
    // answer), the owner's source and how many times it went out. Reads are not told.
    void everyWriteIsToldAsItEnds() {
        TBus bus;
        QStringList told;
        TSubscription writes = bus.list.WatchWrites([&](const TWriteEnd& w) {
            told << QStringLiteral("%1 %2=%3 result %4 exc %5 from %6 before %7 sends %8")
                        .arg(w.Address)
                        .arg(w.Register, 0, 16)
                        .arg(w.Value)
                        .arg(int(w.Result))
                        .arg(w.Exception)
                        .arg(w.Owner == 0 ? QStringLiteral("none") : bus.list.OwnerSource(w.Owner))
                        .arg(w.Before ? QString::number(*w.Before) : QStringLiteral("-"))
                        .arg(w.Sends);
        });
        TReplyEvents e;
        e.Source = QStringLiteral("editor");
        // The editor stores what it wrote as soon as it hears of the echo.
        e.OnReply = [&bus](TDeviceClass*, const TReply& reply) {
            const uint16_t reg = reply.Register;
            bus.dev->w_Value.Set(reg, 99);
        };
        TReplyOwner editor = bus.list.NewReplyOwner(std::move(e));
        bus.dev->w_Value.Set(0xF101, 3);
        QVERIFY(editor.Send(1, 6, 0xF101, 5));
        QVERIFY(editor.Send(1, 6, 0xF102, 7));
        QVERIFY(editor.Send(1, 3, 0xF103, 1));
        QVERIFY(bus.comm.AddSendCmd(1, 6, 0x2000, 1, 0)); // a drive command, nobody's
        bus.untilWrite();
        bus.port.Receive(Request(1, 6, 0xF101, 5)); // the echo
        bus.untilWrite();
        bus.port.Receive(WithCrc(QByteArray::fromHex("018604")));
        bus.untilWrite();
        bus.port.Receive(ReadReply(1, {4}));
        bus.untilWrite();
        bus.untilWrite(); // the command unanswered: its one try spent
        // Answered on its second try, then once more never answered, and a gateway that
        // could not reach the drive.
        QVERIFY(editor.Send(1, 6, 0xF104, 8, 2));
        QVERIFY(editor.Send(1, 6, 0xF105, 9, 2));
        QVERIFY(editor.Send(1, 6, 0xF106, 1));
        bus.untilWrite();
        bus.untilWrite(); // timed out: the same write again
        bus.port.Receive(Request(1, 6, 0xF104, 8));
        for (int i = 0; i < 3; ++i) bus.untilWrite();
        bus.untilWrite();
        QCOMPARE(bus.comm.SendRegister(), 0xF106);
        bus.port.Receive(WithCrc(QByteArray::fromHex("01860B")));
        QCOMPARE(told, (QStringList{"1 f101=5 result 0 exc 0 from editor before 3 sends 1",
                                    "1 f102=7 result 1 exc 4 from editor before - sends 1",
                                    "1 2000=1 result 2 exc 0 from none before - sends 1",
                                    "1 f104=8 result 0 exc 0 from editor before - sends 2",
                                    "1 f105=9 result 2 exc 0 from editor before - sends 3",
                                    "1 f106=1 result 2 exc 11 from editor before - sends 1"}));
    }

    void lateEchoThroughAGatewayEndsTheWrite_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<int>("sends");
        // The retry already on the wire: its own echo, coming after, is nobody's.
        QTest::newRow("while its retry is on the wire")
            << "retry sent" << QStringList{"owner reply", "late 2"} << 2;
        // The retry waits (polling paused, a stop ahead): it is not sent.
        QTest::newRow("while its retry waits")
            << "retry waits" << QStringList{"owner reply", "late 1"} << 1;
        // Given up: the owner and the watchers heard "unanswered" and now hear better.
        QTest::newRow("after it was given up")
            << "given up" << QStringList{"unanswered 1", "owner timeout", "late 1", "owner late"}
            << 1;
        // Nothing went out since: the reply is to the port's last send, and late all the same.
        QTest::newRow("after it was given up, the line idle since")
            << "given up, idle"
            << QStringList{"unanswered 1", "owner timeout", "late 1", "owner late"} << 1;
    }
    // Through a gateway a reply that comes late names the request it answers: the echo of a
    // write ends the write as acknowledged late, for its owner and every watcher, and the
    // write is not sent again.
    void lateEchoThroughAGatewayEndsTheWrite() {
        QFETCH(QString, when);
        QFETCH(QStringList, told);
        QFETCH(int, sends);
        TCommLayer comm;
        TGatewayPort port;
        TDevList list(comm, port, false);
        port.Open();
        list.AddDevice(QStringLiteral("D"), QStringLiteral("01"));
        const auto ticks = [&list](int n) {
            for (int i = 0; i < n; ++i) list.TimerIntTimer();
        };
        QStringList got;
        TSubscription writes = list.WatchWrites([&got](const TWriteEnd& w) {
            const char* result[] = {"written", "refused", "unanswered", "late"};
            got << QStringLiteral("%1 %2").arg(QLatin1String(result[w.Result])).arg(w.Sends);
        });
        TReplyEvents e;
        e.OnReply = [&got](TDeviceClass*, const TReply& reply) {
            const uint16_t reg = reply.Register;
            if (reg == 0x2000) got << QStringLiteral("owner reply");
        };
        e.OnTimeout = [&got](uint32_t, const TCmdEntry&) {
            got << QStringLiteral("owner timeout");
        };
        e.OnAcknowledgedLate = [&got](uint32_t, const TCmdEntry& request) {
            if (EntryRegister(request) == 0x2000) got << QStringLiteral("owner late");
        };
        TReplyOwner owner = list.NewReplyOwner(std::move(e));
        const QByteArray run = Request(1, 6, 0x2000, 1);
        QVERIFY(owner.Send(1, 6, 0x2000, 1, when.startsWith(QLatin1String("given up")) ? 0 : 2));
        ticks(10);
        QCOMPARE(port.Written, QList<QByteArray>{run});
        if (when == QLatin1String("retry waits"))
            list.outTimePro(); // timed out while the scheduler is held
        else
            ticks(10);
        // A late refusal, or the echo of another request, is nothing the write's end takes.
        QVERIFY(!port.Late(1, WithCrc(QByteArray::fromHex("018604"))));
        QVERIFY(!port.Late(1, Request(1, 6, 0x2000, 5)));
        if (when == QLatin1String("given up, idle"))
            port.Receive(run);
        else
            QVERIFY(port.Late(1, run));
        // The retry's own echo, if it went, and every tick after: nothing more of the write.
        if (when == QLatin1String("retry sent")) port.Receive(run);
        ticks(100);
        QCOMPARE(port.Written.count(run), sends);
        QCOMPARE(got, told);
        QVERIFY(comm.CmdList.empty());
        // Told once: the same echo again is taken and tells nobody.
        QVERIFY(port.Late(1, run));
        QCOMPARE(got, told);
    }

    // A frame that does not answer the request in flight is logged and dropped: nothing is
    // stored, the lists stay, and the request waits for its own reply or its timeout.
    void frameThatIsNoReplyIsDropped_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("frame");
        const QByteArray read = Request(1, 3, 0x7000, 10);
        const QByteArray command = Request(1, 6, 0x2000, 1);
        // The state read that timed out, answered late: one register for a read of ten.
        QTest::newRow("byte count of another read") << read << ReadReply(1, {3});
        QTest::newRow("another address") << read << ReadReply(2, QList<uint16_t>(10, 3));
        QTest::newRow("echo for a read") << read << command;
        QTest::newRow("other value echoed") << command << Request(1, 6, 0x2000, 6);
        QTest::newRow("other register echoed") << command << Request(1, 6, 0x1000, 1);
        QTest::newRow("read reply for a write") << command << ReadReply(1, {1});
        QTest::newRow("nothing asked") << QByteArray() << ReadReply(1, QList<uint16_t>(10, 3));
    }
    void frameThatIsNoReplyIsDropped() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, frame);
        TBus bus;
        bus.list.AddDevice(QStringLiteral("E"), QStringLiteral("02"));
        bus.comm.AddSendCmd(1, 3, 0x7000, 10, 90);
        if (request == Request(1, 6, 0x2000, 1)) bus.comm.AddSendCmd(1, 6, 0x2000, 1, 2);
        if (!request.isEmpty()) {
            bus.untilWrite();
            QCOMPARE(bus.lastWritten(), request);
        }
        const auto cmdList = bus.comm.CmdList.size();
        bus.port.Receive(frame);
        QVERIFY(bus.events.isEmpty());
        QVERIFY(bus.dev->MonitBuf.empty());
        QCOMPARE(bus.dev->State, StateNotRead);
        QCOMPARE(bus.comm.CmdList.size(), cmdList);
        QCOMPARE(bus.counters(),
                 QStringLiteral("send %1 rece 1 right 0 timeout 0").arg(request.isEmpty() ? 0 : 1));
        const QString head = BytesToHexText(reinterpret_cast<const uint8_t*>(frame.constData()), 3);
        QCOMPARE(bus.messages(), QStringList{"ReceiveErr:unexpected reply " + head});
        QCOMPARE(bus.comm.MessList[0].bType, ShowReceiveErr);
        if (request.isEmpty()) return;

        // Its own reply still comes in time.
        const QByteArray reply = request[1] == 3 ? ReadReply(1, QList<uint16_t>(10, 7)) : request;
        bus.port.Receive(reply);
        QCOMPARE(bus.comm.RightCount, 1);
        QCOMPARE(bus.events.size(), 2);
        if (request[1] == 3)
            QCOMPARE(bus.dev->MonitBuf.size(), size_t(10));
        else
            QCOMPARE(bus.comm.CmdList.size(), cmdList - 1); // the command was answered
    }

    // The reply that never comes: a late frame in between changes nothing of the timeout
    // and of the retry a lost reply gets.
    void droppedFrameLeavesTheTimeoutAndRetry() {
        TBus bus;
        bus.comm.AddSendCmd(1, 6, 0x2000, 1, 1);
        bus.untilWrite();
        bus.port.Receive(ReadReply(1, {3}));
        QCOMPARE(bus.untilWrite(), 8); // timed out, written again
        QCOMPARE(bus.counters(), QStringLiteral("send 2 rece 1 right 0 timeout 1"));
        QCOMPARE(bus.port.Written[1], Request(1, 6, 0x2000, 1));
        QCOMPARE(bus.comm.CmdList.front()[6], 0);
    }

    // A late reply and the awaited one in one chunk: the first is dropped, the second taken.
    void lateAndAwaitedReplyInOneChunk() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x7000, 2, 90);
        bus.untilWrite();
        bus.port.Receive(ReadReply(1, {3}) + ReadReply(1, {1500, 7}));
        QCOMPARE(bus.comm.RightCount, 1);
        QCOMPARE(bus.dev->MonitBuf, (std::vector<uint16_t>{1500, 7}));
        QCOMPARE(bus.comm.MessList.size(), size_t(1));
    }

    // The send interval field takes up to 65535 ms; every value must still send.
    void longestSendIntervalStillSends() {
        TBus bus;
        bus.list.SendMs = 65535;
        bus.comm.AddSendCmd(1, 3, 0x7000, 1, 90);
        QCOMPARE(bus.untilWrite(7000), 6554);
    }

    void randomBytesNeverBreakTheReceivePath() {
        TBus bus;
        bus.comm.AddSendCmd(1, 3, 0x7000, 10, 90);
        QRandomGenerator rng(7);
        for (int round = 0; round < 300; ++round) {
            bus.untilWrite();
            QByteArray junk(static_cast<int>(rng.bounded(1, 400)), Qt::Uninitialized);
            for (char& c : junk) c = static_cast<char>(rng.bounded(256));
            deliverSplit(bus.port, junk, &rng);
        }
        const uint16_t right = bus.comm.RightCount;
        bus.untilWrite();
        bus.port.Receive(ReadReply(1, QList<uint16_t>(10, 7)));
        QCOMPARE(bus.comm.RightCount, right + 1);
        QVERIFY(bus.comm.MessList.size() <= size_t(TMessLog::MaxMess));
    }
};

QTEST_GUILESS_MAIN(TestScheduler)
#include "test_scheduler.moc"
