/*
 * Checks the settings from both ends: reading an INI file into TSettings, with defaults for what
 * is absent or malformed, and writing back only the groups whose change flags are set. A typical
 * write test passes changedSettings() and some flags to SaveChangedSettings, then compares the
 * file left on disk, through entries() where the order of lines matters and as raw bytes where
 * spacing and line ends do. The key lists hold the lines expected of each group, so they must
 * change together with the values in changedSettings().
 */
#include "app/Settings.h"
#include "app/SettingsWrite.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DevTypes.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"
#include "link/CommLayer.h"

#include "FakeSerialPort.h"

#include "TestFiles.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QTest>

namespace {
// The file as it reads: comments, "[Section]" headers and "Section/key=value" lines, in file
// order, blank lines left out.
QStringList entries(const QString& path) {
    QStringList out;
    QString section;
    for (const QByteArray& raw : ReadFile(path).split('\n')) {
        // Trimming drops the CR of a CRLF file and the outer blanks, so a change in line ends or
        // trailing spaces can't be seen here; the byte-for-byte test compares ReadFile output
        // instead.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Drops the two brackets: "[SYS]" becomes "SYS", the prefix of the lines after it, so
            // "SYS/DlgHeight=1" and "LayOut/DlgHeight=1" stay apart. A key before the first header
            // gets an empty prefix, "/key=value".
            section = line.mid(1, line.size() - 2);
            out << line;
        } else if (line.startsWith(QLatin1Char(';'))) {
            out << line;
        } else {
            out << section + QLatin1Char('/') + line;
        }
    }
    return out;
}

// Every value differs from its default.
TSettings changedSettings() {
    TSettings s;
    s.ShowTree = true, s.TreeWidth = 210, s.PanelLeft = 11, s.PanelTop = 22;
    s.DispGrid = QStringLiteral("0050");
    s.faultHei = 361, s.faultWid = 951, s.faultGrid = QStringLiteral("0051");
    s.DebugHei = 311, s.DebugWid = 641, s.DebugTime = QStringLiteral("250");
    s.DebugGrid = QStringLiteral("0052");
    // Fields with a common default get different numbers: the Dlg and Serial heights both default
    // to 580 and become 581 and 582, so a group that writes another group's field fails its
    // comparison.
    s.DlgHeight = 581, s.DlgWidth = 952, s.DlgInd = 3, s.DlgGrid = QStringLiteral("0053");
    s.SerialHeight = 582, s.SerialWidth = 953, s.SerialGrid = QStringLiteral("0054");
    s.SerialShow = false;
    s.Labels = {{"01012C0096", "0C0009000102"}, {"0200100020", "0A0001000000"}};
    s.COM = QStringLiteral("/dev/ttyUSB0"), s.BandRate = 19200, s.TimeMs = 90, s.OutTimeMs = 30;
    s.FaseSend = true;
    s.Stretch = false, s.English = true, s.Background = QStringLiteral("bk.jpg"), s.FormMax = true;
    s.FormHeight = 700, s.FormWidth = 1000;
    s.OsciCB_CH = {true, false, true, false}, s.Osci_Val = {1, 2, 3, 4};
    s.OsciHeight = 451, s.OsciWidth = 955, s.OsciGrid = QStringLiteral("0055");
    // Keys that are never written.
    s.Company = QStringLiteral("ACME"), s.Kp = 1, s.KpOffset = 2, s.SerialPrint = 1;
    return s;
}

// The lines each group writes for changedSettings(), in write order.
const QStringList TreeKeys{"SYS/ShowTree=1", "SYS/TreeWidth=210", "SYS/PanelLeft=11",
                           "SYS/PanelTop=22"};
const QStringList DispKeys{"LayOut/DispGrid=0050"};
const QStringList FaultKeys{"LayOut/faultHei=361", "LayOut/faultWid=951", "LayOut/faultGrid=0051"};
const QStringList DebugKeys{"LayOut/DebugHei=311", "LayOut/DebugWid=641", "LayOut/DebugTime=250",
                            "LayOut/DebugGrid=0052"};
