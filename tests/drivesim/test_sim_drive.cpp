// A simulated drive behaving as a drive: commands and run state, frequency settings, the
// fault log and the triggered recorder, seen through Modbus frames.

#include "SimTestKit.h"
#include "SlaveBus.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// The reply to one request: the register values, or the exception code (0 when none).
struct TAnswer {
    // Register values in address order; left empty when the drive answers with an exception.
    std::vector<uint16_t> Words;
    // Stays 0 when no reply came at all, so for a write it means not refused rather than
    // confirmed.
    int Exception = 0;
};

// Sends one request and gathers the replies due at this moment. No time passes here, so it suits a
// bus without reply delay or splitting, where the answer is due at once.
TAnswer Ask(TSlaveBus& bus, uint8_t address, uint8_t function, uint16_t reg, uint16_t value) {
    bus.Receive(Request(address, function, reg, value));
    QByteArray reply;
    for (const QByteArray& c : bus.TakeDue()) reply += c;
    TAnswer a;
    // An exception reply has five bytes: address, function with the top bit set, code and two CRC
    // bytes. The shortest read reply has seven and a write echo eight. Testing the size first also
    // keeps an empty reply from being indexed.
    if (reply.size() == 5 && (uint8_t(reply[1]) & 0x80))
        a.Exception = uint8_t(reply[2]);
    else if (function == 3)
        a.Words = ReplyWords(reply);
    return a;
}

uint16_t ReadWord(TSlaveBus& bus, uint8_t address, uint16_t reg) {
    const TAnswer a = Ask(bus, address, 3, reg, 1);
    // A failed read gives 0xFFFF rather than 0, because many checks here expect 0 and would
    // otherwise pass on an exception.
    return a.Words.empty() ? 0xFFFF : a.Words[0];
}

// Returns the exception code of the write, 0 when it was not refused.
int WriteWord(TSlaveBus& bus, uint8_t address, uint16_t reg, uint16_t value) {
    return Ask(bus, address, 6, reg, value).Exception;
}

} // namespace

