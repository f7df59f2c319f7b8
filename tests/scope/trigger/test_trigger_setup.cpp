// The trigger set-up: which drives record on a trigger, the level and interval checks and
// what they write, and the start that arms the drive and begins the capture.

#include "../oscill/ScopeRig.h"

#include "SamplePaths.h"
#include "common/DriveRegisters.h"
#include "scope/trigger/TriggerSetup.h"

#include <QTest>

namespace {
// The base builds the core and the oscilloscope first, then the drive is added at address 4, and
// the set-up, which works on both the core and the oscilloscope, is made last. Dev must stay
// declared before Setup to keep that order.
struct TTriggerRig : TScopeRig {
    TDeviceClass* Dev;
    TTriggerSetup Setup;
    explicit TTriggerRig(const QString& series = QStringLiteral("KM52J"))
        : TScopeRig(ReadFile(SampleLst(QStringLiteral("OscillRec.dll"))))
        , Dev(AddDrive(4, series))
        , Setup(*Core, *Osc) {
        Record(Dev);
        Core->Comm.IdleCmdList.clear(); // only what the dialog writes is queued
    }
    // The one-shot writes queued, as "register=value".
    QStringList writes() const {
        // Only frames with function 6, a single register write, are taken. Bytes 2 and 3 are the
        // register, shown in hex, and bytes 4 and 5 the value, shown in decimal: 04 06 11 03 00 64
        // reads as "1103=100".
        QStringList out;
        const TCmdList& list = Core->Comm.CmdList;
        for (int i = 0; i < list.size(); ++i)
            if (list[i][1] == 6)
                out << QStringLiteral("%1=%2")
                           .arg(list[i][2] << 8 | list[i][3], 0, 16)
                           .arg(list[i][4] << 8 | list[i][5]);
        return out;
    }
};
} // namespace

class TestTriggerSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyTheKM52JRecordsOnATrigger_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<bool>("can");
        QTest::newRow("KM52J") << "KM52J" << true;
        QTest::newRow("KM52JR") << "KM52JR" << true;
        QTest::newRow("KM410") << "KM410" << false;
        QTest::newRow("QX530R") << "QX530R" << false;
    }
    void onlyTheKM52JRecordsOnATrigger() {
        QFETCH(QString, series);
        QFETCH(bool, can);
        TTriggerRig r(series);
        QCOMPARE(r.Setup.DriveCanTrigger(), can);
        // The text is the same for every series, also for those that can trigger; the caller has
        // to ask DriveCanTrigger first.
        QCOMPARE(r.Setup.NoTriggerText(), QStringLiteral("此变频器没有触发功能！"));
    }

    void level_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("raw"); // -1: the level before stays
        // The raw level counts 186 per volt from -10 V: (5.0 + 10) × 186 = 2790, and 10.0 gives
        // 3720.
        QTest::newRow("5.0") << "5.0" << QString() << 2790;
        QTest::newRow("10.0") << "10.0" << QString() << 3720;
        QTest::newRow("-5.0") << "-5.0" << QString() << 930;
        // Slightly below -10 V is still accepted: -0.05 × 186 = -9.3 rounds to -9, which the
        // unsigned 16-bit field holds as 65527.
        QTest::newRow("-10.05") << "-10.05" << QString() << 65527;
        QTest::newRow("-10.0") << "-10.0" << QString() << 0;
        // The text "0" has a result of its own, raw 0, where the scale of the other rows would
        // give 1860.
        QTest::newRow("0") << "0" << QString() << 0;
        // 20.09 × 186 = 3736.74 is rounded, not cut. This is still accepted, while 10.1 in the
        // next row is out of range.
        QTest::newRow("10.09") << "10.09" << QString() << 3737;
        QTest::newRow("10.1") << "10.1"
                              << "输入超出范围" << -1;
        QTest::newRow("-10.1") << "-10.1"
                               << "输入超出范围" << -1;
        QTest::newRow("letters") << "5V"
                                 << "输入值非法" << -1;
        QTest::newRow("empty") << ""
                               << "输入值非法" << -1;
        // Digits and a minus sign, yet not a number: looking at the characters alone would not be
        // enough to refuse it.
        QTest::newRow("no number") << "1-2"
                                   << "输入值非法" << -1;
    }
    void level() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, raw);
        TTriggerRig r;
        // A value that no row expects, so a refused text can be seen to leave the level alone.
        r.Osc->TrigLevelRaw = 1234;
        QCOMPARE(r.Setup.ValidateLevel(text).Message, message);
        QCOMPARE(int(r.Osc->TrigLevelRaw), raw < 0 ? 1234 : raw);
    }

    void interval() {
        TTriggerRig r;
        QVERIFY(r.Setup.ApplyInterval(QStringLiteral("99")).Message.isEmpty());
        // An interval below 100 is remembered in Edit1Tag but not sent, and no message is given,
        // so the silence does not mean that the drive has it.
        QCOMPARE(r.Setup.Edit1Tag, 99);
        QVERIFY(r.writes().isEmpty());
        // Letters are passed over in silence here, unlike in the level check, where "5V" brings a
        // message. A number that is not whole does bring one, as the next step shows.
        QVERIFY(r.Setup.ApplyInterval(QStringLiteral("x")).Message.isEmpty()); // nothing
        QCOMPARE(r.Setup.ApplyInterval(QStringLiteral("1.5")).Message,
                 QStringLiteral("输入值非法"));
        QCOMPARE(r.Setup.ApplyInterval(QStringLiteral("70000")).Message,
                 QStringLiteral("输入超出范围"));
        QVERIFY(r.writes().isEmpty());
        // 100 is the smallest interval that is sent; it goes to the drive's register 1103 and to
        // TrigInterval together.
        r.Setup.ApplyInterval(QStringLiteral("100"));
        QCOMPARE(r.writes(), QStringList{"1103=100"});
        QCOMPARE(r.Osc->TrigInterval, uint16_t(100));
    }

    // Start writes the interval the box shows, whether or not it was applied before, and the
    // time base is that interval in µs.
    void startAppliesTheIntervalShown_data() {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("message"); // empty: started
        QTest::newRow("250") << "250" << QString();
        QTest::newRow("99") << "99"
                            << "采样间隔须为 100 到 65535 µs 的整数";
        QTest::newRow("1.5") << "1.5"
                             << "采样间隔须为 100 到 65535 µs 的整数";
        QTest::newRow("70000") << "70000"
                               << "采样间隔须为 100 到 65535 µs 的整数";
    }
    void startAppliesTheIntervalShown() {
        QFETCH(QString, interval);
        QFETCH(QString, message);
        TTriggerRig r;
        // An earlier interval is applied and its write cleared from the queue. What Start queues
        // is then its own, and a Start that relied on the applied 100 would be caught by the row
        // for 250.
        r.Setup.ApplyInterval(QStringLiteral("100"));
        r.Core->Comm.CmdList.clear();
        const TTriggerAnswer a = r.Setup.Start(QStringLiteral("5.0"), interval, 0, 0);
        QCOMPARE(a.Message, message);
        QCOMPARE(a.Close, message.isEmpty());
        if (!message.isEmpty()) {
            // A refused interval must have no effect at all: nothing queued for the drive and no
            // recording begun. The checks after the return hold only for a start that went
            // through.
            QVERIFY(r.writes().isEmpty() && !r.Osc->RecordWave);
            return;
        }
        QCOMPARE(r.writes().front(), QStringLiteral("1103=250"));
        r.Run(300); // the drive takes the set-up
        QVERIFY(!r.Osc->Arming());
        // 250 µs is 0.25 ms from one point to the next.
        QCOMPARE(r.Osc->MsPerPoint, 0.25);
        QCOMPARE(*r.Port->Bus.Drive(4)->Scope().Read(0x1103), uint16_t(250));
    }

    void startArmsTheDriveAndBeginsTheCapture() {
        TTriggerRig r;
        const TTriggerAnswer a = r.Setup.Start(QStringLiteral("5.0"), QStringLiteral("100"), 2,
                                               1); // CH3, falling
        QVERIFY(a.Close && a.Message.isEmpty());
        QVERIFY(r.Osc->RecordWave && r.Osc->Timer1Enabled && r.Osc->ButOKStops);
        QCOMPARE(r.Core->CurDevice, r.Dev);
        // One write after the other, the channel (which arms) last.
        QCOMPARE(r.writes(), QStringList{"1103=100"});
        // So far only the interval is queued. The other three writes follow while the rig runs, so
        // they have to be gathered from the frames the port has sent.
        r.Run(300);
        QVERIFY(!r.Osc->Arming());
        QStringList written;
        // Keeps the writes to registers 11xx and drives out the polling in between. The casts
        // matter because QByteArray holds char, which may be signed: 2790 is 0x0AE6, and E6 taken
        // as a negative number would spoil the sum.
        for (const QByteArray& f : r.Port->Requests)
            if (f[1] == 6 && uint8_t(f[2]) == 0x11)
                written << QStringLiteral("%1=%2")
                               .arg(uint8_t(f[2]) << 8 | uint8_t(f[3]), 0, 16)
                               .arg(uint8_t(f[4]) << 8 | uint8_t(f[5]));
        QCOMPARE(written, (QStringList{"1103=100", "1104=1", "1102=2790", "1101=4865"})); // 0x1301
    }

    // A bad level after a good one: the message, and a start writes the good one.
    void badLevelKeepsTheLastGoodOne() {
        TTriggerRig r;
        r.Setup.ValidateLevel(QStringLiteral("5.0"));
        QCOMPARE(r.Setup.ValidateLevel(QStringLiteral("12")).Message,
                 QStringLiteral("输入超出范围"));
        QCOMPARE(r.Osc->TrigLevelRaw, uint16_t(2790));
        // A bad level does not stop the start as a bad interval does: the message comes back, the
        // dialog closes all the same, and the capture runs with the stored 2790.
        const TTriggerAnswer a = r.Setup.Start(QStringLiteral("12"), QStringLiteral("100"), 0, 0);
        QCOMPARE(a.Message, QStringLiteral("输入超出范围"));
        QVERIFY(a.Close);
        r.Run(300);
        QCOMPARE(*r.Port->Bus.Drive(4)->Scope().Read(0x1102), uint16_t(2790));
    }

    void zeroLevelDoesNotStart() {
        TTriggerRig r;
        // -10.0 passes the level check and becomes raw 0, and it is this raw 0 that Start refuses.
        // The dialog stays open, and not even the interval, which is valid, is written.
        const TTriggerAnswer a =
            r.Setup.Start(QStringLiteral("-10.0"), QStringLiteral("100"), 0, 0);
        QCOMPARE(a.Message, QStringLiteral("触发电压不能为0！"));
        QVERIFY(!a.Close);
        QVERIFY(r.writes().isEmpty());
        QVERIFY(!r.Osc->RecordWave);
    }
};

QTEST_GUILESS_MAIN(TestTriggerSetup)
#include "test_trigger_setup.moc"