const QStringList DlgKeys{"LayOut/DlgHeight=581", "LayOut/DlgWidth=952", "LayOut/DlgInd=3",
                          "LayOut/DlgGrid=0053"};
const QStringList SerialLayOutKeys{"LayOut/SerialHeight=582", "LayOut/SerialWidth=953",
                                   "LayOut/SerialGrid=0054"};
const QStringList SerialSysKeys{"SYS/SerialShow=0"};
const QStringList LabelKeys{"Labels/01012C0096=0C0009000102", "Labels/0200100020=0A0001000000"};
const QStringList PortKeys{"Device/COM=/dev/ttyUSB0", "Device/BandRate=19200", "Device/TimeMs=90",
                           "Device/OutTimeMs=30", "Device/FaseSend=1"};
const QStringList DesktopKeys{"SYS/Stretch=0", "SYS/English=1",      "SYS/Background=bk.jpg",
                              "SYS/FormMax=1", "SYS/FormHeight=700", "SYS/FormWidth=1000"};
// The arrays become numbered keys that count from 1: OsciCB_CH[0] is OsciCB_CH1, and Osci_Val[3]
// is Osci_Val4.
const QStringList OsciKeys{"SYS/OsciCB_CH1=1",  "SYS/OsciCB_CH2=0", "SYS/OsciCB_CH3=1",
                           "SYS/OsciCB_CH4=0",  "SYS/Osci_Val1=1",  "SYS/Osci_Val2=2",
                           "SYS/Osci_Val3=3",   "SYS/Osci_Val4=4",  "SYS/OsciHeight=451",
                           "SYS/OsciWidth=955", "SYS/OsciGrid=0055"};
} // namespace

// QTest runs the test functions and their data rows on one object, so they share FDir and whatever
// files earlier ones left there. Each test needs file names of its own, and never.ini and
// missing.ini must not be created at all.
class TestSettingsFile : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void readGivesDefaultsForMissingKeysAndBadValues() {
        const QString file = path("read.ini");
        WriteFile(file, "[SYS]\nShowTree=2\nTreeWidth=12x\nStretch=0\nKp=200.5\nKpOffset=abc\n"
                        "FormHeight=\nOsci_Val2=7\nOsciCB_CH3=0\n"
                        "[DevType]\n Model A = KM410 \nModel B=KM470\n"
                        "[Labels]\n0200100020=0C0009000103\n01012C0096=0C0009000102\n");
        TSettings s;
        s.Read(TIniFile(file));
        QCOMPARE(s.ShowTree, true); // any non-zero integer is true
        // The whole text must be a number: "12x" isn't cut to 12 but gives the default 150, as
        // "abc" gives 9.8 and the empty FormHeight gives 800.
        QCOMPARE(s.TreeWidth, 150);
        QCOMPARE(s.Stretch, false);
        QCOMPARE(s.Kp, 200.5f);
        QCOMPARE(s.KpOffset, 9.8f);
        QCOMPARE(s.FormHeight, 800);
        // The key's number counts from 1, so Osci_Val2 fills index 1 and, in the next check,
        // OsciCB_CH3 clears index 2; the absent keys keep 0 and true.
        QCOMPARE(s.Osci_Val, (std::array<uint8_t, 4>{0, 7, 0, 0}));
        QCOMPARE(s.OsciCB_CH, (std::array<bool, 4>{true, true, false, true}));
        QCOMPARE(s.DevType, (QStringList{"Model A=KM410", "Model B=KM470"}));
        QCOMPARE(s.Labels, (std::vector<TLabelLine>{{"0200100020", "0C0009000103"},
                                                    {"01012C0096", "0C0009000102"}}));

