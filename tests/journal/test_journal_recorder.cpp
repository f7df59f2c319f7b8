// The commissioning journal as the link fills it: a drive on a port played by the test, a
// parameter database of a few records, and every write's end becoming one entry with its
// values as the parameter list shows them, what came of it and how many times it went out.

#include "FakeSerialPort.h"
#include "GatewayPort.h"
#include "ModbusFrames.h"
#include "ParamDbFixture.h"
#include "TestFiles.h"

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "journal/JournalRecorder.h"
#include "link/CommLayer.h"
#include "params/ParamDb.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
const int64_t Noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

// Preset frequency (unsigned, two decimals) and two signed parameters: one decimal, two.
const char* const Records = R"(
INSERT INTO KM410 VALUES('P0.08', 61448, '预置频率', 5000, '600.00', '0.00', 2, 0, '', 'Hz', 0,
    'KM410');
INSERT INTO KM410 VALUES('P4.14', 62478, 'AI曲线1最小输入对应设定', 0, '100.0', '-100.0', 1, 0,
    '', '%', 0, 'KM410');
INSERT INTO KM410 VALUES('P5.11', 62731, 'AO1增益', 100, '10.00', '-10.00', 2, 0, '', '', 0,
    'KM410');
)";

// Drive 1 of KM410 on the port, stepped by hand, with its journal in a folder of its own.
struct TJournalBus {
    QTemporaryDir Dir;
    TCommLayer Comm;
    TGatewayPort Port;
    TDevList List{Comm, Port, false};
    std::unique_ptr<TParamDb> Db;
    std::unique_ptr<TJournalRecorder> Recorder;
    int64_t Now = Noon;

    TJournalBus() {
        MakeParamDb(Dir.filePath(QStringLiteral("Lst/InverterD.jpg")), Records);
        Db = std::make_unique<TParamDb>(Dir.path() + QLatin1Char('/'), Comm);
        Port.Open();
        TDeviceClass* dev = List.AddDevice(QStringLiteral("1#风机"), QStringLiteral("01"));
        dev->sType = QStringLiteral("KM410");
        Recorder = std::make_unique<TJournalRecorder>(List, Comm, Db.get(), false);
        Recorder->NowMs = [this] { return Now; };
    }
    QString journalFile() const { return Dir.filePath(QStringLiteral("Data/Journal.sqlite")); }
    bool open() { return Recorder->Open(journalFile()); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) List.TimerIntTimer();
    }
    // Ticks until the next write; false when none came.
    bool untilWrite() {
        const auto before = Port.Written.size();
        for (int i = 0; i < 1000; ++i) {
            List.TimerIntTimer();
            if (Port.Written.size() > before) return true;
        }
        return false;
    }
    // The drive answers a read of the register with the value.
    void read(uint16_t reg, uint16_t value) {
        Comm.AddSendCmd(1, 3, reg, 1, 0);
        QVERIFY(untilWrite());
        Port.Receive(ReadReply(1, {value}));
    }
    std::vector<TJournalEntry> entries() { return Recorder->Journal().Query(); }
};
} // namespace

class TestJournalRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesAsTheParameterListShowsThem_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("beforeText");
        QTest::addColumn<QString>("afterText");
        QTest::newRow("unsigned, two decimals") << 0xF008 << 5000 << 3000 << "50.00"
                                                << "30.00";
        QTest::newRow("unsigned above 32767") << 0xF008 << 5000 << 40000 << "50.00"
                                              << "400.00";
        QTest::newRow("signed, one decimal") << 0xF40E << 65526 << 65281 << "-1.0"
                                             << "-25.5";
        QTest::newRow("signed, two decimals") << 0xF50B << 100 << 65486 << "1.00"
                                              << "-0.50";
        QTest::newRow("signed at its lowest") << 0xF40E << 0 << 64536 << "0.0"
                                              << "-100.0";
    }
    // Signed parameters are negative with their decimals, in the value before and after,
    // as the parameter list and the editor show them.
    void valuesAsTheParameterListShowsThem() {
        QFETCH(int, reg);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QString, beforeText);
        QFETCH(QString, afterText);
        TJournalBus bus;
        QVERIFY(bus.open());
        bus.read(static_cast<uint16_t>(reg), static_cast<uint16_t>(before));
        bus.Comm.AddSendCmd(1, 6, static_cast<uint16_t>(reg), static_cast<uint16_t>(after), 0);
        QVERIFY(bus.untilWrite());
        bus.Port.Receive(Request(1, 6, static_cast<uint16_t>(reg), static_cast<uint16_t>(after)));
        const std::vector<TJournalEntry> e = bus.entries();
        QCOMPARE(e.size(), size_t(1));
        QCOMPARE(e[0].Before, beforeText);
        QCOMPARE(e[0].After, afterText);
        QCOMPARE(e[0].Result, TJournalResult::Written);
    }

    // A gateway that answers for a drive it could not reach (10, 11) says the drive gave no
    // answer: the write is unanswered, with the gateway's code; the drive's own refusal is a
    // refusal.
    void gatewayExceptionsAreUnanswered_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("result");
        QTest::newRow("gateway path unavailable") << 10 << int(TJournalResult::Unanswered);
        QTest::newRow("gateway target failed to respond") << 11 << int(TJournalResult::Unanswered);
        QTest::newRow("the drive refuses") << 4 << int(TJournalResult::Refused);
    }
    void gatewayExceptionsAreUnanswered() {
        QFETCH(int, code);
        QFETCH(int, result);
        TJournalBus bus;
        QVERIFY(bus.open());
        bus.Comm.AddSendCmd(1, 6, 0xF008, 3000, 0);
        QVERIFY(bus.untilWrite());
        QByteArray refusal = QByteArray::fromHex("0186");
        refusal.append(static_cast<char>(code));
        bus.Port.Receive(WithCrc(refusal));
        const std::vector<TJournalEntry> e = bus.entries();
        QCOMPARE(e.size(), size_t(1));
        QCOMPARE(int(e[0].Result), result);
        QCOMPARE(int(e[0].Exception), code);
    }

    // Over a serial line a write tried again after a timeout is one entry that says how many
    // times it went out, whether it was answered in the end or not.
    void aWriteTriedAgainIsOneEntry() {
        TJournalBus bus;
        QVERIFY(bus.open());
        bus.Comm.AddSendCmd(1, 6, 0xF008, 3000, 2);
        QVERIFY(bus.untilWrite());
        QVERIFY(bus.untilWrite()); // timed out: sent again
        bus.Port.Receive(Request(1, 6, 0xF008, 3000));
        bus.Comm.AddSendCmd(1, 6, 0xF40E, 65281, 2);
        for (int send = 0; send < 3; ++send) QVERIFY(bus.untilWrite());
        QVERIFY(!bus.untilWrite());
        const std::vector<TJournalEntry> e = bus.entries();
        QCOMPARE(e.size(), size_t(2));
        QCOMPARE(e[0].Result, TJournalResult::Written);
        QCOMPARE(e[0].Sends, 2);
        QCOMPARE(e[1].Result, TJournalResult::Unanswered);
        QCOMPARE(e[1].Sends, 3);
    }

    // Through a gateway the echo of a send that timed out comes late, named by its
    // transaction: the write's one entry says it was acknowledged late, whether the echo came
    // while the write waited to go again (it is not sent again) or after it had been
    // journaled unanswered.
    void lateAcknowledgementIsTheWritesOwnEntry() {
        TJournalBus bus;
        QVERIFY(bus.open());
        const QByteArray run = Request(1, 6, 0x2000, 1);
        bus.Comm.AddSendCmd(1, 6, 0x2000, 1, 2);
        QVERIFY(bus.untilWrite());
        QVERIFY(bus.untilWrite()); // timed out: sent again as transaction 2
        QVERIFY(bus.Port.Late(1, run));
        bus.Port.Receive(run); // the second send's own echo: nobody's
        bus.ticks(200);
        QCOMPARE(bus.Port.Written.count(run), 2);

        const QByteArray frequency = Request(1, 6, 0xF008, 3000);
        bus.Comm.AddSendCmd(1, 6, 0xF008, 3000, 0);
        QVERIFY(bus.untilWrite());
        bus.ticks(20); // given up
        QCOMPARE(bus.entries().back().Result, TJournalResult::Unanswered);
        bus.read(0xF40E, 1);
        QVERIFY(bus.Port.Late(bus.Port.Tag - 1, frequency));

        std::vector<TJournalEntry> e = bus.entries();
        QCOMPARE(e.size(), size_t(2));
        QCOMPARE(e[0].Result, TJournalResult::AcknowledgedLate);
        QCOMPARE(e[0].Sends, 2);
        QCOMPARE(e[0].After, QStringLiteral("1 正转运行"));
        QCOMPARE(e[1].Result, TJournalResult::AcknowledgedLate);
        QCOMPARE(e[1].Register, uint16_t(0xF008));
        QCOMPARE(e[1].Sends, 1);
        // The drive holds what it acknowledged: the value before of the next write.
        bus.Comm.AddSendCmd(1, 6, 0xF008, 2000, 0);
        QVERIFY(bus.untilWrite());
        bus.Port.Receive(Request(1, 6, 0xF008, 2000));
        e = bus.entries();
        QCOMPARE(e.size(), size_t(3));
        QCOMPARE(e[2].Before, QStringLiteral("30.00"));
    }

    // A journal that cannot be opened at first (here its folder cannot be made) is said once;
    // the writes' entries wait and reach the file once it can be written, none lost.
    void entriesWaitForAJournalThatOpensLater() {
        TJournalBus bus;
        const QString data = bus.Dir.filePath(QStringLiteral("Data"));
        WriteFile(data, "a file where the folder goes");
        QVERIFY(!bus.open());
        for (uint16_t v : {1000, 2000, 3000}) {
            bus.Comm.AddSendCmd(1, 6, 0xF008, v, 0);
            QVERIFY(bus.untilWrite());
            bus.Port.Receive(Request(1, 6, 0xF008, v));
        }
        int told = 0;
        for (const TMess& m : bus.Comm.MessList)
            if (m.sInfo.contains(QStringLiteral("Journal.sqlite"))) ++told;
        QCOMPARE(told, 1);
        QVERIFY(QFile::remove(data));
        bus.Now += 10000;
        bus.Comm.AddSendCmd(1, 6, 0xF008, 4000, 0);
        QVERIFY(bus.untilWrite());
        bus.Port.Receive(Request(1, 6, 0xF008, 4000));
        const std::vector<TJournalEntry> e = bus.entries();
        QCOMPARE(e.size(), size_t(4));
        QCOMPARE(e[0].After, QStringLiteral("10.00"));
        QCOMPARE(e[3].After, QStringLiteral("40.00"));
        QCOMPARE(e[3].Before, QStringLiteral("30.00"));
    }
};

QTEST_GUILESS_MAIN(TestJournalRecorder)
#include "test_journal_recorder.moc"
