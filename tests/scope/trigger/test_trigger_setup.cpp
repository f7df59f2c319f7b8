// The trigger set-up: which drives record on a trigger, the level and interval checks and
// what they write, and the start that arms the drive and begins the capture.

#include "../oscill/ScopeRig.h"

#include "SamplePaths.h"
#include "common/DriveRegisters.h"
#include "scope/trigger/TriggerSetup.h"

#include <QTest>

namespace {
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
        QCOMPARE(r.Setup.NoTriggerText(), QStringLiteral("此变频器没有触发功能！"));
    }

    void level_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("raw"); // -1: the level before stays
        QTest::newRow("5.0") << "5.0" << QString() << 2790;
        QTest::newRow("10.0") << "10.0" << QString() << 3720;
        QTest::newRow("-5.0") << "-5.0" << QString() << 930;
        QTest::newRow("-10.05") << "-10.05" << QString() << 65527;
        QTest::newRow("-10.0") << "-10.0" << QString() << 0;
        QTest::newRow("0") << "0" << QString() << 0;
        QTest::newRow("10.09") << "10.09" << QString() << 3737;
        QTest::newRow("10.1") << "10.1"
                              << "输入超出范围" << -1;
        QTest::newRow("-10.1") << "-10.1"
                               << "输入超出范围" << -1;
        QTest::newRow("letters") << "5V"
                                 << "输入值非法" << -1;
        QTest::newRow("empty") << ""
                               << "输入值非法" << -1;
        QTest::newRow("no number") << "1-2"
                                   << "输入值非法" << -1;
    }
    void level() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, raw);
        TTriggerRig r;
        r.Osc->TrigLevelRaw = 1234;
        QCOMPARE(r.Setup.ValidateLevel(text).Message, message);
        QCOMPARE(int(r.Osc->TrigLevelRaw), raw < 0 ? 1234 : raw);
    }

    void interval() {
        TTriggerRig r;
        QVERIFY(r.Setup.ApplyInterval(QStringLiteral("99")).Message.isEmpty());
        QCOMPARE(r.Setup.Edit1Tag, 99);
        QVERIFY(r.writes().isEmpty());
        QVERIFY(r.Setup.ApplyInterval(QStringLiteral("x")).Message.isEmpty()); // nothing
        QCOMPARE(r.Setup.ApplyInterval(QStringLiteral("1.5")).Message,
                 QStringLiteral("输入值非法"));
        QCOMPARE(r.Setup.ApplyInterval(QStringLiteral("70000")).Message,
                 QStringLiteral("输入超出范围"));
        QVERIFY(r.writes().isEmpty());
        r.Setup.ApplyInterval(QStringLiteral("100"));
        QCOMPARE(r.writes(), QStringList{"1103=100"});
        QCOMPARE(r.Osc->TrigInterval, uint16_t(100));
        r.Setup.Start(QStringLiteral("5.0"), 0, 0);
        QCOMPARE(r.Osc->MsPerPoint, 0.1);
    }

    void startArmsTheDriveAndBeginsTheCapture() {
        TTriggerRig r;
        const TTriggerAnswer a = r.Setup.Start(QStringLiteral("5.0"), 2, 1); // CH3, falling
        QVERIFY(a.Close && a.Message.isEmpty());
        QCOMPARE(r.writes(), (QStringList{"1104=1", "1102=2790", "1101=4865"})); // 0x1301
        QVERIFY(r.Osc->RecordWave && r.Osc->Timer1Enabled && r.Osc->ButOKStops);
        QCOMPARE(r.Core->CurDevice, r.Dev);
    }

    // A bad level after a good one: the message, and a start writes the good one.
    void badLevelKeepsTheLastGoodOne() {
        TTriggerRig r;
        r.Setup.ValidateLevel(QStringLiteral("5.0"));
        QCOMPARE(r.Setup.ValidateLevel(QStringLiteral("12")).Message,
                 QStringLiteral("输入超出范围"));
        QCOMPARE(r.Osc->TrigLevelRaw, uint16_t(2790));
        const TTriggerAnswer a = r.Setup.Start(QStringLiteral("12"), 0, 0);
        QCOMPARE(a.Message, QStringLiteral("输入超出范围"));
        QVERIFY(a.Close);
        QCOMPARE(r.writes(), (QStringList{"1104=0", "1102=2790", "1101=4353"}));
    }

    void zeroLevelDoesNotStart() {
        TTriggerRig r;
        const TTriggerAnswer a = r.Setup.Start(QStringLiteral("-10.0"), 0, 0);
        QCOMPARE(a.Message, QStringLiteral("触发电压不能为0！"));
        QVERIFY(!a.Close);
        QVERIFY(r.writes().isEmpty());
        QVERIFY(!r.Osc->RecordWave);
    }
};

QTEST_GUILESS_MAIN(TestTriggerSetup)
#include "test_trigger_setup.moc"
