// The slave core as a master sees it on the line: frames in, frames out.

#include "SimTestKit.h"
#include "SimulatedBusPort.h"
#include "SlaveBus.h"

#include <QtTest>

namespace {

// Sends one request and returns every reply byte due at once.
QByteArray Exchange(TSlaveBus& bus, const QByteArray& request) {
    // No time is advanced between the two calls, so a reply that is delayed or split off for later
    // is missing from the result. An empty result means that nothing was due at this moment.
    bus.Receive(request);
    QByteArray reply;
    for (const QByteArray& chunk : bus.TakeDue()) reply += chunk;
    return reply;
}

} // namespace

// Each slot builds its own bus, so drive state, clock and half-received bytes never pass from one
// test to the next. Most slots feed frames through Exchange; those about timing call Receive,
// Advance and TakeDue themselves.
class TestSlaveFrames : public QObject {
    Q_OBJECT

private:
    // Address 1 is a hex-address drive and address 3 a decimal one; the tests rely on these two
    // numbers. The helper has to return void because QVERIFY leaves it with a plain return when a
    // check fails.
    static void AddDrives(TSlaveBus& bus) {
        QVERIFY(bus.AddDrive(1, QStringLiteral("KM410"), HexParams()));
        QVERIFY(bus.AddDrive(3, QStringLiteral("QX530R"), DecimalParams()));
    }

private Q_SLOTS:
    void readsTheMonitorBlock() {
        TSlaveBus bus;
        AddDrives(bus);
        const QByteArray reply = Exchange(bus, Request(1, 3, 0x7000, 32));
        // A function 3 reply has five bytes around its data: address, function, byte count and two
        // of CRC. Here 32 registers give 64 data bytes.
        QCOMPARE(reply.size(), 5 + 64);
        QVERIFY(CrcOk(reply));
        QCOMPARE(uint8_t(reply[0]), uint8_t(1));
        QCOMPARE(uint8_t(reply[1]), uint8_t(3));
        QCOMPARE(uint8_t(reply[2]), uint8_t(64));
        const auto words = ReplyWords(reply);
        QCOMPARE(words[0], uint16_t(0));             // standing still
        QCOMPARE(words[1], uint16_t(1000));          // set frequency 10.00 Hz
        // The voltage is checked as a range, 500.0 to 560.0 V in 0.1 V steps, because it is not a
        // fixed number.
        QVERIFY(words[2] > 5000 && words[2] < 5600); // bus voltage around 537 V
        // Decimal family: the same words from register 0, fault and state at 27 and 28.
        const auto dec = ReplyWords(Exchange(bus, Request(3, 3, 0, 32)));
        QCOMPARE(int(dec.size()), 32);
        QCOMPARE(dec[1], uint16_t(100)); // 10.0 Hz in the QX530R's 0.1 Hz steps
        QCOMPARE(dec[27], uint16_t(0));
        QCOMPARE(dec[28], uint16_t(1)); // stopped
    }

    void writeIsEchoedAndStored() {
        TSlaveBus bus;
        AddDrives(bus);
        const QByteArray write = Request(1, 6, 0xF011, 300);
        // The whole frame is compared, CRC included. The echo alone would not prove that the value
        // was kept, so the register is read back as well; it starts at 200, so 300 can only come
        // from this write.
        QCOMPARE(Exchange(bus, write), write);
        QCOMPARE(ReplyWords(Exchange(bus, Request(1, 3, 0xF011, 1))), std::vector<uint16_t>{300});
    }

    void exceptions_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("code"); // 0: the write is echoed

