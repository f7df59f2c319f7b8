/*
 * Checks the text made from raw 16-bit registers, where a numeric code picks decimals, bit groups,
 * scaling or a signed 32-bit reading. Qt Test runs each slot once per row of the slot with the
 * same name plus _data, so column names and types must match the QFETCH lines. The other slots
 * call the formatter directly with custom scale settings or a shortened register count.
 */
#include "common/ValueFormat.h"

#include <QTest>

class TestValueFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatValue_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("dot");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 1234 << 0 << 0 << "1234";
        QTest::newRow("two decimals") << 1234 << 0 << 2 << "12.34";
        QTest::newRow("four decimals") << 1234 << 0 << 4 << "0.1234";
        QTest::newRow("one decimal") << 5 << 0 << 1 << "0.5";
        QTest::newRow("three decimals") << 65535 << 0 << 3 << "65.535";
        QTest::newRow("never negative") << 65535 << 0 << 0 << "65535";
        QTest::newRow("eight bits") << 5 << 0 << 8 << "0000 0101 ";
        QTest::newRow("sixteen bits") << 0x8001 << 0 << 16 << "1000 0000 0000 0001 ";
        // Groups of four count from the right, so the odd bit stands first: 0x13 gives "1 0011 ".
        // A space follows the last group too.
        QTest::newRow("five bits") << 0x13 << 0 << 5 << "1 0011 ";
        QTest::newRow("scaled") << 3720 << 0 << 22 << "10.20";
        QTest::newRow("scaled three") << 3720 << 0 << 23 << "10.200";
        QTest::newRow("32-bit minus one") << 0xFFFF << 0xFFFF << 50 << "-1";
        // The low word comes first: 0x0001 and 0x86A0 join to 0x000186A0, 100000, and one decimal
        // makes 10000.0.
        QTest::newRow("32-bit one decimal") << 0x86A0 << 0x0001 << 51 << "10000.0";
        QTest::newRow("32-bit negative decimals") << 0xFF9C << 0xFFFF << 52 << "-1.00";
        // A code without a format gives this fixed text, whatever the register holds.
        QTest::newRow("unknown code") << 1 << 0 << 30 << "-0.0";
        QTest::newRow("between codes") << 1 << 0 << 17 << "-0.0";
        QTest::newRow("above codes") << 1 << 0 << 55 << "-0.0";
    }
    void formatValue() {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, dot);
        QFETCH(QString, text);
        const uint16_t regs[2] = {static_cast<uint16_t>(first), static_cast<uint16_t>(second)};
        QCOMPARE(FormatValue(regs, static_cast<uint16_t>(dot)), text);
    }

    void scaledCodesUseTheSettings() {
        const uint16_t v = 1000;
        // The expected text agrees with 1000 / 100 - 1 = 9, shown with two decimals.
        QCOMPARE(FormatValue(&v, 22, TValueScale{100.0f, 1.0f}), QStringLiteral("9.00"));
    }

    // Asked for more bits than an int has, the positions above bit 31 show 0 (they were
    // found by shifting by 32 or more).
    void bitsBeyondTheIntAreZero_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 5 << 0 << "";
        QTest::newRow("negative count") << 5 << -3 << "";
        QTest::newRow("all 32") << -1 << 32 << "1111 1111 1111 1111 1111 1111 1111 1111 ";
        // The four positions above bit 31 are not sign-extended, so even -1 starts with 0000.
        QTest::newRow("36 of minus one") << -1 << 36 << "0000 1111 1111 1111 1111 1111 1111 1111 1111 ";
        QTest::newRow("40 of 5") << 5 << 40
                                 << "0000 0000 0000 0000 0000 0000 0000 0000 0000 0101 ";
    }
    void bitsBeyondTheIntAreZero() {
        QFETCH(int, value);
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(BitsText(value, n), text);
    }

    void thirtyTwoBitCodeNeverReadsPastTheData() {
        const uint16_t v = 7;
        // The last argument says one register is available, so code 50 falls back to that word
        // alone.
        QCOMPARE(FormatValue(&v, 50, {}, 1), QStringLiteral("7"));
    }
};

QTEST_GUILESS_MAIN(TestValueFormat)
#include "test_value_format.moc"
