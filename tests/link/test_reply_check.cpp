/*
 * Checks how a Modbus RTU reply is judged against its request, how long a reply the request lets
 * one expect, and how a stream of bytes is cut into frames. Table rows pair a request with a frame
 * or stream and the verdict wanted. For the stream tests the bytes go into the receiver with
 * Append, Next yields a frame with its verdict once one can be cut, and Consume takes that frame
 * off before Next is asked again. Leftover judges what remains when time runs out.
 */
#include "link/ReplyCheck.h"
#include "link/RtuReceiver.h"

#include "ModbusFrames.h"

#include <QTest>

// Lets the enum be a table column and be fetched with QFETCH. The macro has to stand at global
// scope, ahead of its first use.
Q_DECLARE_METATYPE(TReplyCheck)

namespace {
// The pointer reaches into b's own data and is good only while b lives unchanged. A temporary
// passed within a call lasts until that full expression ends, which is enough for the uses below.
const uint8_t* bytes(const QByteArray& b) {
    return reinterpret_cast<const uint8_t*>(b.constData());
}

// Works on its own copy and leaves the CRC bytes as they were, so the damaged frame no longer
// matches its CRC.
QByteArray flipped(QByteArray f, int at) {
    f[at] = static_cast<char>(f[at] ^ 0x01);
    return f;
}
} // namespace

class TestReplyCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkAgainstRequest_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<TReplyCheck>("expected");
        const QByteArray read2 = Request(1, 3, 0x7000, 2);
        const QByteArray write = Request(1, 6, 0x2000, 5);
        QTest::newRow("read answered") << read2 << ReadReply(1, {10, 20}) << TReplyCheck::Fits;
        QTest::newRow("write echoed") << write << Request(1, 6, 0x2000, 5) << TReplyCheck::Fits;
        QTest::newRow("refused") << write << ExceptionFrame(1, 6, 4) << TReplyCheck::Exception;
        QTest::newRow("another drive")
            << read2 << ReadReply(2, {10, 20}) << TReplyCheck::WrongSlave;
        // The address is compared before the exception is looked at: drive 2's refusal is no
        // answer to a request sent to drive 1.
        QTest::newRow("another drive refuses")
            << read2 << ExceptionFrame(2, 3, 2) << TReplyCheck::WrongSlave;
        QTest::newRow("read answered as a write")
            << read2 << Request(1, 6, 0x7000, 2) << TReplyCheck::WrongFunction;
        // A refusal counts as Exception only if it names the function asked for; here function 6
        // is refused while function 3 was requested.
        QTest::newRow("refusal of another function")
            << read2 << ExceptionFrame(1, 6, 2) << TReplyCheck::WrongFunction;
        // Two registers call for four data bytes, and this reply carries two.
        QTest::newRow("fewer registers") << read2 << ReadReply(1, {10}) << TReplyCheck::WrongCount;
        QTest::newRow("more registers")
            << read2 << ReadReply(1, {10, 20, 30}) << TReplyCheck::WrongCount;
        QTest::newRow("echo of another value")
            << write << Request(1, 6, 0x2000, 6) << TReplyCheck::WrongEcho;
        QTest::newRow("echo of another register")
            << write << Request(1, 6, 0x2001, 5) << TReplyCheck::WrongEcho;
        // Byte 4 is the low byte of the first register, so its value 10 turns into 11.
        QTest::newRow("value bit flipped")
            << read2 << flipped(ReadReply(1, {10, 20}), 4) << TReplyCheck::BadCrc;
        // The CRC is checked before the address it covers: a flipped address is a bad frame,
        // not another drive's answer.
        QTest::newRow("address bit flipped")
            << read2 << flipped(ReadReply(1, {10, 20}), 0) << TReplyCheck::BadCrc;
        // Even the smallest reply, an exception, takes five bytes: address, function, exception
        // code and two CRC bytes.
        QTest::newRow("four bytes")
            << read2 << ReadReply(1, {10, 20}).left(4) << TReplyCheck::Short;
        QTest::newRow("nobody asked")
            << QByteArray() << ReadReply(1, {10, 20}) << TReplyCheck::NoRequest;
    }
    void checkAgainstRequest() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, frame);
        QFETCH(TReplyCheck, expected);
        // The empty request of the "nobody asked" row is passed on as a null pointer with length
        // 0.
        const uint8_t* req = request.isEmpty() ? nullptr : bytes(request);
        QCOMPARE(CheckReply(req, static_cast<int>(request.size()), bytes(frame),
                            static_cast<int>(frame.size())),
                 expected);
    }

    void expectedLengthComesFromTheRequest() {
        // Three bytes ahead of the data, two for each of the 12 registers and two of CRC: 3 + 24 +
        // 2 = 29.
        QCOMPARE(ExpectedReplyLength(bytes(Request(1, 3, 0, 12)), 8), 29);
        // A single-register write is answered by its echo, so the reply is as long as the request.
        QCOMPARE(ExpectedReplyLength(bytes(Request(1, 6, 0, 12)), 8), 8);
        QCOMPARE(ExpectedReplyLength(bytes(Request(1, 3, 0, 0)), 8), 0);
        QCOMPARE(ExpectedReplyLength(bytes(Request(1, 3, 0, 125)), 8), 0); // more than a frame
        // 0 means that no length can be told from the request, as for this function or for no
        // request at all.
        QCOMPARE(ExpectedReplyLength(bytes(Request(1, 0x10, 0, 1)), 8), 0);
        QCOMPARE(ExpectedReplyLength(nullptr, 0), 0);
    }

    // How the receiver cuts what arrives into frames, fed byte by byte and whole.
    void receiverCutsFrames_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("timedOut");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("frames"); // "length:check" of each frame cut, in order
        const QByteArray read2 = Request(1, 3, 0x7000, 2);
        const QByteArray reply = ReadReply(1, {10, 20});
        // Six registers make 3 + 12 + 2 = 17 bytes, the reply that read6 below asks for.
        const QByteArray late = ReadReply(1, {1, 2, 3, 4, 5, 6});
        QByteArray badCount = reply;
        badCount[2] = 0x40; // says 64 bytes follow: the old framing waited for them
        QByteArray hugeCount = reply;
        hugeCount[2] = char(0xFF); // more than a frame holds
        const QByteArray read6 = Request(1, 3, 0x7100, 6);
        const QByteArray none;
        QTest::newRow("the reply") << read2 << none << reply << QStringLiteral("9:fits");
        // The late reply is cut at its own 17 bytes but judged against the awaited request, hence
        // "count". Cut at the awaited 9 bytes, it would spoil the good reply behind it.
        QTest::newRow("late reply of the read that timed out, then the reply")
            << read2 << read6 << late + reply << QStringLiteral("17:count 9:fits");
        // Without a request that timed out, the bytes are the awaited reply's, however its
        // count byte reads.
        QTest::newRow("count byte garbled") << read2 << none << badCount << QStringLiteral("9:crc");
        // The count byte says 64, while the read that timed out would bring 6 and the awaited one
        // 4. As it fits neither, the frame is cut at the awaited nine bytes.
        QTest::newRow("count byte garbled after another read timed out")
            << read2 << Request(1, 3, 0x7100, 3) << badCount << QStringLiteral("9:crc");
        QTest::newRow("count byte beyond a frame")
            << read2 << read6 << hugeCount << QStringLiteral("9:crc");
        QTest::newRow("refusal") << read2 << none << ExceptionFrame(1, 3, 2)
                                 << QStringLiteral("5:exception");
        // Six of nine bytes make no frame yet, so the expected list is empty.
        QTest::newRow("reply half in") << read2 << none << reply.left(6) << QString();
        QTest::newRow("nothing in flight")
            << QByteArray() << none << reply << QStringLiteral("9:unasked");
    }
    void receiverCutsFrames() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, timedOut);
        // This variable hides the helper function bytes() for the rest of the test, which is why
        // the casts are written out below.
        QFETCH(QByteArray, bytes);
        QFETCH(QString, frames);
        const auto name = [](TReplyCheck c) {
            switch (c) {
            case TReplyCheck::Fits:
                return QStringLiteral("fits");
            case TReplyCheck::Exception:
                return QStringLiteral("exception");
            case TReplyCheck::WrongCount:
                return QStringLiteral("count");
            case TReplyCheck::BadCrc:
                return QStringLiteral("crc");
            case TReplyCheck::NoRequest:
                return QStringLiteral("unasked");
            // A verdict that no row expects becomes "other" and so fails the comparison.
            default:
                return QStringLiteral("other");
            }
        };
        // Both passes start with a fresh buffer and receiver, so the second finds nothing left by
        // the first.
        for (const bool byteByByte : {false, true}) {
            TReceBuf buf{};
            TRtuReceiver receiver(buf);
            const uint8_t* req =
                request.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(request.data());
            const uint8_t* late =
                timedOut.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(timedOut.data());
            QStringList cut;
            const auto drain = [&] {
                // One Append can complete several frames, as with the late reply followed by the
                // good one, so Next is asked until it has no more.
                while (const auto f = receiver.Next(req, static_cast<int>(request.size()), late,
                                                    static_cast<int>(timedOut.size()))) {
                    cut << QStringLiteral("%1:%2").arg(f->Length).arg(name(f->Check));
                    receiver.Consume(f->Length);
                }
            };
            if (byteByByte) {
                for (char c : bytes) {
                    const uint8_t b = static_cast<uint8_t>(c);
                    receiver.Append(&b, 1);
                    // Asking after every single byte shows whether a frame is cut too early, since
                    // its length would then differ from the row.
                    drain();
                }
            } else {
                receiver.Append(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                static_cast<int>(bytes.size()));
                drain();
            }
            QCOMPARE(cut.join(QLatin1Char(' ')), frames);
        }
    }

    void leftoverAtTimeout() {
        const QByteArray read2 = Request(1, 3, 0x7000, 2);
        const uint8_t* req = reinterpret_cast<const uint8_t*>(read2.constData());
        TReceBuf buf{};
        TRtuReceiver receiver(buf);
        // With nothing received there is nothing to judge, and the result is empty.
        QVERIFY(!receiver.Leftover(req, 8));
        const QByteArray part = ReadReply(1, {10, 20}).left(5);
        receiver.Append(reinterpret_cast<const uint8_t*>(part.constData()), 5);
        // Five bytes could hold a whole refusal, but these begin a normal read reply of nine, so
        // they are reported as Short.
        QCOMPARE(receiver.Leftover(req, 8), TReplyCheck::Short);
    }
};

// These tests need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestReplyCheck)
#include "test_reply_check.moc"
