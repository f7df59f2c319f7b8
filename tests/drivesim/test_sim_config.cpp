// The drivesim command line: what it accepts, how it refuses, and the bus it builds.

#include "SamplePaths.h"
#include "SimConfig.h"

#include <QtTest>

// Runs command lines through ParseCommandLine and hands the filled TSimConfig to BuildBus, which
// puts the drives on a TSlaveBus. Both functions return a text that is empty on success, so
// acceptance is compared with an empty string and a refusal is searched for a telling fragment.
// Mistakes visible in the words alone are refused while parsing; those that depend on which drives
// and registers exist come out of BuildBus. DevTypeValues is tested apart, on plain section lines.
class TestSimConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // parses() splits a row at single spaces, so an argument cannot contain a space, and a doubled
    // space would add an empty argument. The error column holds just the fragment that points at
    // the culprit, which leaves the rest of the wording free.
    void parses_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("error"); // a part of the error text; empty when accepted

        QTest::newRow("link and drives") << "--link /tmp/x --drive 1:KM410 --drive 3:QX530R"
                                         << "";
        QTest::newRow("device and appdir") << "--device /dev/ttyUSB1 --baud 115200 --appdir /a"
                                           << "";
        // The two literals join into one string; the space after 0.05 keeps it apart from --split.
        QTest::newRow("all line faults") << "--link l --drive 1:KM410 --drop 0.1 --bad-crc 0.05 "
                                            "--split --delay 5 --baud-delay --seed 9 --log f"
                                         << "";
        // Registers may be decimal or hexadecimal, --faults works with and without an address, and
        // -1 is a valid register value because negatives are stored in two's complement.
        QTest::newRow("faults and presets")
            << "--link l --drive 1:KM410 --faults 5,3 --faults 1:2 --set 1:0xF002=1 --set 1:10=-1"
            << "";
        QTest::newRow("refusals") << "--link l --drive 1:KM410 --refuse 1:0x1101 --refuse 1:7=3"
                                  << "";
        // Code 0 is what a drive's Write returns for success, so a refusal cannot carry it.
        QTest::newRow("refuse code 0") << "--link l --drive 1:KM410 --refuse 1:0x1101=0"
                                       << "exception code";
        QTest::newRow("refuse no register") << "--link l --drive 1:KM410 --refuse 1"
                                            << "ADDR:REG";
        // Help is accepted although neither a line nor a drive is named, which the rows below
        // refuse.
        QTest::newRow("help") << "--help"
                              << "";
        QTest::newRow("no line") << "--drive 1:KM410"
                                 << "--link";
        QTest::newRow("two lines") << "--link a --device b --drive 1:KM410"
                                   << "--link";
        QTest::newRow("no drives") << "--link a"
                                   << "no drives";
        // --drive and --appdir are two sources for the list of drives, so one command line may use
        // just one of them.
        QTest::newRow("drives twice") << "--link a --drive 1:KM410 --appdir d"
                                      << "not both";
        // Modbus slaves have addresses 1 to 247, and 0 is the broadcast address. This row and the
        // next sit just outside both ends.
        QTest::newRow("address 0") << "--link a --drive 0:KM410"
                                   << "1..247";
        QTest::newRow("address 248") << "--link a --drive 248:KM410"
                                     << "1..247";
        QTest::newRow("no series") << "--link a --drive 1:"
                                   << "ADDR:SERIES";
        QTest::newRow("same address") << "--link a --drive 1:KM410 --drive 1:QX530R"
                                      << "twice";
        // Shares are fractions from 0 to 1, not percentages.
        QTest::newRow("share above 1") << "--link a --drive 1:KM410 --drop 1.5"
                                       << "--drop";
        QTest::newRow("share no number") << "--link a --drive 1:KM410 --bad-crc x"
                                         << "--bad-crc";
        QTest::newRow("negative delay") << "--link a --drive 1:KM410 --delay -1"
                                        << "--delay";
        QTest::newRow("bad baud") << "--link a --drive 1:KM410 --baud fast"
                                  << "--baud";
        QTest::newRow("four faults") << "--link a --drive 1:KM410 --faults 1,2,3,4"
                                     << "three";
        // A fault register reads 0 when there is no fault, so 0 cannot be listed as one.
        QTest::newRow("fault code 0") << "--link a --drive 1:KM410 --faults 0"
                                      << "1..255";
        QTest::newRow("set without value") << "--link a --drive 1:KM410 --set 1:0xF002"
                                           << "ADDR:REG=VALUE";
        // 70000 does not fit a 16-bit register number; cut to 16 bits it would silently address
        // register 4464. The next row guards the value in the same way, where 65536 would become
        // 0.
        QTest::newRow("set register too big") << "--link a --drive 1:KM410 --set 1:70000=1"
                                              << "register";
        QTest::newRow("set value too big") << "--link a --drive 1:KM410 --set 1:10=65536"
                                           << "value";
        QTest::newRow("unknown option") << "--link a --drive 1:KM410 --fast"
                                        << "fast";
        QTest::newRow("stray argument") << "--link a --drive 1:KM410 extra"
                                        << "extra";
        // Unlike --drive, --faults, --set and --refuse, the line may be given once.
        QTest::newRow("link twice") << "--link a --link b --drive 1:KM410"
                                    << "more than once";
    }

    void parses() {
        QFETCH(QString, args);
        QFETCH(QString, error);
        TSimConfig config;
        const QString result = ParseCommandLine(args.split(QLatin1Char(' ')), config);
        // Every string contains the empty string, so without this branch an unexpected refusal
        // would pass in the rows that should be accepted.
        if (error.isEmpty())
            QCOMPARE(result, QString());
        else
            QVERIFY2(result.contains(error), qPrintable(result));
    }

    void valuesReachTheConfiguration() {
        TSimConfig c;
        QCOMPARE(ParseCommandLine(
                     QStringLiteral("--link l --drive 2:KM410 --drop 0.25 --split --delay 7 "
                                    "--baud 19200 --baud-delay --seed 4 --faults 2:5,3 "
                                    "--set 2:0x1000=-2")
                         .split(QLatin1Char(' ')),
                     c),
                 QString());
        QCOMPARE(c.Bus.DropShare, 0.25);
        QVERIFY(c.Bus.SplitReplies && c.Bus.WireTiming);
        QCOMPARE(c.Bus.ReplyDelayMs, 7);
        QCOMPARE(c.Bus.Baud, 19200);
        QCOMPARE(c.Bus.Seed, 4u);
        QCOMPARE(c.Faults.front().Address, 2);
        QCOMPARE(c.Faults.front().Codes, (std::vector<uint8_t>{5, 3}));
        QCOMPARE(c.Presets.front().Reg, uint16_t(0x1000));
        // -2 is kept as 65536 - 2 = 65534, which is 0xFFFE.
        QCOMPARE(c.Presets.front().Value, uint16_t(0xFFFE));
        QVERIFY(c.DbFile.isEmpty());

        // The same c is filled again. The --drive of the first call must not count against
        // --appdir here, since the two together are refused.
        QCOMPARE(ParseCommandLine({QStringLiteral("--link"), QStringLiteral("l"),
                                   QStringLiteral("--appdir"), QStringLiteral("/inst")},
                                  c),
                 QString());
        QCOMPARE(c.DbFile, QStringLiteral("/inst/Lst/InverterD.jpg"));
    }

    void buildsTheBus() {
        const QString sample = SampleDir();
        TSimConfig c;
        QCOMPARE(ParseCommandLine({QStringLiteral("--link"), QStringLiteral("l"),
                                   QStringLiteral("--appdir"), sample, QStringLiteral("--faults"),
                                   QStringLiteral("2:5,3"), QStringLiteral("--faults"),
                                   QStringLiteral("4"), QStringLiteral("--set"),
                                   QStringLiteral("1:0xF011=300"), QStringLiteral("--refuse"),
                                   QStringLiteral("4:0x1101=6")},
                                  c),
                 QString());
        TSlaveBus bus;
        QStringList notes;
        QCOMPARE(BuildBus(c, bus, notes), QString());
        // The count and the series below come from the sample installation, so they change with
        // its files.
        QCOMPARE(int(bus.Drives().size()), 4);
        QCOMPARE(bus.Drive(3)->Series(), QStringLiteral("QX530R"));
        QCOMPARE(bus.Drive(4)->Series(), QStringLiteral("KM52J"));
        QCOMPARE(bus.Drive(2)->FaultCode(), uint16_t(4)); // the later list for every drive wins
        QCOMPARE(bus.Drive(1)->FaultCode(), uint16_t(4));
        QCOMPARE(*bus.Drive(1)->ParamValue(0xF011), uint16_t(300));
        // The refusal belongs to one register: 0x1101 answers with the chosen code 6, while its
        // neighbour 0x1102 still takes a write.
        QCOMPARE(bus.Drive(4)->Write(0x1101, 0x1101), uint8_t(6));
        QCOMPARE(bus.Drive(4)->Write(0x1102, 2000), uint8_t(0));

        // These lines parse without error because the parser does not know the drives. BuildBus
        // then refuses three for naming the absent address 9 and the last for presetting register
        // 0x3000.
        for (const QString& bad :
             {QStringLiteral("--set 9:10=1"), QStringLiteral("--faults 9:1"),
              QStringLiteral("--refuse 9:10"), QStringLiteral("--set 1:0x3000=1")}) {
            TSimConfig b;
            QCOMPARE(ParseCommandLine(
                         (QStringLiteral("--link l --appdir ") + sample + QLatin1Char(' ') + bad)
                             .split(QLatin1Char(' ')),
                         b),
                     QString());
            TSlaveBus other;
            QVERIFY2(!BuildBus(b, other, notes).isEmpty(), qPrintable(bad));
        }

        TSimConfig missing;
        ParseCommandLine(
            QStringLiteral("--link l --drive 1:KM410 --db /no/such.db").split(QLatin1Char(' ')),
            missing);
        TSlaveBus none;
        // The missing database shows when the bus is built, and the text names the file so that
        // the user can find it.
        QVERIFY(BuildBus(missing, none, notes).contains(QStringLiteral("/no/such.db")));

        TSimConfig nodb;
        ParseCommandLine(QStringLiteral("--link l --drive 1:KM410").split(QLatin1Char(' ')), nodb);
        TSlaveBus bare;
        // The earlier builds were given the same list, so it is emptied to make the count below
        // belong to this build.
        notes.clear();
        QCOMPARE(BuildBus(nodb, bare, notes), QString());
        QCOMPARE(notes.size(), 1); // the drives have no parameters
    }

    void readsTheDevTypeSectionAsTheProgramDoes() {
        QCOMPARE(DevTypeValues({QStringLiteral("Model A=KM410"), QStringLiteral("Model B=KM470")}),
                 (QStringList{QStringLiteral("KM410"), QStringLiteral("KM470")}));
        // A two-character key ends the reading: Model C comes after it and is lost, although its
        // own line is well formed.
        QCOMPARE(DevTypeValues({QStringLiteral("Model A=KM410"), QStringLiteral("ab=X"),
                                QStringLiteral("Model C=Y")}),
                 QStringList{QStringLiteral("KM410")});
        // The key length has an upper edge too: 28 characters are still read, 29 are not.
        QCOMPARE(DevTypeValues({QString(28, u'k') + QStringLiteral("=A"),
                                QString(29, u'k') + QStringLiteral("=B")}),
                 QStringList{QStringLiteral("A")});
    }
};

QTEST_GUILESS_MAIN(TestSimConfig)
#include "test_sim_config.moc"
