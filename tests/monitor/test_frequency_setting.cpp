#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "monitor/FrequencySetting.h"

#include "QueueText.h"

#include <QTest>

namespace {

const QString NotComm = QStringLiteral("change the frequency parameter to communication given");
} // namespace

class TestFrequencySetting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The queue column reads station, function, register and value, so 1:6:A=1250/0 writes 1250 to
    // register 10, shown in hexadecimal. An empty queue means nothing may be sent.
    void oneSetting_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<int>("hzSource");
        QTest::addColumn<int>("maxHz");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");

        // Hex family, frequency in hundredths of a hertz.
        QTest::newRow("zero equals the start value") << "KM410" << 0 << 5000 << "0.00"
                                                     << ""
                                                     << "0.00"
                                                     << "";
        QTest::newRow("hundredths") << "KM410" << 2 << 5000 << "12.5"
                                    << "1:6:A=1250/0"
                                    << "12.50"
                                    << "";
        // Rounding would give 1235; the field has to show what was really sent.
        QTest::newRow("digits dropped, not rounded") << "KM410" << 1 << 5000 << "12.349"
                                                     << "1:6:A=1234/0"
                                                     << "12.34"
                                                     << "";
        // In double arithmetic 4.35 * 100 is 434.99999999999994, so cutting off the fraction would
        // send 434.
        QTest::newRow("no binary rounding loss") << "KM410" << 0 << 5000 << "4.35"
                                                 << "1:6:A=435/0"
                                                 << "4.35"
                                                 << "";
        // The limit is inclusive: 5000 equals the maximum and is still sent.
        QTest::newRow("upper limit") << "KM410" << 0 << 5000 << "50"
                                     << "1:6:A=5000/0"
                                     << "50.00"
                                     << "";
        QTest::newRow("60 Hz out of range") << "KM410" << 1 << 5000 << "60.00"
                                            << ""
                                            << "60.00"
                                            << "";
        // Has to be stopped before conversion to a 16-bit word, where -100 would become 65436.
        QTest::newRow("negative") << "KM410" << 0 << 5000 << "-1"
                                  << ""
                                  << "-1.00"
                                  << "";
        QTest::newRow("VR740R register 8") << "VR740R" << 2 << 5000 << "20"
                                           << "1:6:8=2000/0"
                                           << "20.00"
                                           << "";
        // Source 9: share of the maximum frequency, 0..10000.
        QTest::newRow("share of maximum") << "KM410" << 9 << 5000 << "25.00"
                                          << "1:6:1000=5000/0"
                                          << "25.00"
                                          << "";
        // 5000 * 10000 / 5000 is 10000, the highest share accepted; 50.01 Hz would give 10002.
        QTest::newRow("share at the limit") << "KM410" << 9 << 5000 << "50"
                                            << "1:6:1000=10000/0"
                                            << "50.00"
                                            << "";
        QTest::newRow("share above the limit") << "KM410" << 9 << 5000 << "50.01"
                                               << ""
                                               << "50.01"
                                               << "";
        // The maximum is the divisor of the share, so 0 has to be caught before dividing.
        QTest::newRow("maximum 0 sends nothing") << "KM410" << 9 << 0 << "10"
                                                 << ""
                                                 << "10.00"
                                                 << "";
        // The hex family empties the field along with the message, while DW620R below keeps the
        // formatted value.
        QTest::newRow("hex other source") << "KM410" << 3 << 5000 << "10"
                                          << ""
                                          << "" << NotComm;
        // Decimal family.
        QTest::newRow("QX530R tenths") << "QX530R" << 0 << 5000 << "12.34"
                                       << "1:6:64=123/0"
                                       << "12.3"
                                       << "";
        QTest::newRow("QX530VR tenths, not rounded") << "QX530VR" << 0 << 5000 << "12.36"
                                                     << "1:6:64=123/0"
                                                     << "12.3"
                                                     << "";
        QTest::newRow("DW620R source 5") << "DW620R" << 5 << 5000 << "20"
                                         << "1:6:2001=2000/0"
                                         << "20.00"
                                         << "";
        QTest::newRow("DW620R other source") << "DW620R" << 1 << 5000 << "20"
                                             << ""
                                             << "20.00" << NotComm;
        // Source 1 alone would bring the message, as in the row above; its absence shows that the
        // range decides before the source does.
        QTest::newRow("decimal out of range, no message") << "DW620R" << 1 << 5000 << "60"
                                                          << ""
                                                          << "60.00"
                                                          << "";
        // Input errors.
        QTest::newRow("letters") << "KM410" << 0 << 5000 << "abc"
                                 << ""
                                 << ""
                                 << "input error";
        QTest::newRow("empty") << "KM410" << 0 << 5000 << ""
                               << ""
                               << ""
                               << "input error";
        // A check of the characters alone would let this through, so the conversion itself has to
        // reject it.
        QTest::newRow("numeric characters, no number") << "KM410" << 0 << 5000 << "1.2.3"
                                                       << ""
                                                       << ""
                                                       << "input error";
    }

    // Each row gets a fresh list and a fresh TFrequencySetting, so the remembered value is 0 and
    // the queue holds just what this call added.
    void oneSetting() {
        QFETCH(QString, series);
        QFETCH(int, hzSource);
        QFETCH(int, maxHz);
        QFETCH(QString, text);
        TCommLayer comm;
        TDeviceClass dev(comm, QStringLiteral("D"), QStringLiteral("01"));
        dev.sType = series;
        dev.HzSource = static_cast<uint16_t>(hzSource);
        dev.SetDataWord(FDataAt::MaxFrequency, static_cast<uint16_t>(maxHz));
        TFrequencySetting hz;

        const TFrequencyResult r = hz.Apply(dev, comm, text);
        QTEST(QueuedText(comm), "queue");
        QTEST(r.FieldText, "field");
        QTEST(r.Message, "message");
        QCOMPARE(r.Queued, !QueuedText(comm).isEmpty());
    }

    // The comparison works on the register value, not on the typed text: 12.34 and 12.3 both give
    // 123 tenths, 12.4 gives 124.
    void sameValueIsSentOnce() {
        TCommLayer comm;
        TDeviceClass dev(comm, QStringLiteral("Q"), QStringLiteral("02"));
        dev.sType = QStringLiteral("QX530R");
        TFrequencySetting hz;
        QVERIFY(hz.Apply(dev, comm, QStringLiteral("12.34")).Queued);
        // Emptied so that a command still waiting for the same register cannot be the reason for
        // the next refusal.
        comm.CmdList.clear();
        // The field now reads 12.3: the same value again.
        QVERIFY(!hz.Apply(dev, comm, QStringLiteral("12.3")).Queued);
        QCOMPARE(QueuedText(comm), QString());
        QVERIFY(hz.Apply(dev, comm, QStringLiteral("12.4")).Queued);
        QCOMPARE(QueuedText(comm), QStringLiteral("2:6:64=124/0"));
    }

    void newerSettingReplacesAWaitingOne() {
        TCommLayer comm;
        TDeviceClass dev(comm, QStringLiteral("D"), QStringLiteral("01"));
        TFrequencySetting hz;
        QVERIFY(comm.AddSendCmd(1, 3, 0x7000, 10, 0));
        QVERIFY(hz.Apply(dev, comm, QStringLiteral("7")).Queued);
        const TFrequencyResult newer = hz.Apply(dev, comm, QStringLiteral("20"));
        QVERIFY(newer.Queued);
        QCOMPARE(QueuedText(comm), QStringLiteral("1:3:7000=10/0 1:6:A=2000/0"));
        QCOMPARE(comm.CmdList.TagAt(1).Id, newer.Id);
        QCOMPARE(hz.LastValue, 2000);
    }

    void refusedWriteIsNotRemembered() {
        TCommLayer comm;
        TDeviceClass dev(comm, QStringLiteral("D"), QStringLiteral("01"));
        TFrequencySetting hz;
        for (int i = 0; i < TCmdList::Capacity; ++i)
            QVERIFY(comm.AddSendCmd(1, 3, static_cast<uint16_t>(0x100 + i), 1, 0));
        const TFrequencyResult full = hz.Apply(dev, comm, QStringLiteral("20"));
        QVERIFY(!full.Queued);
        QVERIFY(full.Refused);
        QCOMPARE(hz.LastValue, 0);
        comm.CmdList.pop_front();
        QVERIFY(hz.Apply(dev, comm, QStringLiteral("20")).Queued);
        QCOMPARE(hz.LastValue, 2000);
        // A write the drive did not take may be sent again.
        hz.Forget();
        comm.CmdList.clear();
        QVERIFY(hz.Apply(dev, comm, QStringLiteral("20")).Queued);
    }

    // One slider step is half a hertz, so position 21 gives 10.50. Counted from the last restart,
    // the third tick applies the value and the tenth stops.
    void sliderAppliesOnceItRests() {
        QCOMPARE(TSliderDelay::FieldText(0), QStringLiteral("0.00"));
        QCOMPARE(TSliderDelay::FieldText(21), QStringLiteral("10.50"));
        QCOMPARE(TSliderDelay::FieldText(100), QStringLiteral("50.00"));

        TSliderDelay s;
        QCOMPARE(s.Tick(), TSliderDelay::Wait);
        QCOMPARE(s.Tick(), TSliderDelay::Wait);
        // Two ticks have passed; without the reset the next one would already apply.
        s.Restart(); // moved again before it applied
        QCOMPARE(s.Tick(), TSliderDelay::Wait);
        QCOMPARE(s.Tick(), TSliderDelay::Wait);
        QCOMPARE(s.Tick(), TSliderDelay::Apply);
        // Ticks 4 to 9 must not apply again, or a resting slider would repeat its setting.
        for (int t = 4; t <= 9; ++t) QCOMPARE(s.Tick(), TSliderDelay::Wait);
        QCOMPARE(s.Tick(), TSliderDelay::Stop);
    }
};

// Q_OBJECT stands in a .cpp here, so the generated moc code has to be included after the class.
QTEST_GUILESS_MAIN(TestFrequencySetting)
#include "test_frequency_setting.moc"
