/*
 * Checks the text form of grid column widths, four hexadecimal digits a column, in both
 * directions. Decoding starts from the current widths and replaces those the text covers, putting
 * 80 in place of a width outside 19 to 599. The round trip ties the two directions together.
 */
#include "common/GridWidths.h"

#include <QTest>

class TestGridWidths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widthsToText() {
        // 134 is 0x86, 98 is 0x62 and 160 is 0xA0, each padded with zeros to four digits.
        QCOMPARE(GridWidthsToText({134, 98, 160}), QStringLiteral("0086006200A0"));
        QCOMPARE(GridWidthsToText({}), QString());
        // Every column keeps four digits, so the columns after it stay in place.
        QCOMPARE(GridWidthsToText({70000, 19}), QStringLiteral("FFFF0013"));
    }

    void textToWidths_data() {
        QTest::addColumn<QList<int>>("current");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");

        const QList<int> three{50, 60, 70};
        QTest::newRow("19 is the smallest applied") << three << "001300130013" << QList{19, 19, 19};
        QTest::newRow("18 gives 80") << three << "001200120012" << QList{80, 80, 80};
        QTest::newRow("599 is the largest applied")
            << three << "025702570257" << QList{599, 599, 599};
        QTest::newRow("600 gives 80") << three << "025802580258" << QList{80, 80, 80};
        QTest::newRow("empty text changes nothing") << three << "" << three;
        QTest::newRow("short text leaves the rest") << three << "00C8" << QList{200, 60, 70};
        QTest::newRow("half a column is not a column") << three << "00C800" << QList{200, 60, 70};
        QTest::newRow("longer text than columns") << QList{50} << "00C800C8" << QList{200};
        // "00ZZ" reads as 0, which is below 19 and so gives 80.
        QTest::newRow("lower case, non-hex as zero") << three << "00c800ZZ" << QList{200, 80, 70};

        QList<int> sixty(60, 50);
        QList<int> decoded = sixty;
        // 0x0064 is 100; the text covers all 60 columns, but the last ten keep their 50.
        for (int c = 0; c < 50; ++c) decoded[c] = 100;
        QTest::newRow("at most 50 columns")
            << sixty << QString(QStringLiteral("0064").repeated(60)) << decoded;
    }

    void textToWidths() {
        QFETCH(QList<int>, current);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        QCOMPARE(TextToGridWidths(current, text), expected);
    }

    void roundTrip() {
        // Only widths from 19 to 599 come back unchanged; 18 would return as 80.
        const QList<int> widths{19, 134, 599, 80};
        QCOMPARE(TextToGridWidths({1, 1, 1, 1}, GridWidthsToText(widths)), widths);
    }
};

QTEST_GUILESS_MAIN(TestGridWidths)
#include "test_grid_widths.moc"