        // A missing file: every default, also over a model read before.
        s.Read(TIniFile(path("missing.ini")));
        QCOMPARE(s.Company, QString());
        QCOMPARE(s.ShowTree, false);
        QCOMPARE(s.Stretch, true);
        QCOMPARE(s.FormMax, false);
        QCOMPARE(s.FormHeight, 800);
        QCOMPARE(s.FormWidth, 1100);
        QCOMPARE(s.PanelLeft, 1);
        QCOMPARE(s.PanelTop, 200);
        QCOMPARE(s.Kp, 186.0f);
        QCOMPARE(s.KpOffset, 9.8f);
        QCOMPARE(s.SerialShow, true);
        QCOMPARE(s.Osci_Val, (std::array<uint8_t, 4>{}));
        QCOMPARE(s.OsciCB_CH, (std::array<bool, 4>{true, true, true, true}));
        QCOMPARE(s.OsciHeight, 450);
        QCOMPARE(s.OsciWidth, 950);
        QCOMPARE(s.BandRate, 9600);
        QCOMPARE(s.COM, QStringLiteral("COM2"));
        QCOMPARE(s.TimeMs, 80);
        QCOMPARE(s.OutTimeMs, 20);
        QCOMPARE(s.FaseSend, false);
        QCOMPARE(s.DlgHeight, 580);
        QCOMPARE(s.DlgWidth, 950);
        QCOMPARE(s.DebugHei, 310);
        QCOMPARE(s.DebugWid, 640);
        QCOMPARE(s.DebugTime, QStringLiteral("200"));
        QCOMPARE(s.faultHei, 360);
        QCOMPARE(s.faultWid, 950);
        QCOMPARE(s.SerialHeight, 580);
        QCOMPARE(s.SerialWidth, 950);
        QCOMPARE(s.SerialPrint, 3582);
        // Both lists held two lines from the first read; a read that appended would leave them
        // here.
        QVERIFY(s.DevType.isEmpty());
        QVERIFY(s.Labels.empty());
    }

    // Every line of a section list counts, in file order: two device types with one display
    // name keep their own series, a type line without '=' stops the list with its message,
    // and two series entries with one key poll two blocks.
    void sectionListsKeepEveryLine() {
        TCommLayer comm;
        TFakeSerialPort port;
        TDevList list(comm, port, false);
        WriteFile(path("SysSet.dll"), "[DevType]\nPump line=KM410\nPump line=QX530R\n"
                                      "not a type\nFan line=KM410\n");
        WriteFile(path("serials.dll"), "[KM410]\n037000=000A5A\n037000=00205A\n");
        TSettings settings;
        settings.Read(TIniFile(path("SysSet.dll")));
        TDevTypes types;
        types.ParseDevTypes(settings.DevType, comm);
        QCOMPARE(*types.DevTypeValues, (QStringList{"KM410", "QX530R"}));
        // Index 1 is the second Pump line. A map keyed by name would have merged it with the first
        // and lost either KM410 or QX530R.
        QCOMPARE(types.DevTypeNameOf(1), QStringLiteral("Pump line"));
        QCOMPARE(comm.MessList.size(), size_t(1));
        QCOMPARE(comm.MessList[0].sInfo, QStringLiteral("error input not a type"));

        list.AddDevice(QStringLiteral("hex"), QStringLiteral("010000000100"));
        list.AddDevice(QStringLiteral("dec"), QStringLiteral("020000000001"));
        SetupDevices(list, &*types.DevTypeValues, path("serials.dll"));
        QCOMPARE(list.FDeviceDatas[1]->sType, QStringLiteral("QX530R"));
        // Each entry is a 1, then the bytes of the key and of the value: 037000 gives 03, 70, 00
        // and 000A5A gives 00, 0A, 5A, the last being 90 in decimal. The second line differs only
        // in 20 for 0A, so keeping one line a key would lose a block. The QX530R device has no
        // section in serials.dll and adds nothing.
        const std::vector<TCmdEntry> expected{{1, 3, 0x70, 0x00, 0x00, 0x0A, 90},
                                              {1, 3, 0x70, 0x00, 0x00, 0x20, 90}};
        QCOMPARE(comm.IdleCmdList, expected);
    }

    void nothingChangedLeavesTheFileAlone() {
        int channelSaves = 0;
        const TSaveOsciChannels save = [&] {
            ++channelSaves;
            return TResult::Success();
        };
        const QString missing = path("never.ini");
        QVERIFY(SaveChangedSettings(missing, 0, changedSettings(), save).Ok());
        QVERIFY(!QFileInfo::exists(missing));

        const QString file = path("kept.ini");
        // Chosen so that a rewrite would show: the stored ShowTree differs from the model's, and
        // the spacing, the trailing comment and the CRLF could get lost in one.
        const QByteArray text = "[SYS]\r\nShowTree = 0 ; odd spacing\r\n";
        WriteFile(file, text);
        QVERIFY(SaveChangedSettings(file, 0, changedSettings(), save).Ok());
        QCOMPARE(ReadFile(file), text);
        QCOMPARE(channelSaves, 0);

        // Only the channel file changed: the settings file is still not written.
        QVERIFY(
            SaveChangedSettings(missing, ChangeFlag::OsciChannels, changedSettings(), save).Ok());
        QCOMPARE(channelSaves, 1);
        QVERIFY(!QFileInfo::exists(missing));
    }

    // The flags are written as numbers, not as ChangeFlag names, so a constant given another bit
    // fails its row. Each expected list opens with a section header because the row starts without
    // a file.
    void eachGroupWritesExactlyItsKeys_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("0x0010 tree and panel") << 0x0010 << QStringList{"[SYS]"} + TreeKeys;
        QTest::newRow("0x0001 monitor grid") << 0x0001 << QStringList{"[LayOut]"} + DispKeys;
        QTest::newRow("0x0040 fault window") << 0x0040 << QStringList{"[LayOut]"} + FaultKeys;
        QTest::newRow("0x0080 batch window") << 0x0080 << QStringList{"[LayOut]"} + DebugKeys;
        QTest::newRow("0x0002 parameter list") << 0x0002 << QStringList{"[LayOut]"} + DlgKeys;
        // The one group that spreads over two sections: written alone to a new file, its [LayOut]
        // keys come first and so open the file, with [SYS] after them.
        QTest::newRow("0x0400 read-out window")
            << 0x0400
            << QStringList{"[LayOut]"} + SerialLayOutKeys + QStringList{"[SYS]"} + SerialSysKeys;
        QTest::newRow("0x0008 labels") << 0x0008 << QStringList{"[Labels]"} + LabelKeys;
        QTest::newRow("0x0004 port") << 0x0004 << QStringList{"[Device]"} + PortKeys;
        QTest::newRow("0x0020 desktop") << 0x0020 << QStringList{"[SYS]"} + DesktopKeys;
        QTest::newRow("0x0100 oscilloscope, in SYS") << 0x0100 << QStringList{"[SYS]"} + OsciKeys;
        // All at once: the groups go in their fixed order, which decides where new keys land.
        QTest::newRow("all") << 0x07FF
                             << QStringList{"[SYS]"} + TreeKeys + SerialSysKeys + DesktopKeys +
                                    OsciKeys + QStringList{"[LayOut]"} + DispKeys + FaultKeys +
                                    DebugKeys + DlgKeys + SerialLayOutKeys +
                                    QStringList{"[Labels]"} + LabelKeys + QStringList{"[Device]"} +
                                    PortKeys;
    }

    // In the "all" row a section's place comes from the first group that writes to it: tree and
    // panel open [SYS], the monitor grid [LayOut], then come labels and port. Later groups add to
    // the end of a section already there, which is why SerialShow stands in [SYS] ahead of the
    // desktop keys. 0x07FF also holds 0x0200, which has no row of its own and adds no line.
    void eachGroupWritesExactlyItsKeys() {
        QFETCH(int, flags);
        QFETCH(QStringList, expected);
        // The row's tag is the file name, so every row starts from an absent file; a tag with a
        // slash would name a folder that doesn't exist.
        const QString file = path(QTest::currentDataTag());
        QVERIFY(
            SaveChangedSettings(file, static_cast<uint16_t>(flags), changedSettings(), {}).Ok());
        QCOMPARE(entries(file), expected);
    }

    void existingFileKeepsItsOrderCommentsAndOtherKeys() {
        const QString file = path("order.ini");
        WriteFile(file, "; DriveDesk settings\n"
                        "[Device]\nFaseSend=0\n; the port\nCOM=COM7\nOther=keep\n"
                        "[SYS]\nPanelTop=5\nCompany=ACME\nShowTree=0\nKp=200\n"
                        "[Labels]\n0300000000=0C0000000000\n"
                        "[LayOut]\nfaultGrid=0013\nDispGrid=0099\n");
        const uint16_t flags = ChangeFlag::Port | ChangeFlag::TreePanel | ChangeFlag::Labels;
        QVERIFY(SaveChangedSettings(file, flags, changedSettings(), {}).Ok());
        // FaseSend and COM change where they stand, with the comment between them; BandRate,
        // TimeMs and OutTimeMs weren't in the file and go to the end of [Device] in write order.
        // Company and Kp stay as found because no group writes them. [Labels] is handled as a
        // whole: 0300000000 isn't in the model, so its line goes.
        QCOMPARE(entries(file),
                 (QStringList{"; DriveDesk settings", "[Device]", "Device/FaseSend=1", "; the port",
                              "Device/COM=/dev/ttyUSB0", "Device/Other=keep",
                              "Device/BandRate=19200", "Device/TimeMs=90", "Device/OutTimeMs=30",
                              "[SYS]", "SYS/PanelTop=22", "SYS/Company=ACME", "SYS/ShowTree=1",
                              "SYS/Kp=200", "SYS/TreeWidth=210", "SYS/PanelLeft=11", "[Labels]"} +
                  LabelKeys +
                  QStringList{"[LayOut]", "LayOut/faultGrid=0013", "LayOut/DispGrid=0099"}));
    }

    void labelsAreErasedAndRewritten() {
        const QString file = path("labels.ini");
        WriteFile(file, "[Labels]\n0100000000=0C0000000000\n0200000000=0C0000000000\n"
                        "[LayOut]\nDispGrid=0099\n");
        TSettings s;
        s.Labels.clear();
        QVERIFY(SaveChangedSettings(file, ChangeFlag::Labels, s, {}).Ok());
        // No labels: the section goes, header and all.
        QCOMPARE(entries(file), (QStringList{"[LayOut]", "LayOut/DispGrid=0099"}));

        // Erasing again keys written in the same session.
        TIniFile ini(file);
        s.Labels = {{"0A00000000", "1"}, {"0B00000000", "2"}};
        WriteChangedGroups(ini, ChangeFlag::Labels, s);
        s.Labels = {{"0C00000000", "3"}, {"0A00000000", "4"}};
        // This second write meets lines the first one added to the same ini object. Both have to
        // go: 0B00000000 vanishes, and 0A00000000 comes back with 4 in its new place after
        // 0C00000000, not with 1 in its old one.
        WriteChangedGroups(ini, ChangeFlag::Labels, s);
        QVERIFY(ini.UpdateFile());
        QCOMPARE(entries(file), (QStringList{"[LayOut]", "LayOut/DispGrid=0099", "[Labels]",
                                             "Labels/0C00000000=3", "Labels/0A00000000=4"}));

        // Two labels at one place share their key: both lines are written, and read back.
        const QString twice = path("twice.ini");
        // A write that looked up the key would overwrite the first line with the second; each
        // label has to be added as a line of its own.
        s.Labels = {{"0100100020", "0C0009000102"}, {"0100100020", "0A0001000103"}};
        QVERIFY(SaveChangedSettings(twice, ChangeFlag::Labels, s, {}).Ok());
        TSettings read;
        read.Read(TIniFile(twice));
        QCOMPARE(read.Labels, s.Labels);
    }

    // A file edited by hand: the groups written change their own lines, or add theirs at the
    // end of their section; every other byte stays, line ends, spacing, comments, repeated
    // keys and the device types included.
    void linesNotWrittenStayByteForByte() {
        const QString file = path("edited.ini");
        // Sections no group writes.
        const QByteArray untouched = "[DevType]\r\n"
                                     "Pump=KM410\r\n"
                                     "Pump=KM470\r\n"
                                     "no equals here\r\n"
                                     "\r\n"
                                     "[Labels]\r\n"
                                     "0100100020=0C0009000102\r\n";
        WriteFile(file, "; plant 3\r\n"
                        "[SYS]\r\n"
                        "Company = Acme  \r\n"
                        "ShowTree = 0\r\n"
                        "PanelLeft=11\r\n"
                        "\r\n"
                        "[Device]\r\n"
                        "COM=COM3\r\n"
                        "TimeMs = 80 \r\n"
                        "TimeMs=120\r\n"
                        "\r\n" +
                            untouched);
        const uint16_t flags = ChangeFlag::TreePanel | ChangeFlag::Port;
        QVERIFY(SaveChangedSettings(file, flags, changedSettings(), {}).Ok());
        // Compared as raw bytes, since entries() would hide the spacing. "ShowTree = 0" changes
        // only its value and keeps the blanks round the sign; "TimeMs = 80 " loses its trailing
        // blank with the old value. Of the repeated TimeMs lines the first gets 90 and the second
        // keeps 120. New keys go above the blank line that closes the section, ended by CRLF like
        // the rest.
        QCOMPARE(ReadFile(file), "; plant 3\r\n"
                                 "[SYS]\r\n"
                                 "Company = Acme  \r\n"
                                 "ShowTree = 1\r\n"
                                 "PanelLeft=11\r\n"
                                 "TreeWidth=210\r\n"
                                 "PanelTop=22\r\n"
                                 "\r\n"
                                 "[Device]\r\n"
                                 "COM=/dev/ttyUSB0\r\n"
                                 "TimeMs = 90\r\n"
                                 "TimeMs=120\r\n"
                                 "BandRate=19200\r\n"
                                 "OutTimeMs=30\r\n"
                                 "FaseSend=1\r\n"
                                 "\r\n" +
                                     untouched);
    }

    void failedWritesReturnTheirErrors() {
        // A file where the folder should be: the folder cannot be made, the write fails.
        QFile blocker(FDir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString file = FDir.filePath(QStringLiteral("blocker/Lst/SysSet.dll"));
        int channelSaves = 0;
        // Both parts fail here, and their messages come back joined by a line break, settings file
        // first. A failure of the first must not skip the second, or the channel settings would be
        // lost as well.
        const TResult saved = SaveChangedSettings(
            file, ChangeFlag::TreePanel | ChangeFlag::OsciChannels, changedSettings(), [&] {
                ++channelSaves;
                return TResult::Failure(QStringLiteral("channel file not written"));
            });
        QVERIFY(!saved.Ok());
        const QStringList lines = saved.Message().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(!lines[0].isEmpty());
        QCOMPARE(lines[1], QStringLiteral("channel file not written"));
        QCOMPARE(channelSaves, 1); // the channel file is still tried
        QVERIFY(!QFileInfo::exists(file));
    }

    void clearBackgroundEmptiesOnlyThatKey() {
        const QString file = path("background.ini");
        WriteFile(file,
                  "[SYS]\n; picture\nBackground=missing.jpg\nStretch=0\n[LayOut]\nDlgInd=2\n");
        TIniFile ini(file);
        // No UpdateFile call follows, so ClearBackground has to put the change on disk itself for
        // entries() to see it. The key stays with an empty value rather than losing its line.
        QVERIFY(ClearBackground(ini).Ok());
        QCOMPARE(entries(file), (QStringList{"[SYS]", "; picture", "SYS/Background=",
                                             "SYS/Stretch=0", "[LayOut]", "LayOut/DlgInd=2"}));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