        QByteArray multiple;
        // Built by hand because a function 16 frame carries a byte count and data after the
        // register count: drive 1, start 0xF011, one register, two bytes, value 100.
        for (int b : {1, 16, 0xF0, 0x11, 0, 1, 2, 0, 100}) multiple.append(static_cast<char>(b));
        QTest::newRow("function 4") << Request(1, 4, 0x7000, 1) << 1;
        QTest::newRow("function 16") << WithCrc(multiple) << 1;
        QTest::newRow("read 0 registers") << Request(1, 3, 0x7000, 0) << 3;
        // The count is checked before the addresses: this range also runs over registers the drive
        // lacks, which alone would give 2, yet 3 is expected. Modbus allows at most 125 registers
        // in one read.
        QTest::newRow("read 126 registers") << Request(1, 3, 0xF002, 126) << 3;
        QTest::newRow("read past the monitor block") << Request(1, 3, 0x7000, 33) << 2;
        QTest::newRow("read a register it lacks") << Request(1, 3, 0x0005, 1) << 2;
        // 0xF00C exists but 0xF00D does not. One absent register refuses the whole read, with no
        // partial reply.
        QTest::newRow("read across a gap") << Request(1, 3, 0xF00C, 2) << 2;
        QTest::newRow("read past 0xFFFF") << Request(1, 3, 0xFFFF, 2) << 2;
        QTest::newRow("hex drive has no register 28") << Request(1, 3, 28, 1) << 2;
        QTest::newRow("decimal drive has no 0x3000") << Request(3, 3, 0x3000, 1) << 2;
        QTest::newRow("write a register it lacks") << Request(1, 6, 0xF005, 1) << 2;
        // The maximum 6500.0 is raw 65000, so this is one step too high. The comparison has to be
        // unsigned here, as 65001 taken as a signed 16-bit number would be negative and pass under
        // the maximum.
        QTest::newRow("write above the maximum") << Request(1, 6, 0xF011, 65001) << 3;
        QTest::newRow("write below a signed minimum")
            << Request(1, 6, 0xF40E, 0xFC17) << 3;                                       // -100.1
        // 0xFC18 is 64536, which as a signed 16-bit number is -1000, or -100.0 in 0.1 steps. The
        // limit itself is still accepted.
        QTest::newRow("write the signed minimum") << Request(1, 6, 0xF40E, 0xFC18) << 0; // -100.0
        // Code 4 answers a write to a register that exists but cannot be written, where an absent
        // one gives 2.
        QTest::newRow("write a monitor word") << Request(1, 6, 0x7000, 1) << 4;
        QTest::newRow("write the run state") << Request(1, 6, 0x3000, 1) << 4;
        // The value 1 lies within the limits of both this parameter and the next, so the refusal
        // comes from their attributes, 2 and 3 in HexParams.
        QTest::newRow("write a monitor parameter") << Request(1, 6, 0xF707, 1) << 4;
        QTest::newRow("write a factory parameter") << Request(1, 6, 0xF708, 1) << 4;
        QTest::newRow("write the fault log") << Request(1, 6, 0xF910, 1) << 4;
        QTest::newRow("unknown command") << Request(1, 6, 0x2000, 9) << 3;
        QTest::newRow("decimal drive has no jog") << Request(3, 6, 0x2000, 3) << 3;
        QTest::newRow("share above 100 %") << Request(1, 6, 0x1000, 10001) << 3;
        QTest::newRow("share of 100 %") << Request(1, 6, 0x1000, 10000) << 0;
        // The limit is the drive's own maximum frequency: 5000 in 0xF00C here, and 500 in
        // parameter 103 for the decimal drive in the next row.
        QTest::newRow("frequency above the maximum") << Request(1, 6, 10, 5001) << 3;
        QTest::newRow("decimal frequency above the maximum") << Request(3, 6, 0x2001, 501) << 3;
        QTest::newRow("capture status") << Request(1, 6, 0x1105, 1) << 4;
        QTest::newRow("capture channel code") << Request(1, 6, 0x1101, 0x1501) << 3;
    }

    void exceptions() {
        QFETCH(QByteArray, request);
        QFETCH(int, code);
        TSlaveBus bus;
        AddDrives(bus);
        const QByteArray reply = Exchange(bus, request);
        // The expected exception is built from the request's own first two bytes, so a reply from
        // the wrong drive or for another function fails too.
        const auto address = static_cast<uint8_t>(request[0]);
        const auto function = static_cast<uint8_t>(request[1]);
        if (code == 0)
            QCOMPARE(reply, request);
        else
            QCOMPARE(reply, ExceptionFrame(address, function, static_cast<uint8_t>(code)));
    }

    void silenceForBadCrcAndAbsentDrives() {
        TSlaveBus bus;
        AddDrives(bus);
        QByteArray broken = Request(1, 3, 0x7000, 4);
        // Byte 7 is the last CRC byte. Flipping one bit there leaves address, function and
        // registers valid, so the checksum is the sole reason for the silence.
        broken[7] = static_cast<char>(broken[7] ^ 0x01);
        QVERIFY(Exchange(bus, broken).isEmpty());
        QVERIFY(Exchange(bus, Request(9, 3, 0x7000, 4)).isEmpty());
        QVERIFY(Exchange(bus, Request(0, 6, 0x2000, 6)).isEmpty()); // broadcast: no reply
        // The line is in step again for the next good frame.
        QCOMPARE(Exchange(bus, Request(1, 3, 0x7000, 4)).size(), 5 + 8);
    }

    void resynchronisesOnTheByteStream() {
        TSlaveBus bus;
        AddDrives(bus);
        QList<QByteArray> seen;
        bus.OnRequest = [&seen](const QByteArray& f) { seen << f; };
        const QByteArray good = Request(1, 3, 0xF002, 3);

        // The length 5 is needed because the text starts with a zero byte. The junk ends in 01 03,
        // which looks like the start of a frame for drive 1 and overlaps the real one; dropping
        // eight bytes at once there would lose the good request.
        QCOMPARE(Exchange(bus, QByteArray("\x00\xFF\x13\x01\x03", 5) + good).size(), 5 + 6);

        // A frame arriving in pieces is answered once it is complete, not before.
        QVERIFY(Exchange(bus, good.left(3)).isEmpty());
        QVERIFY(Exchange(bus, good.mid(3, 2)).isEmpty());
        QCOMPARE(Exchange(bus, good.mid(5)).size(), 5 + 6);

        // Two frames in one chunk: two replies, in order.
        bus.Receive(good + Request(3, 3, 101, 2));
        const QList<QByteArray> replies = bus.TakeDue();
        QCOMPARE(replies.size(), 2);
        QCOMPARE(uint8_t(replies[0][0]), uint8_t(1));
        QCOMPARE(uint8_t(replies[1][0]), uint8_t(3));
        // One request after the junk, one in pieces and two in one chunk make four: neither the
        // junk nor an incomplete frame was reported.
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen.last(), Request(3, 3, 101, 2));
    }

    void unfinishedFrameIsDroppedAfterSilence() {
        TSlaveBus bus;
        AddDrives(bus);
        const QByteArray good = Request(1, 3, 0x7000, 2);
        bus.Receive(good.left(4));
        bus.Advance(100);
        // These four bytes would complete the frame if the first half were still held after the
        // 100 ms. The next line sends a good frame with no pause after them, so the leftover tail
        // must not swallow it.
        QVERIFY(Exchange(bus, good.mid(4)).isEmpty());
        QCOMPARE(Exchange(bus, good).size(), 5 + 4);
    }

    void garbageNeverCrashes() {
        TSlaveBus bus;
        AddDrives(bus);
        // A fixed seed gives the same bytes on every run, since the standard defines the output of
        // mt19937.
        std::mt19937 rng(42);
        QByteArray noise;
        for (int i = 0; i < 20000; ++i) noise.append(static_cast<char>(rng() & 0xFF));
        for (int at = 0; at < noise.size(); at += 97) bus.Receive(noise.mid(at, 97));
        // Noise can happen to form a valid request. Any replies to it are taken out here, and the
        // silence after it ends a partial frame, so that the last check counts just its own seven
        // bytes.
        bus.TakeDue();
        bus.Advance(50);
        QCOMPARE(Exchange(bus, Request(1, 3, 0x7000, 1)).size(), 5 + 2);
    }

    void lineFaultOptions() {
        TBusOptions drop;
        // A share of 1.0 hits every reply, so the outcome does not depend on the random numbers.
        // The request is still reported through OnRequest; only the answer is lost.
        drop.DropShare = 1.0;
        TSlaveBus dropping(drop);
        AddDrives(dropping);
        int seen = 0;
        dropping.OnRequest = [&seen](const QByteArray&) { ++seen; };
        QVERIFY(Exchange(dropping, Request(1, 3, 0x7000, 1)).isEmpty());
        QCOMPARE(seen, 1);

        TBusOptions bad;
        bad.BadCrcShare = 1.0;
        TSlaveBus spoiling(bad);
        AddDrives(spoiling);
        const QByteArray spoilt = Exchange(spoiling, Request(1, 3, 0x7000, 1));
        QCOMPARE(spoilt.size(), 7);
        QVERIFY(!CrcOk(spoilt));

        TBusOptions slow;
        slow.ReplyDelayMs = 30;
        TSlaveBus delayed(slow);
        AddDrives(delayed);
        delayed.Receive(Request(1, 3, 0x7000, 1));
        QCOMPARE(delayed.UsUntilNextDue(), int64_t{30000});
        // 29 ms and then 1 ms test both sides of the due time. Once the reply is taken, -1 says
        // that nothing is pending.
        delayed.Advance(29);
        QVERIFY(delayed.TakeDue().isEmpty());
        delayed.Advance(1);
        QCOMPARE(delayed.TakeDue().size(), 1);
        QCOMPARE(delayed.UsUntilNextDue(), int64_t{-1});

        // 69 reply bytes plus 3.5 characters of 10 bits at 9600 baud: 75.52 ms.
        TBusOptions wire;
        wire.WireTiming = true;
        wire.Baud = 9600;
        TSlaveBus timed(wire);
        AddDrives(timed);
        // 8 request bytes, 3.5 characters of silence, 69 reply bytes: 80.5 characters.
        timed.Receive(Request(1, 3, 0x7000, 32));
        // 80.5 characters of 10 bits are 805 bits, 83854.17 us at 9600 baud, rounded to whole
        // microseconds. The 35 bits of silence round from 3645.8 to 3646 in the same way.
        QCOMPARE(timed.UsUntilNextDue(), int64_t{83854});
        timed.AdvanceUs(83854);
        QCOMPARE(timed.TakeDue().size(), 1);
        // A request sent at once waits for the 3.5 characters after the reply (3646 us).
        timed.Receive(Request(1, 3, 0x7000, 32));
        QCOMPARE(timed.UsUntilNextDue(), int64_t{3646 + 83854});
        timed.Receive(Request(1, 3, 0x7000, 32));
        timed.AdvanceUs(3646 + 83854);
        QCOMPARE(timed.TakeDue().size(), 1);
        QCOMPARE(timed.UsUntilNextDue(), int64_t{3646 + 83854}); // the queued one waits its turn
    }

    void splitRepliesArriveInPiecesAndInOrder() {
        TBusOptions split;
        split.SplitReplies = true;
        split.Seed = 7;
        TSlaveBus bus(split);
        AddDrives(bus);
        TSlaveBus plain;
        AddDrives(plain);
        const QByteArray request = Request(1, 3, 0x7000, 11);
        // The unsplit reply serves as the reference. It reads parameters, which are equal on both
        // buses; the monitor reply that follows is checked by length and CRC alone.
        const QByteArray whole = Exchange(plain, Request(1, 3, 0xF002, 3));

        bus.Receive(Request(1, 3, 0xF002, 3));
        bus.Receive(request);
        QByteArray joined;
        int chunks = 0;
        for (int ms = 0; ms < 50; ++ms) {
            for (const QByteArray& c : bus.TakeDue()) {
                joined += c;
                ++chunks;
            }
            bus.Advance(1);
        }
        // Two replies in at least two pieces each. Joined in the order of arrival they must give
        // the first reply whole before the second begins.
        QVERIFY(chunks >= 4);
        QCOMPARE(joined.left(whole.size()), whole);
        QCOMPARE(joined.mid(whole.size()).size(), 5 + 22);
        QVERIFY(CrcOk(joined.mid(whole.size())));
    }

    void aSeedRepeatsTheRun() {
        auto run = [](uint32_t seed) {
            TBusOptions o;
            o.Seed = seed;
            TSlaveBus bus(o);
            bus.AddDrive(1, QStringLiteral("KM410"), HexParams());
            // The drive is set running first, and its monitor block is then read every 100 ms over
            // two simulated seconds. Equal seeds must give identical bytes, and different seeds
            // must show up in the values.
            Exchange(bus, Request(1, 6, 0x2000, 1));
            QByteArray all;
            for (int i = 0; i < 20; ++i) {
                bus.Advance(100);
                all += Exchange(bus, Request(1, 3, 0x7000, 32));
            }
            return all;
        };
        QCOMPARE(run(5), run(5));
        QVERIFY(run(5) != run(6));
    }

    void simulatedPortDeliversOnlyWhenPumped() {
        TSimulatedBusPort port;
        port.Bus.AddDrive(1, QStringLiteral("KM410"), HexParams());
        QByteArray received;
        port.OnReceiveData = [&received](const uint8_t* d, int n) {
            received.append(reinterpret_cast<const char*>(d), n);
        };
        const QByteArray request = Request(1, 3, 0x7000, 2);
        QVERIFY(!port.Write(reinterpret_cast<const uint8_t*>(request.constData()), 8));
        QVERIFY(port.Open());
        QVERIFY(port.Write(reinterpret_cast<const uint8_t*>(request.constData()), 8));
        // Write only hands the request over. The receive callback runs from Pump, so a caller is
        // not called back in the middle of its own Write.
        QVERIFY(received.isEmpty());
        QCOMPARE(port.Pump(), 1);
        QCOMPARE(received.size(), 5 + 4);
        QVERIFY(CrcOk(received));

        port.OpenFails = true;
        port.Close();
        QVERIFY(!port.Open());
        QVERIFY(!port.LastError().isEmpty());
    }

    void simulatedPortWithSplitRepliesNeedsTime() {
        TBusOptions o;
        o.SplitReplies = true;
        TSimulatedBusPort port(o);
        port.Bus.AddDrive(1, QStringLiteral("KM410"), HexParams());
        QVERIFY(port.Open());
        QByteArray received;
        port.OnReceiveData = [&received](const uint8_t* d, int n) {
            received.append(reinterpret_cast<const char*>(d), n);
        };
        const QByteArray request = Request(1, 3, 0x7000, 32);
        port.Write(reinterpret_cast<const uint8_t*>(request.constData()), 8);
        port.Pump();
        QVERIFY(received.size() < 69);
        // Advancing the port's clock delivers the remaining pieces by itself, without another
        // Pump, up to the full 5 + 64 bytes.
        port.Advance(20);
        QCOMPARE(received.size(), 69);
        QVERIFY(CrcOk(received));
        QVERIFY(port.DeliveredChunks >= 2);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSlaveFrames)
#include "test_slave_frames.moc"
