// The soak bench's check of a standing drive's monitor words: only what the drive sent is
// compared with the simulator's values; a block or state never received is counted apart,
// never as wrong.

#include "StandingWords.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"

#include <QTest>

namespace {
// A hex-family drive's monitor block of 32 words behind a block of 2 (where the device put
// it when the short block's reply came first): as a standing drive gives it, or the zeros it
// holds until the drive answers.
void standing(TDeviceClass& dev, bool filled) {
    dev.cmdLst = {TMonitSlice{0x3000, 2, 0, true}, TMonitSlice{0x7000, 32, 2, filled}};
    dev.MonitBuf.assign(34, 0);
    if (!filled) return;
    dev.MonitBuf[2 + 14] = 500;
    dev.MonitBuf[2 + 26] = 3;
}
} // namespace

class TestStandingWords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyWordsReceivedAreCompared_data() {
        QTest::addColumn<bool>("blockFilled");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("word"); // a monitor word set to value, -1 none
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("notRead");
        QTest::newRow("as the simulator's") << true << 3 << -1 << 0 << 0 << 0;
        // Never answered: zeros where the drive holds 500 and 3, and no state. None wrong.
        QTest::newRow("nothing received") << false << int(StateNotRead) << -1 << 0 << 0 << 5;
        QTest::newRow("state only") << false << 3 << -1 << 0 << 0 << 4;
        QTest::newRow("block only") << true << int(StateNotRead) << -1 << 0 << 0 << 1;
        QTest::newRow("frequency moved") << true << 3 << 0 << 1200 << 1 << 0;
        QTest::newRow("word 14 wrong") << true << 3 << 14 << 499 << 1 << 0;
        QTest::newRow("running") << true << 1 << 26 << 1 << 2 << 0;
        // The words of another block are no monitor words of the check.
        QTest::newRow("unwatched word") << true << 3 << 5 << 77 << 0 << 0;
    }
    void onlyWordsReceivedAreCompared() {
        QFETCH(bool, blockFilled);
        QFETCH(int, state);
        QFETCH(int, word);
        QFETCH(int, value);
        TCommLayer comm;
        TDeviceClass dev(comm, QStringLiteral("D"), QStringLiteral("01"));
        dev.sType = QStringLiteral("KM410");
        standing(dev, blockFilled);
        dev.State = static_cast<uint8_t>(state);
        if (word >= 0) dev.MonitBuf[size_t(2 + word)] = static_cast<uint16_t>(value);
        const TStandingWords check = CheckStandingWords(dev);
        QTEST(check.Wrong, "wrong");
        QTEST(check.NotRead, "notRead");
    }

    // The decimal family stands in state 1; a drive polled for no monitor block at all has
    // none of its words read.
    void familiesAndMissingBlock() {
        TCommLayer comm;
        TDeviceClass dec(comm, QStringLiteral("Q"), QStringLiteral("02"));
        dec.sType = QStringLiteral("QX530R");
        standing(dec, true);
        dec.MonitBuf[2 + 26] = 1;
        dec.State = 1;
        QCOMPARE(CheckStandingWords(dec).Wrong, 0);
        dec.State = 3;
        QCOMPARE(CheckStandingWords(dec).Wrong, 1);

        TDeviceClass none(comm, QStringLiteral("D"), QStringLiteral("01"));
        none.State = 3;
        const TStandingWords check = CheckStandingWords(none);
        QCOMPARE(check.Wrong, 0);
        QCOMPARE(check.NotRead, 4);
    }
};

QTEST_GUILESS_MAIN(TestStandingWords)
#include "test_standing_words.moc"