// The tests talk to the drives through Modbus frames and move simulated time by hand: a command
// changes the run state at once, but the output frequency ramps only as the bus is advanced. KM410
// stands for the family with hexadecimal addresses, with its monitor words from 0x7000 and its
// state at 0x3000. QX530R stands for the decimal family, with monitor words from 0 and the state
// at 28. Command and state codes differ between the two, so they come from the test rows.
class TestSimDrive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runAndStop_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<uint16_t>("stateReg");
        QTest::addColumn<uint16_t>("freqReg");
        QTest::addColumn<uint16_t>("runFwd");
        QTest::addColumn<uint16_t>("runRev");
        QTest::addColumn<uint16_t>("stop");
        QTest::addColumn<uint16_t>("fwdCode");
        QTest::addColumn<uint16_t>("revCode");
        QTest::addColumn<uint16_t>("stoppedCode");
        // Register counts for one hertz: 10 Hz reads as 1000 on the KM410 and as 100 on the
        // QX530R.
        QTest::addColumn<int>("stepsPerHz");
        QTest::newRow("KM410") << QStringLiteral("KM410") << uint16_t(0x3000) << uint16_t(0x7000)
                               << uint16_t(1) << uint16_t(2) << uint16_t(6) << uint16_t(1)
                               << uint16_t(2) << uint16_t(3) << 100;
        QTest::newRow("QX530R") << QStringLiteral("QX530R") << uint16_t(28) << uint16_t(0)
                                << uint16_t(10) << uint16_t(6) << uint16_t(1) << uint16_t(2)
                                << uint16_t(3) << uint16_t(1) << 10;
    }

    void runAndStop() {
        QFETCH(QString, series);
        QFETCH(uint16_t, stateReg);
        QFETCH(uint16_t, freqReg);
        QFETCH(uint16_t, runFwd);
        QFETCH(uint16_t, runRev);
        QFETCH(uint16_t, stop);
        QFETCH(uint16_t, fwdCode);
        QFETCH(uint16_t, revCode);
        QFETCH(uint16_t, stoppedCode);
        QFETCH(int, stepsPerHz);
        TSlaveBus bus;
        const bool hex = series == QLatin1String("KM410");
        bus.AddDrive(1, series, hex ? HexParams() : DecimalParams());

        QCOMPARE(ReadWord(bus, 1, stateReg), stoppedCode);
        QCOMPARE(WriteWord(bus, 1, 0x2000, runFwd), 0);
        // The state already says forward while the output is still at 0 Hz; it follows the
        // command, not the frequency.
        QCOMPARE(ReadWord(bus, 1, stateReg), fwdCode);
        bus.Advance(500); // ramping at 10 Hz/s towards the set 10 Hz
        QCOMPARE(ReadWord(bus, 1, freqReg), uint16_t(5 * stepsPerHz));
        // 1.5 s at 10 Hz/s would give 15 Hz, so this shows that the ramp stops at the set 10 Hz.
        bus.Advance(1000);
        QCOMPARE(ReadWord(bus, 1, freqReg), uint16_t(10 * stepsPerHz));
        QVERIFY(ReadWord(bus, 1, freqReg + 4) > 0); // current flows

        // An ordinary stop ramps down at the same rate, so half a second takes the output from 10
        // to 5 Hz.
        QCOMPARE(WriteWord(bus, 1, 0x2000, stop), 0);
        bus.Advance(500);
        QCOMPARE(ReadWord(bus, 1, freqReg), uint16_t(5 * stepsPerHz));
        QCOMPARE(ReadWord(bus, 1, stateReg), fwdCode); // still turning while it decelerates
        // The stop has now lasted 1.1 s, 0.1 s more than the ramp needs. The output must rest at 0
        // and not run on into reverse.
        bus.Advance(600);
        QCOMPARE(ReadWord(bus, 1, freqReg), uint16_t(0));
        QCOMPARE(ReadWord(bus, 1, stateReg), stoppedCode);
        QCOMPARE(ReadWord(bus, 1, freqReg + 4), uint16_t(0));

        QCOMPARE(WriteWord(bus, 1, 0x2000, runRev), 0);
        QCOMPARE(ReadWord(bus, 1, stateReg), revCode);
        bus.Advance(2000);
        // OutputHz carries the direction as its sign, while the frequency register below gives the
        // magnitude.
        QCOMPARE(bus.Drive(1)->OutputHz(), -10.0);
        QCOMPARE(ReadWord(bus, 1, freqReg), uint16_t(10 * stepsPerHz)); // shown unsigned
        // The command register reads back the last command written.
        QCOMPARE(ReadWord(bus, 1, 0x2000), runRev);
    }

    void freeStopAndJog() {
        TSlaveBus bus;
        bus.AddDrive(1, QStringLiteral("KM410"), HexParams());
        QCOMPARE(WriteWord(bus, 1, 0x2000, 1), 0);
        bus.Advance(2000);
        QCOMPARE(WriteWord(bus, 1, 0x2000, 5), 0); // free stop: coasts, output off at once
        QCOMPARE(ReadWord(bus, 1, 0x7000), uint16_t(0));
        QCOMPARE(ReadWord(bus, 1, 0x3000), uint16_t(3));

        QCOMPARE(WriteWord(bus, 1, 0x2000, 4), 0); // reverse jog at P8.00 = 5.00 Hz
        bus.Advance(3000);
        QCOMPARE(bus.Drive(1)->OutputHz(), -5.0);
        QCOMPARE(ReadWord(bus, 1, 0x3000), uint16_t(2));
        // 0xF800 is P8.00, the jog frequency. It is changed while the jog runs, and the output has
        // to follow from -5 to -8 Hz without a new command.
        QCOMPARE(WriteWord(bus, 1, 0xF800, 800), 0);
        bus.Advance(1000);
        QCOMPARE(bus.Drive(1)->OutputHz(), -8.0);
    }

    void commandsNeedTheCommunicationChannel_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<uint16_t>("channelReg");
        QTest::addColumn<uint16_t>("run");
        QTest::newRow("KM410") << QStringLiteral("KM410") << uint16_t(0xF002) << uint16_t(1);
        QTest::newRow("QX530R") << QStringLiteral("QX530R") << uint16_t(102) << uint16_t(10);
    }

    void commandsNeedTheCommunicationChannel() {
        QFETCH(QString, series);
        QFETCH(uint16_t, channelReg);
        QFETCH(uint16_t, run);
        TSlaveBus bus;
        // The first argument of both helpers sets the command channel. The value 2 means
        // communication; the 0 and 1 used here leave the drive under another channel.
        bus.AddDrive(1, series, series == QLatin1String("KM410") ? HexParams(0) : DecimalParams(1));
        // Code 4 says that the drive has the register and knows the command but cannot obey now.
        QCOMPARE(WriteWord(bus, 1, 0x2000, run), 4);
        bus.Advance(1000);
        // Checked after a second so that a refused command cannot start the drive late.
        QVERIFY(!bus.Drive(1)->Running());
        // Switching the channel is enough; the same command is then accepted without adding the
        // drive again.
        QCOMPARE(WriteWord(bus, 1, channelReg, 2), 0);
        QCOMPARE(WriteWord(bus, 1, 0x2000, run), 0);
        QVERIFY(bus.Drive(1)->Running());
    }

    // An empty table has no command channel parameter that could forbid a run, so the command
    // passes and the drive ramps to 10 Hz in one second. Reading 0xF002 then fails with code 2,
    // since that register does not exist without its parameter.
    void aSeriesWithoutParametersTakesCommands() {
        TSlaveBus bus;
        bus.AddDrive(1, QStringLiteral("KM52JR"), TParamTable{});
        QCOMPARE(WriteWord(bus, 1, 0x2000, 1), 0);
        bus.Advance(1000);
        QCOMPARE(bus.Drive(1)->OutputHz(), 10.0);
        QCOMPARE(Ask(bus, 1, 3, 0xF002, 1).Exception, 2);
    }

    // Each row writes one frequency register under one frequency source. The source decides
    // whether the value counts: the rows marked as ignored are still accepted on the line but
    // leave the target at 10 Hz.
    void frequencySettings_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<uint16_t>("source");
        QTest::addColumn<uint16_t>("reg");
        QTest::addColumn<uint16_t>("value");
        QTest::addColumn<double>("hz");
        // Register 0x1000 holds a share in 0.01 % steps: 5000 of 10000 is half of the 50 Hz
        // maximum, so 25 Hz.
        QTest::newRow("share of the maximum")
            << "KM410" << uint16_t(9) << uint16_t(0x1000) << uint16_t(5000) << 25.0;
        QTest::newRow("register 10")
            << "KM410" << uint16_t(1) << uint16_t(10) << uint16_t(1234) << 12.34;
        QTest::newRow("share ignored under source 1")
            << "KM410" << uint16_t(1) << uint16_t(0x1000) << uint16_t(5000) << 10.0;
        QTest::newRow("register 10 ignored under source 9")
            << "KM410" << uint16_t(9) << uint16_t(10) << uint16_t(3000) << 10.0;
        QTest::newRow("VR740R register 8")
            << "VR740R" << uint16_t(0) << uint16_t(8) << uint16_t(2000) << 20.0;
        // The step of register 0x2001 depends on the series: 123 is 12.3 Hz here, while the DW620R
        // row needs 1234 for 12.34 Hz.
        QTest::newRow("QX530R 0x2001 in 0.1 Hz")
            << "QX530R" << uint16_t(5) << uint16_t(0x2001) << uint16_t(123) << 12.3;
        QTest::newRow("QX530R digital frequency")
            << "QX530R" << uint16_t(0) << uint16_t(100) << uint16_t(250) << 25.0;
        QTest::newRow("DW620R 0x2001 in 0.01 Hz")
            << "DW620R" << uint16_t(5) << uint16_t(0x2001) << uint16_t(1234) << 12.34;
    }

    void frequencySettings() {
        QFETCH(QString, series);
        QFETCH(uint16_t, source);
        QFETCH(uint16_t, reg);
        QFETCH(uint16_t, value);
        QFETCH(double, hz);
        TSlaveBus bus;
        // The series prefix picks the family, and with it the parameter table, the run command and
        // the monitor address used below.
        const bool decimal =
            series.startsWith(QLatin1String("QX")) || series.startsWith(QLatin1String("DW"));
        TParamTable params = decimal ? DecimalParams(2, source) : HexParams(2, source);
        if (series == QLatin1String("VR740R")) {
            // The usual source parameter is set to 9, so the target can only follow register 8 if
            // the drive looks at P0.03, set in the next line.
            params = HexParams(2, 9);
            params.Params[1].Initial = source; // P0.03 is its frequency source
        }
        // In 0.01 Hz steps 50 Hz is 5000, ten times the number for 0.1 Hz steps. The index is a
        // position in the helper's table, so reordering that table would change another parameter.
        if (series == QLatin1String("DW620R"))
            params.Params[3].Initial = 5000; // maximum 50.00 Hz in 0.01 Hz steps
        bus.AddDrive(1, series, params);
        QCOMPARE(WriteWord(bus, 1, reg, value), 0);
        // The target is known before the run command, while the drive still stands.
        QCOMPARE(bus.Drive(1)->TargetHz(), hz);
        QCOMPARE(WriteWord(bus, 1, 0x2000, decimal ? 10 : 1), 0);
        // At 10 Hz/s the highest row, 25 Hz, takes 2.5 s, so 6 s leaves each row at its target.
        bus.Advance(6000);
        QCOMPARE(bus.Drive(1)->OutputHz(), hz);
        const int steps = series == QLatin1String("QX530R") ? 10 : 100;
        // Word 1 of the monitor block is the set frequency. Rounding matters because a product
        // such as 12.34 * 100 may fall just below the whole number, and a plain cast would then
        // lose one step.
        QCOMPARE(ReadWord(bus, 1, decimal ? 1 : 0x7001), uint16_t(qRound(hz * steps)));
    }

    void monitorWordsMove() {
        TSlaveBus bus;
        bus.AddDrive(1, QStringLiteral("KM410"), HexParams());
        const auto first = Ask(bus, 1, 3, 0x7000, 32).Words;
        bus.Advance(1500);
        const auto later = Ask(bus, 1, 3, 0x7000, 32).Words;
        // One of the two words is enough, since a single one may happen to show the same value
        // twice.
        QVERIFY(first[2] != later[2] || first[15] != later[15]); // voltage ripple, analog inputs
        for (int ai = 15; ai <= 17; ++ai) {
            // Analog inputs are sent as (volts + 9.8) * 186, so 2753 turns back into about 5.0 V.
            const double volts = later[ai] / 186.0 - 9.8;
            QVERIFY2(volts > 0.5 && volts < 7.5, qPrintable(QString::number(volts)));
        }
        // The counter includes the request being answered: the first read made it 1, this one 2.
        QCOMPARE(later[31], uint16_t(2)); // requests seen by the drive
    }

    void aStopOnlyParameterIsRefusedWhileRunning() {
        TSlaveBus bus;
        bus.AddDrive(1, QStringLiteral("KM410"), HexParams());
        // The write passes at standstill first, so the later refusal comes from running and not
        // from the register being read only.
        QCOMPARE(WriteWord(bus, 1, 0xF00C, 6000), 0);
        QCOMPARE(WriteWord(bus, 1, 0x2000, 1), 0);
        QCOMPARE(WriteWord(bus, 1, 0xF00C, 5000), 4);
        QCOMPARE(WriteWord(bus, 1, 0xF011, 150), 0); // changeable at any time
    }

    void faultLogAndTrip() {
        TSlaveBus bus;
        bus.AddDrive(1, QStringLiteral("KM410"), HexParams());
        bus.AddDrive(3, QStringLiteral("QX530R"), DecimalParams());
        // The list is newest first: 5 becomes the active trip and entry A of the log, 3 is the
        // older entry B.
        bus.Drive(1)->SetFaults({5, 3});
        bus.Drive(3)->SetFaults({7});

        // State 8 means tripped. The active code is readable at two places, 0x8000 and monitor
        // word 8.
        QCOMPARE(ReadWord(bus, 1, 0x3000), uint16_t(8));
        QCOMPARE(ReadWord(bus, 1, 0x8000), uint16_t(5));
        QCOMPARE(ReadWord(bus, 1, 0x7008), uint16_t(5));
        // The log starts with the three codes in the order C, B, A. The details of A follow from
        // head[3], so the addresses 0xF911, 0xF91B and 0xF925 begin the blocks of A, B and C, ten
        // registers apart.
        const auto head = Ask(bus, 1, 3, 0xF90E, 11).Words;
        QCOMPARE(int(head.size()), 11);
        QCOMPARE(head[0], uint16_t(0));              // C: none
        QCOMPARE(head[1], uint16_t(3));              // B
        QCOMPARE(head[2], uint16_t(5));              // A, the newest
        QVERIFY(head[3] >= 1500 && head[3] <= 5000); // frequency of A, 0.01 Hz
        QVERIFY(head[5] >= 5000 && head[5] <= 6200); // bus voltage of A, 0.1 V
        const auto b = Ask(bus, 1, 3, 0xF91B, 8).Words;
        QCOMPARE(int(b.size()), 8);
        // b[6] and head[9] are the same field, the seventh, in the blocks of B and A; it grows
        // with time.
        QVERIFY(b[0] != 0 && b[6] < head[9]); // B happened before A
        // Two faults were set, so the block of the third entry stays zero.
        QCOMPARE(Ask(bus, 1, 3, 0xF925, 8).Words, std::vector<uint16_t>(8, 0));

        QCOMPARE(WriteWord(bus, 1, 0x2000, 1), 4); // a tripped drive takes only a reset
        // Command 7 resets the trip. The drive is then stopped, not running, and needs a new run
        // command.
        QCOMPARE(WriteWord(bus, 1, 0x2000, 7), 0);
        QCOMPARE(ReadWord(bus, 1, 0x3000), uint16_t(3));
        QCOMPARE(ReadWord(bus, 1, 0x8000), uint16_t(0));
        QCOMPARE(ReadWord(bus, 1, 0xF910), uint16_t(5)); // the log keeps it
        QCOMPARE(WriteWord(bus, 1, 0x2000, 1), 0);

        // On the decimal family words 27 and 28 hold the active fault and the state, which is
        // again 8 for tripped.
        const auto dec = Ask(bus, 3, 3, 27, 2).Words;
        QCOMPARE(dec, (std::vector<uint16_t>{7, 8}));
        // Registers 803 to 805 list the codes newest first, the reverse of the order at 0xF90E.
        QCOMPARE(Ask(bus, 3, 3, 803, 3).Words, (std::vector<uint16_t>{7, 0, 0}));
        QCOMPARE(ReadWord(bus, 3, 0xF910), uint16_t(7));
        // The reset command of this family is 16; afterwards state 1 means stopped.
        QCOMPARE(WriteWord(bus, 3, 0x2000, 16), 0);
        QCOMPARE(Ask(bus, 3, 3, 27, 2).Words, (std::vector<uint16_t>{0, 1}));
    }

    // Follows a recording as a master would: set position and level, arm a channel, poll the
    // status, then read the four traces. The motor runs first so that the speed trace has
    // something to show.
    void triggeredCapture() {
        TSlaveBus bus;
        bus.AddDrive(1, QStringLiteral("KM410"), HexParams());
        QCOMPARE(WriteWord(bus, 1, 0x2000, 1), 0);
        bus.Advance(1500); // 10 Hz, about 300 rpm
        QCOMPARE(ReadWord(bus, 1, 0x1105), uint16_t(0));

        // 9.8 * 186 is 1822.8, rounded to 1823.
        const uint16_t level = 1823; // 0 V: (0 + 9.8) * 186
        // The trigger is to sit at sample 100, which is why samples 90 and 110 are compared below.
        QCOMPARE(WriteWord(bus, 1, 0x1103, 100), 0);
        QCOMPARE(WriteWord(bus, 1, 0x1102, level), 0);
        // This write arms the recorder, so level and position have to be in place before it.
        QCOMPARE(WriteWord(bus, 1, 0x1101, 0x1101), 0);
        // The low byte is the progress: 0 while waiting, 1 once the recording is complete.
        QCOMPARE(ReadWord(bus, 1, 0x1105) & 0xFF, 0);
        int waited = 0;
        // The cap of 2000 ms ends the loop if the recording never completes; the check below then
        // fails instead of the test hanging.
        while ((ReadWord(bus, 1, 0x1105) & 0xFF) != 1 && waited < 2000) {
            bus.Advance(100);
            waited += 100;
        }
        QVERIFY2(waited <= 1000, "the recording completes within a second");

        std::vector<uint16_t> trace[4];
        for (int area = 0; area < 4; ++area) {
            // A trace has 1000 samples, but one Modbus read carries at most 125 registers, so it
            // is fetched in ten blocks of 100. The areas lie 0x400 apart: block 9 of the first
            // starts at 0x2010 + 900 = 0x2394.
            for (int block = 0; block < 10; ++block) {
                const TAnswer a =
                    Ask(bus, 1, 3, uint16_t(0x2010 + area * 0x400 + block * 100), 100);
                QCOMPARE(int(a.Words.size()), 100);
                trace[area].insert(trace[area].end(), a.Words.begin(), a.Words.end());
            }
        }
        auto volts = [](uint16_t raw) { return raw / 186.0 - 9.8; };
        // CH1 crosses the trigger level rising at the trigger sample.
        QVERIFY(trace[0][90] < level && trace[0][110] > level);
        for (uint16_t s : trace[0]) QVERIFY(volts(s) > -6.2 && volts(s) < 6.2);
        for (uint16_t s : trace[2]) // a square wave of 0 V and 5 V
            QVERIFY(std::abs(volts(s)) < 0.1 || std::abs(volts(s) - 5.0) < 0.1);
        // This trace holds plain rpm, so it is compared without the voltage scaling.
        for (uint16_t s : trace[3]) QVERIFY(s > 280 && s < 310); // the motor speed
        // 0x2010 + 1000 is 0x23F8, the first address after the samples. The 24 registers up to the
        // next area do not exist.
        QCOMPARE(Ask(bus, 1, 3, 0x23F8, 1).Exception, 2);

        // Arming again restarts the wait.
        QCOMPARE(WriteWord(bus, 1, 0x1101, 0x1201), 0);
        QCOMPARE(ReadWord(bus, 1, 0x1105), uint16_t(0));
    }

    // Preset sets up a drive before the test or user talks to it, so it may pass write protection
    // and limits. A register the drive lacks, its run state and an unknown command stay refused.
    void presetsSkipRightsButNotExistence_data() {
        QTest::addColumn<uint16_t>("reg");
        QTest::addColumn<uint16_t>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("factory parameter") << uint16_t(0xF708) << uint16_t(4200) << true;
        QTest::newRow("beyond the limits") << uint16_t(0xF011) << uint16_t(65535) << true;
        QTest::newRow("frequency") << uint16_t(10) << uint16_t(2500) << true;
        QTest::newRow("run state") << uint16_t(0x3000) << uint16_t(1) << false;
        QTest::newRow("missing register") << uint16_t(0x1234) << uint16_t(1) << false;
        QTest::newRow("unknown command") << uint16_t(0x2000) << uint16_t(99) << false;
    }

    void presetsSkipRightsButNotExistence() {
        QFETCH(uint16_t, reg);
        QFETCH(uint16_t, value);
        QFETCH(bool, accepted);
        TSlaveBus bus;
        // Channel 0 would refuse run commands from the bus, which must not hinder a preset.
        TSimDrive* d = bus.AddDrive(1, QStringLiteral("KM410"), HexParams(0));
        QString error;
        QCOMPARE(d->Preset(reg, value, &error), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        // Reading over the bus proves that the value reached the register a master sees. A refusal
        // has to name the register as 0x and four capital hex digits, such as 0x1234.
        if (accepted)
            QCOMPARE(ReadWord(bus, 1, reg), value);
        else
            QVERIFY(error.contains(QStringLiteral("0x") +
                                   QString::number(reg, 16).toUpper().rightJustified(4, u'0')));
    }

    // Builds a small database with one row for each special case of loading: model-dependent
    // defaults, a negative default, a repeated address, unusable limits and a row of another
    // series. Seven rows go in and five parameters must come out.
    void loadsParametersFromTheDatabase() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.db"));
        sqlite3* db = nullptr;
        // SQLite expects the file name in UTF-8.
        QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        const char* sql =
            "CREATE TABLE KM410 (FunctNo TEXT, ID INTEGER, Name TEXT, Default1 INTEGER, MaxValue "
            "TEXT,"
            " MinValue TEXT, DotPosition INTEGER, Reserved INTEGER, DetailDesc TEXT, Unit TEXT,"
            " Attribute INTEGER, DevType TEXT);"
            "INSERT INTO KM410 VALUES ('P1.03', 61699, 'I', 17777, '34.00', '0.01', 2, 0, '', 'A', "
            "1, 'KM410');"
            "INSERT INTO KM410 VALUES ('P1.06', 61702, 'R', 17778, '1.000', '0.001', 3, 0, '', '', "
            "1, 'KM410');"
            "INSERT INTO KM410 VALUES ('P4.14', 62478, 'S', -5, '100.0', '-100.0', 1, 0, '', '%', "
            "0, 'KM410');"
            "INSERT INTO KM410 VALUES ('P0.02', 61442, 'C', 2, '2', '0', 0, 0, '', '', 0, 'KM410');"
            "INSERT INTO KM410 VALUES ('P0.02', 61442, 'again', 1, '2', '0', 0, 0, '', '', 0, "
            "'KM410');"
            "INSERT INTO KM410 VALUES ('P7.00', 63232, 'X', 17776, 'abc', '', 0, 0, '', '', 4, "
            "'KM410');"
            "INSERT INTO KM410 VALUES ('P1.00', 100, 'other series', 5, '9', '0', 0, 0, '', '', 0, "
            "'QX530R');";
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before loading, since Load opens the file by name.
        sqlite3_close(db);

        TParamTable t;
        QCOMPARE(t.Load(file, QStringLiteral("KM410")), QString());
        QCOMPARE(int(t.Params.size()), 5);
        QCOMPARE(t.Params.front().Id, uint16_t(61442));   // ordered by address, one per address
        QCOMPARE(t.Find(61699)->Initial, uint16_t(1700)); // model dependent: middle of 0.01..34.00
        // Limits 0.001 and 1.000 with three decimals are 1 and 1000; their middle 500.5 is cut to
        // 500.
        QCOMPARE(t.Find(61702)->Initial, uint16_t(500));
        QCOMPARE(t.Find(62478)->Initial, uint16_t(65531)); // -5 as a register
        QVERIFY(t.Find(62478)->Signed());
        QVERIFY(t.Find(62478)->InLimits(65436)); // -100.0
        // With one decimal place 1001 means 100.1, just above the maximum of 100.0.
        QVERIFY(!t.Find(62478)->InLimits(1001));
        const TParamDef* odd = t.Find(63232); // no limits, unknown attribute: read only
        QVERIFY(odd && !odd->Max && !odd->Min && odd->ReadOnly());
        QCOMPARE(odd->Initial, uint16_t(0));
        // The row with address 100 is in the same table but has another DevType, so it is left
        // out.
        QVERIFY(!t.Find(100));

        QVERIFY(
            !t.Load(dir.filePath(QStringLiteral("missing.db")), QStringLiteral("KM410")).isEmpty());
        // A failed load also clears the five parameters of the first one, so that old values
        // cannot pass for loaded ones.
        QVERIFY(t.Params.empty());
    }
};

QTEST_GUILESS_MAIN(TestSimDrive)
#include "test_sim_drive.moc"
