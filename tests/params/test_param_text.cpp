/*
 * Checks how a stored parameter number becomes the text shown for it, and how typed text becomes a
 * raw 16-bit word again. Slots with a _data suffix build tables of rows, and the slot of the same
 * name fetches the columns by name and compares one row at a time. The two directions treat odd
 * input differently: certain stored words turn into Chinese or English wording, while text that is
 * no number gives -1.
 */
#include "params/ParamText.h"

#include <QTest>

class TestParamText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultText_data() {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("dot");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        // The wording wins over the dot code; with two decimals applied, 17777 would show as
        // 177.77.
        QTest::newRow("model dependent") << qint64(17777) << 2 << false << "机型确定";
        QTest::newRow("model dependent en") << qint64(17777) << 2 << true << "model dependent";
        QTest::newRow("study param") << qint64(17778) << 0 << false << "学习参数";
        QTest::newRow("study param en") << qint64(17778) << 0 << true << "study param";
        QTest::newRow("factory corrected") << qint64(17776) << 1 << false << "出厂校正";
        QTest::newRow("factory corrected en") << qint64(17776) << 1 << true << "factory corrected";
        // The special values are looked for in the low 16 bits: 65536 + 17777 = 83313 still has
        // 17777 as its low word.
        QTest::newRow("special in upper word")
            << qint64(65536 + 17777) << 0 << true << "model dependent";
        QTest::newRow("not-read marker is a number") << qint64(17779) << 0 << false << "17779";
        QTest::newRow("two decimals") << qint64(1500) << 2 << false << "15.00";
        QTest::newRow("low word only") << qint64(3 * 65536 + 82) << 0 << false << "82";
        // DefaultText gets no minimum and so has no sign to go by: -5 cut to 16 bits is 65536 - 5
        // = 65531.
        QTest::newRow("negative as unsigned") << qint64(-5) << 0 << false << "65531";
        QTest::newRow("32-bit code, zero upper word") << qint64(65535) << 50 << false << "65535";
        // Code 8 gives eight bits in groups of four, high group first, and a space follows each
        // group, so the text ends in one.
        QTest::newRow("bits") << qint64(5) << 8 << false << "0000 0101 ";
    }
    void defaultText() {
        QFETCH(qint64, stored);
        QFETCH(int, dot);
        QFETCH(bool, english);
        QFETCH(QString, text);
        QCOMPARE(DefaultText(stored, dot, english), text);
    }

    void attribute_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("labelEn");
        QTest::newRow("0") << 0 << "☆"
                           << "均可修改"
                           << "Can modified";
        QTest::newRow("1") << 1 << "★"
                           << "停机可修改"
                           << "Shutdown change";
        QTest::newRow("2") << 2 << "●"
                           << "监视不可改"
                           << "cannot change";
        QTest::newRow("3") << 3 << "█"
                           << "厂家参数"
                           << "cannot change";
        // A code outside 0 to 3 has no mark but takes the labels of code 0, so the mark and the
        // label of a parameter can differ in what they reveal.
        QTest::newRow("4") << 4 << ""
                           << "均可修改"
                           << "Can modified";
        QTest::newRow("-1") << -1 << ""
                            << "均可修改"
                            << "Can modified";
    }
    void attribute() {
        QFETCH(int, code);
        QFETCH(QString, mark);
        QFETCH(QString, label);
        QFETCH(QString, labelEn);
        QCOMPARE(AttributeMark(code), mark);
        QCOMPARE(AttributeLabel(code, false), label);
        QCOMPARE(AttributeLabel(code, true), labelEn);
    }

    void valueTextToRaw_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("raw");
        QTest::newRow("decimals") << "12.50" << 1250;
        // The dot is dropped and the digits are read as one integer: -1.5 becomes -15, stored as
        // 65536 - 15 = 65521.
        QTest::newRow("negative") << "-1.5" << 65521;
        // The sign has to survive a zero before the dot: -0.5 becomes -5 and so 65531, not 5.
        QTest::newRow("negative half") << "-0.5" << 65531;
        QTest::newRow("integer") << "65535" << 65535;
        QTest::newRow("wraps to 16 bits") << "65536" << 0;
        QTest::newRow("two dots") << "1.2.3" << 123;
        QTest::newRow("space") << "0000 1111" << -1;
        // Successful results lie between 0 and 65535, which leaves -1 free to mean that the text
        // is no value.
        QTest::newRow("letters") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
        // These pass the character check but are no number.
        QTest::newRow("slash") << "1/2" << -1;
        QTest::newRow("lone minus") << "-" << -1;
        QTest::newRow("double minus") << "--5" << -1;
        QTest::newRow("beyond 32 bits") << "99999999999" << -1;
    }
    void valueTextToRaw() {
        QFETCH(QString, text);
        QFETCH(int, raw);
        QCOMPARE(ValueTextToRaw(text), raw);
    }

    // A parameter whose minimum begins with '-' shows its values above 32767 negative; the
    // decimals are the dot code's.
    void paramValueText_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("dot");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("text");
        // 65281 - 65536 = -255, with one decimal -25.5. The same word with the minimum 0.0 further
        // down stays 6528.1.
        QTest::newRow("signed") << 65281 << 1 << "-100.0"
                                << "-25.5";
        QTest::newRow("signed, minimum with spaces") << 65526 << 2 << " -10.00 "
                                                     << "-0.10";
        QTest::newRow("signed, positive") << 255 << 1 << "-100.0"
                                          << "25.5";
        QTest::newRow("signed, lowest") << 32768 << 0 << "-32768"
                                        << "-32768";
        QTest::newRow("unsigned") << 65281 << 1 << "0.0"
                                  << "6528.1";
        QTest::newRow("no minimum") << 65281 << 0 << ""
                                    << "65281";
    }
    void paramValueText() {
        QFETCH(int, value);
        QFETCH(int, dot);
        QFETCH(QString, minimum);
        QFETCH(QString, text);
        // ParamValueText takes a pointer, so the int from the table is narrowed into a local word
        // that lives until the call is over.
        const auto v = static_cast<uint16_t>(value);
        QCOMPARE(ParamValueText(&v, dot, minimum), text);
    }

    void dotDecimals() {
        // Codes 0 to 4 are their own number of decimals and 50 to 54 count from 50, so 54 gives 4.
        // The other codes in the list give 0, also 5 and 30, which lie just outside or between
        // these ranges.
        const QList<int> dots{0, 1, 4, 5, 8, 16, 22, 23, 50, 51, 54, 30};
        QList<int> decimals;
        for (int dot : dots) decimals << DotDecimals(dot);
        QCOMPARE(decimals, (QList<int>{0, 1, 4, 0, 0, 0, 0, 0, 0, 1, 4, 0}));
    }

    void deviceTitleText() {
        QCOMPARE(DeviceTitleText(QStringLiteral("Pump"), QStringLiteral("KM410 7.5kW"), 3, false),
                 QStringLiteral("Pump 类型:KM410 7.5kW  地址=3"));
        QCOMPARE(DeviceTitleText(QStringLiteral("Pump"), QStringLiteral("KM410 7.5kW"), 12, true),
                 QStringLiteral("Pump device type:KM410 7.5kW  Address=12"));
    }
};

QTEST_GUILESS_MAIN(TestParamText)
#include "test_param_text.moc"
