/*
 * Checks the small functions between text, bytes and serial frames: the CRC and its place in send
 * and receive buffers, hex text in both directions, and the parsing of typed commands and numbers.
 * Targets are filled with marker bytes beforehand where it matters, which shows what a call leaves
 * alone when it fails or runs out of room.
 */
#include "common/HexText.h"
#include "link/Frame.h"

#include <QTest>

class TestFrameCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void crcMatchesStandardCheckValue() {
        const QByteArray check("123456789");
        // The published check value of CRC-16/MODBUS over these nine digits.
        QCOMPARE(Crc16Modbus(reinterpret_cast<const uint8_t*>(check.data()), 9), 0x4B37);
    }

    void calcSendCrcAppendsLowByteFirst() {
        TSendBuf buf{0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
        buf[8] = 42;
        // The 6 is the length without the CRC. The CRC goes to positions 6 and 7, position 9 gets
        // the full length 8, and position 8 between them belongs to the request code.
        CalcSendCrc(buf, 6);
        QCOMPARE(buf[6], 0x84);
        QCOMPARE(buf[7], 0x0A);
        QCOMPARE(buf[8], 42); // the request code is not touched
        QCOMPARE(buf[9], 8);
    }

    void checkReceCrcCatchesOneFlippedBit() {
        TReceBuf rece{};
        const uint8_t reply[] = {0x01, 0x03, 0x02, 0x12, 0x34};
        std::copy(std::begin(reply), std::end(reply), rece.begin());
        const uint16_t crc = Crc16Modbus(rece.data(), 5);
        rece[5] = crc & 0xFF;
        rece[6] = crc >> 8;
        QVERIFY(CheckReceCrc(rece, 7));
        // Turns 0x12 into 0x02 and leaves the stored CRC as it was, so the two no longer agree.
        rece[3] ^= 0x10;
        QVERIFY(!CheckReceCrc(rece, 7));
        QVERIFY(!CheckReceCrc(rece, 2)); // too short to hold a CRC: no crash, no pass
        QVERIFY(!CheckReceCrc(rece, 400));
    }

    void hexText() {
        const uint8_t b[] = {0x01, 0x03, 0xF0, 0x02};
        QCOMPARE(BytesToHexText(b, 4), QStringLiteral("01 03 F0 02 "));
        QCOMPARE(BytesToHex(b, 4), QStringLiteral("0103F002"));
        QCOMPARE(BytesToHex(b, 0), QString());
        QCOMPARE(HexPairToByte(u"fF"), 255);
        QCOMPARE(HexPairToByte(u"0a"), 10);
    }

    void hexToBytes() {
        uint8_t dest[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        // Five digits make two whole bytes, and the call still succeeds.
        QVERIFY(HexToBytes(dest, 4, u"0103A"));
        QCOMPARE(dest[0], 0x01);
        QCOMPARE(dest[1], 0x03);
        QCOMPARE(dest[2], 0xAA); // the odd last digit is ignored

        uint8_t untouched[2] = {0x55, 0x55};
        // Text without a single byte is a failure, and the target keeps its content.
        QVERIFY(!HexToBytes(untouched, 2, u""));
        QCOMPARE(untouched[0], 0x55);

        uint8_t small[3] = {};
        uint8_t guard = 0x77;
        // The second argument is the room in the target: of five bytes in the text just two are
        // stored, and the third place stays 0.
        QVERIFY(HexToBytes(small, 2, u"0102030405"));
        QCOMPARE(small[1], 0x02);
        QCOMPARE(small[2], 0x00);
        QCOMPARE(guard, 0x77);
    }

    void hexTextToWord_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("word");
        QTest::newRow("four digits") << "F002" << 61442;
        QTest::newRow("two digits") << "1B" << 27;
        // Only two or four digits are taken as a value; other lengths give -1, which no 16-bit
        // word can be.
        QTest::newRow("three digits") << "123" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("not hex") << "XYZW" << -1;
    }
    void hexTextToWord() {
        QFETCH(QString, text);
        QFETCH(int, word);
        QCOMPARE(HexTextToWord(text), word);
    }

    void textChecks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("num");
        QTest::addColumn<bool>("digits");
        QTest::newRow("decimal") << "12.5" << true << false;
        QTest::newRow("negative") << "-3" << true << false;
        // Narrower than what a C number parser accepts: a sign and a point are allowed, an
        // exponent is not.
        QTest::newRow("exponent") << "1e3" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("digits") << "0042" << true << true;
        QTest::newRow("space") << "1 2" << false << false;
    }
    void textChecks() {
        QFETCH(QString, text);
        QFETCH(bool, num);
        QFETCH(bool, digits);
        QCOMPARE(IsNumText(text), num);
        QCOMPARE(IsDigitText(text), digits);
    }

    void parseCmdText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        // 4096 is 0x1000: device and function take one byte each, register and count two bytes
        // each, high byte first.
        const QByteArray expected = QByteArray::fromHex("010310000002");
        QTest::newRow("commas") << "1,3,4096,2" << true << expected;
        QTest::newRow("spaces") << "1 3 4096 2" << true << expected;
        // Repeated separators count as one, and numbers after the fourth are ignored.
        QTest::newRow("runs and extra") << "1,,3, 4096,2,7" << true << expected;
        // 65536 is 0x10000; only the low 16 bits are kept, so the register becomes 0 and the text
        // is still accepted.
        QTest::newRow("16-bit wrap")
            << "1,3,65536,2" << true << QByteArray::fromHex("010300000002");
        QTest::newRow("monitor read")
            << "1,3,61442,12" << true << QByteArray::fromHex("0103F002000C");
        QTest::newRow("three numbers") << "1,3,4096" << false << QByteArray();
        QTest::newRow("not a number") << "1,3,x,2" << false << QByteArray();
        QTest::newRow("empty") << "" << false << QByteArray();
    }
    void parseCmdText() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        // The marker shows that a rejected text has not written its first byte.
        uint8_t dest[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        QCOMPARE(ParseCmdText(dest, text), ok);
        if (ok)
            QCOMPARE(QByteArray(reinterpret_cast<char*>(dest), 6), bytes);
        else
            QCOMPARE(dest[0], 0xEE);
    }

    void smallTextFunctions() {
        // Counts from 1, so the result is also the index of the first character after the
        // underscore: 6 in Drive_12. When nothing follows the underscore the result is 0.
        QCOMPARE(LastUnderscorePos(u"Drive_12"), 6);
        QCOMPARE(LastUnderscorePos(u"ab_"), 0);
        QCOMPARE(LastUnderscorePos(u"A_B_12"), 4);
        QCOMPARE(LastUnderscorePos(u"_"), 0);
        QCOMPARE(DecimalCount(u"0.01"), 2);
        QCOMPARE(DecimalCount(u"12.5"), 1);
        // Digits are needed on both sides of the point, otherwise the count is 0, as it is for
        // text with no point.
        QCOMPARE(DecimalCount(u"5."), 0);
        QCOMPARE(DecimalCount(u"0.001"), 3);
        QCOMPARE(DecimalCount(u".50"), 0);
        QCOMPARE(DecimalCount(u"Hz"), 0);
    }
};

QTEST_GUILESS_MAIN(TestFrameCodec)
#include "test_frame_codec.moc"
