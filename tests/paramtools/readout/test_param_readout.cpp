/*
 * Drives the parameter read-out and the "read all" sequence without a window or a real port,
 * against a small database built for the run. In the read-out cases register values are placed in
 * the device's w_Value, ListParams turns them into Rows, and edits, marks and exports then work on
 * those Rows, so a listing has to come before them. In the read-all cases TReadAllParams queues
 * group reads, the device list's timer sends them, and a fake or simulated port supplies the
 * replies that end up in the same w_Value. Dialogs are replaced by a recording prompt that holds
 * the answers prepared for a case and keeps the messages shown. The database and the template are
 * shared by the whole run, while core, device and read-out are made anew for each case.
 */
#include "app/MainCore.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "params/ParamDb.h"
#include "params/ParamTextFile.h"
#include "params/Xlsx.h"
#include "paramtools/readout/ParamReadout.h"
#include "paramtools/readout/ReadAll.h"

#include "FakeSerialPort.h"
#include "GroupValues.h"
#include "ModbusFrames.h"
#include "ParamDbFixture.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "SamplePaths.h"
#include "SimulatedBusPort.h"
#include "TestFiles.h"
#include "WorkbookReport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Ten parameters in ID order; entry k of a device's value array belongs to row k.
const char* const Data = R"(
INSERT INTO KM410 VALUES ('P0.00', 61440, 'Accel time', 200, '6500.0', '0.0', 1, 0, '', 's', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.01', 61441, 'Bias', 0, '10.0', ' -10.0 ', 1, 0, '', 'V', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.02', 61442, 'DI mask', 0, '255', '0', 8, 0, '', '', 1, 'KM410');
INSERT INTO KM410 VALUES ('P0.03', 61443, 'Bus voltage', 0, '1000.0', '0.0', 1, 0, '', 'V', 2, 'KM410');
INSERT INTO KM410 VALUES ('P0.04', 61444, 'Factory', 0, '9', '0', 0, 0, '', '', 3, 'KM410');
INSERT INTO KM410 VALUES ('P0.05', 61445, ' Carrier ', 17777, '16.0', '0.5', 1, 0, '', ' KHz ', 1, 'KM410');
INSERT INTO KM410 VALUES ('P0.06', 61446, 'Run time', 0, '99999999', '0', 50, 0, '', 'h', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.07', 61447, 'Run time hi', 0, '65535', '0', 0, 0, '', '', 0, 'KM410');
INSERT INTO KM410 VALUES ('P1.00', 61696, 'AI gain', 100, '10.00', '0.00', 2, 0, '', '', 0, 'KM410');
INSERT INTO KM410 VALUES ('P2.00', 61952, 'AI gain', 100, '10.00', '0.00', 2, 0, '', '', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.00', 0, 'Other type', 0, '1', '0', 0, 0, '', '', 0, 'QX530R');
)";

const std::vector<uint16_t> ReadValues{100, 65526, 5, 5000, 1, 80, 1, 1, 100, 250};
// The registers of the ten parameters, in ID order.
const std::vector<uint16_t> Registers{0xF000, 0xF001, 0xF002, 0xF003, 0xF004,
                                      0xF005, 0xF006, 0xF007, 0xF100, 0xF200};

// Values of the parameters in ID order, by register; those at the positions in unread left out.
TParamValues ValuesOf(const std::vector<uint16_t>& values, std::initializer_list<int> unread = {}) {
    // Values are stored under their register and not by position, so a parameter left out stays
    // unread instead of reading as 0. The caller may pass at most ten values, since k also indexes
    // Registers.
    TParamValues v;
    for (size_t k = 0; k < values.size(); ++k)
        if (std::find(unread.begin(), unread.end(), static_cast<int>(k)) == unread.end())
            v.Set(Registers[k], values[k]);
    return v;
}

// Joins the columns with a bar, so an empty column shows as two bars in a row and a shifted column
// makes the comparison fail.
QString rowText(const QStringList& row) {
    return row.join(QLatin1Char('|'));
}

// Runs the scheduler and the simulated bus until done() or a simulated minute has passed.
template <typename Done> bool runBus(TMainCore& core, TSimulatedBusPort& port, Done done) {
    // At most 6000 steps of 10 ms. The timer runs before the bus time moves on, so a request sent
    // in a step can already progress in that step. done() is called before every step, which lets
    // a caller put work of its own into it.
    for (int ms = 0; ms < 60000 && !done(); ms += 10) {
        core.DevList->TimerIntTimer();
        port.Advance(10);
    }
    // Asked once more, so that an end reached in the very last step still counts and a run out of
    // time gives false.
    return done();
}
} // namespace

// Qt Test calls init before and cleanup after every case, and once for each data row of a case
// with a _data slot. Files written under FDir stay for the whole run, so cases use file names of
// their own or remove the file first.
class TestParamReadout : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    // Ends in a slash, because the paths below it are made by plain appending.
    QString FAppDir;
    // Declared before FOut, which works on this core, so that even without cleanup the read-out
    // would be destroyed first.
    std::unique_ptr<TMainCore> FCore;
    // Not owned: the device belongs to the core's device list and is gone once it is deleted there
    // or the core is reset.
    TDeviceClass* FDev = nullptr;
    // Files is used up one name per export, in order; an export that finds none left behaves as if
    // the user had cancelled. Messages, Questions and Offered collect what the user would have
    // seen.
    TRecordingPrompt FPrompt;
    // The lines the core sends to its information line since the start of the case.
    QStringList FInfo;
    std::unique_ptr<TParamReadout> FOut;

    // Path of an export file; the read-out offers its own file names in the same Data folder.
    QString data(const QString& name) const { return FAppDir + QStringLiteral("Data/") + name; }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        FAppDir = FDir.path() + QLatin1Char('/');
        // The parameter database carries the .jpg name under which the core looks for it. It is
        // built once, so a case that changes records has to put them back.
        QVERIFY(MakeParamDb(FAppDir + QStringLiteral("Lst/InverterD.jpg"), Data));
        // The spreadsheet export fills a copy of this template, whose heading rows the expected
        // row numbers below depend on.
        QVERIFY(QFile::copy(SampleLst(QStringLiteral("parametersStyle.xlsx")),
                            FAppDir + QStringLiteral("Lst/parametersStyle.xlsx")));
    }

    void init() {
        FCore = std::make_unique<TMainCore>(FAppDir, std::make_unique<TFakeSerialPort>(), false);
        // Gives the type a display name apart from the database table it reads: the title shows
        // "KM410 series" while the parameters come from KM410.
        FCore->DevTypes.ParseDevTypes({QStringLiteral("KM410 series=KM410")}, FCore->Comm);
        FCore->OnInfoLine = [this](const QString& t) { FInfo << t; };
        // The leading byte of the data is the Modbus address, here 1, which comes back in the
        // title, the offered file name and the replies.
        FDev = FCore->DevList->AddDevice(QStringLiteral("Fan"), QStringLiteral("0100000000"));
        // Prompt and information lines are emptied after the core and device are set up, so a case
        // sees only what it caused itself.
        FPrompt = TRecordingPrompt();
        FInfo.clear();
        FOut = std::make_unique<TParamReadout>(*FCore, FPrompt);
        FOut->D7 = FDev;
    }

    void cleanup() {
        // The read-out goes first, as it was built on the core and holds a device of that core.
        FOut.reset();
        FCore.reset();
    }

    void aDriveNeverReadListsEveryChangeableParameterUnread() {
        // The count covers all ten KM410 parameters, also the two the list leaves out (Bus voltage
        // and Factory); the record of the other type is not counted.
        FOut->CountValues();
        QCOMPARE(FOut->Title(),
                 QStringLiteral("Fan 类型:KM410 series  地址=1  请先浏览更新所有参数"));
        QCOMPARE(FOut->SumText(), QStringLiteral("参数合计：10"));
        QCOMPARE(FOut->ReadText(), QStringLiteral("读取数：0"));
        // With the filter off there are nine rows: the heading in row 0 and eight parameters.
        // Unread ones show an empty value and not 0, and they are not marked for saving, since
        // there is no value to write back.
        FOut->OnlyModified = false;
        FOut->ListParams();
        QCOMPARE(FOut->Rows.size(), size_t(9));
        QCOMPARE(FOut->Rows[0][TParamReadout::ColValue], QStringLiteral("当前值▼"));
        for (size_t r = 1; r < FOut->Rows.size(); ++r) {
            QVERIFY(FOut->Rows[r][TParamReadout::ColValue].isEmpty());
            QCOMPARE(FOut->Rows[r][TParamReadout::ColSave], QStringLiteral("×"));
        }
        // An unread parameter cannot be said to differ from its default, so the filtered list
        // consists of the heading alone.
        FOut->OnlyModified = true;
        FOut->ListParams();
        QCOMPARE(FOut->Rows.size(), size_t(1));
    }

    void listsValuesAgainstDefaults() {
        // The values go straight into the device as if they had been read, so the listing is
        // tested without any bus traffic.
        FDev->w_Value = ValuesOf(ReadValues);
        FOut->CountValues();
        QCOMPARE(FOut->ReadCount, 10);
        FOut->OnlyModified = false;
        FOut->ListParams();
        // The columns are row number, code, name, value, default, unit, upper limit, lower limit,
        // star, save mark and register. Blanks around database texts are trimmed (Carrier, KHz,
        // -10.0). The save mark is set where value and default differ, so of these eight only
        // P1.00, 1.00 against 1.00, stays unmarked. P0.03 and P0.04 were read but are not listed.
        const QStringList expected{"1|P0.00|Accel time|10.0|20.0|s|6500.0|0.0|☆|√|F000",
                                   "2|P0.01|Bias|-1.0|0.0|V|10.0|-10.0|☆|√|F001",
                                   "3|P0.02|DI mask|0000 0101 |0000 0000 ||255|0|★|√|F002",
                                   "4|P0.05|Carrier|8.0|机型确定|KHz|16.0|0.5|★|√|F005",
                                   "5|P0.06|Run time|65537|0|h|99999999|0|☆|√|F006",
                                   "6|P0.07|Run time hi|1|0||65535|0|☆|√|F007",
                                   "7|P1.00|AI gain|1.00|1.00||10.00|0.00|☆|×|F100",
                                   "8|P2.00|AI gain|2.50|1.00||10.00|0.00|☆|√|F200"};
        QCOMPARE(FOut->Rows.size(), size_t(9));
        // Row 0 is the heading, so listed row r is compared with entry r - 1.
        for (int r = 1; r <= 8; ++r) QCOMPARE(rowText(FOut->Rows[r]), expected[r - 1]);
        // Red: differs from a numeric default, with every row shown.
        QCOMPARE(FOut->IsRedRow(1), true);
        // The Carrier row is marked for saving but not coloured, because its default shows as a
        // text and no numeric difference can be established.
        QCOMPARE(FOut->IsRedRow(4), false); // default is a text
        QCOMPARE(FOut->IsRedRow(7), false);
        // The one row marked for its default alone says so.
        QCOMPARE(FOut->ListedWhy(4),
                 QStringLiteral("默认值“机型确定”不是数字，无法比较，按已修改列出"));
        for (int r : {1, 3, 7}) QCOMPARE(FOut->ListedWhy(r), QString());
        QCOMPARE(FOut->NoteText(), QStringLiteral("1 个参数的默认值不是数字，按已修改列出"));

        // P1.00 drops out, which leaves the heading and seven rows. P2.00 moves up from row 8 to
        // row 7 and its row number follows, so row numbers count the listing and do not identify a
        // parameter. The red colour is gone too: it would mark every numeric row here and tell
        // nothing.
        FOut->OnlyModified = true;
        FOut->ListParams();
        QCOMPARE(FOut->Rows.size(), size_t(8));
        QCOMPARE(FOut->Rows[7][TParamReadout::ColCode], QStringLiteral("P2.00"));
        QCOMPARE(FOut->Rows[7][TParamReadout::ColRec], QStringLiteral("7"));
        QCOMPARE(FOut->IsRedRow(1), false);
    }

    // A record added and one deleted in the database editor after the values were read: every
    // row, and the text export, keeps the value of its own register.
    void recordsChangedSinceTheRead() {
        FDev->w_Value = ValuesOf(ReadValues);
        // The connection has to be open before its query object can be used for the two changes.
        QVERIFY(FCore->Db->ISConnect());
        TResultSet& q = FCore->Db->QF1;
        // Removing F001 and adding F008 keeps the number of records at ten but shifts every one
        // between them. A lookup by position would then show Bias's value at DI mask; a lookup by
        // register still gives F002 its 5.
        QVERIFY(q.ExecSQL(QStringLiteral("DELETE FROM KM410 WHERE ID = 61441"), {}));
        QVERIFY(q.ExecSQL(QStringLiteral("INSERT INTO KM410 VALUES ('P0.08', 61448, 'New', 0, "
                                         "'9', '0', 0, 0, '', '', 0, 'KM410')"),
                          {}));
        // Has to follow the statements: it tells the database object that its records are no
        // longer those it may have taken in before.
        FCore->Db->RecordsChanged();
        FOut->OnlyModified = false;
        FOut->ListParams();
        QStringList shown;
        for (size_t r = 1; r < FOut->Rows.size(); ++r)
            shown << FOut->Rows[r][TParamReadout::ColAddress] + QLatin1Char('=') +
                         FOut->Rows[r][TParamReadout::ColValue];
        // F001 is gone and the new F008 is listed with no value, as its register was not among
        // those read. F003 and F004 are missing as in every listing.
        QCOMPARE(shown, (QStringList{"F000=10.0", "F002=0000 0101 ", "F005=8.0", "F006=65537",
                                     "F007=1", "F008=", "F100=1.00", "F200=2.50"}));
        const QString file = data(QStringLiteral("after.txt"));
        FPrompt.Files = {file};
        FOut->ExportText();
        const std::vector<TParamTextLine> lines = ReadRecordLines(ReadFile(file));
        // An export line is a Modbus write without address and checksum: function 06, register
        // F000, value 0064, which is 100.
        QCOMPARE(lines.front().Value, QStringLiteral("06F0000064"));
        for (const TParamTextLine& l : lines)
            QVERIFY(!l.Value.startsWith(QStringLiteral("06F001")));
        // The records as the other cases know them.
        QVERIFY(q.ExecSQL(QStringLiteral("DELETE FROM KM410 WHERE ID = 61448"), {}));
        QVERIFY(q.ExecSQL(QStringLiteral("INSERT INTO KM410 VALUES ('P0.01', 61441, 'Bias', 0, "
                                         "'10.0', ' -10.0 ', 1, 0, '', 'V', 0, 'KM410')"),
                          {}));
    }

    void editingAndMarkingRows() {
        FDev->w_Value = ValuesOf(ReadValues);
        // The row numbers used here hold for either filter setting, because row 1 is Accel time in
        // both listings.
        FOut->ListParams();
        // Accel time starts out marked as it differs from its default; the first toggle takes the
        // mark away and the second restores it.
        FOut->ToggleSave(1);
        QCOMPARE(FOut->Rows[1][TParamReadout::ColSave], QStringLiteral("×"));
        FOut->ToggleSave(1);
        QCOMPARE(FOut->Rows[1][TParamReadout::ColSave], QStringLiteral("√"));

        FPrompt.TextAnswer = QStringLiteral("12.5");
        // The prompt hands back TextAnswer as the user's input, and the accepted number is shown
        // in the row at once.
        FOut->EditValue(1);
        QCOMPARE(FPrompt.Questions.last(), QStringLiteral("请输入数字"));
        QCOMPARE(FOut->Rows[1][TParamReadout::ColValue], QStringLiteral("12.5"));
        FPrompt.TextAnswer = QStringLiteral("abc");
        // A refused input leaves the last accepted value, 12.5, and not the 10.0 that was read.
        // The save mark also stays as it was.
        FOut->EditValue(1);
        QCOMPARE(FOut->Rows[1][TParamReadout::ColValue], QStringLiteral("12.5"));
        QCOMPARE(FPrompt.Messages, QStringList{"输入值非法：abc（不是数字）"});
        QCOMPARE(FOut->Rows[1][TParamReadout::ColSave], QStringLiteral("√"));
    }

    void listsTheEntriesNotRead() {
        // With all ten values present there is nothing to list, and a message says so.
        FDev->w_Value = ValuesOf(ReadValues);
        FOut->CountValues();
        FOut->ListUnread();
        QCOMPARE(FPrompt.Messages, QStringList{"Parameter total=Read number"});

        // Leaves out positions 3 and 9, the registers F003 and F200. The counts are taken again
        // after the change, so that they describe the new values.
        FDev->w_Value = ValuesOf(ReadValues, {3, 9});
        FOut->ListParams();
        FOut->CountValues();
        FOut->ListUnread();
        // Heading plus two rows that carry nothing but the register in the last of eleven columns.
        // F003 appears here although the parameter list leaves Bus voltage out, because every
        // entry counts as one to be read.
        QCOMPARE(FOut->Rows.size(), size_t(3));
        QCOMPARE(rowText(FOut->Rows[1]), QStringLiteral("||||||||||F003"));
        QCOMPARE(rowText(FOut->Rows[2]), QStringLiteral("||||||||||F200"));
        // Such a listing is no parameter set to save.
        FOut->ExportText();
        QCOMPARE(FPrompt.Messages.last(), QStringLiteral("空内容不能保存！"));
    }

    // One write line per marked row, a bit pattern's as its register value; names repeated
    // keep a line each.
    void exportsTheMarkedRowsToAParameterTextFile() {
        FDev->w_Value = ValuesOf(ReadValues);
        FOut->OnlyModified = false;
        FOut->ListParams();
        // The row is unmarked because 1.00 is its default, so the toggle marks it and all eight
        // listed rows are exported.
        FOut->ToggleSave(7); // the first AI gain, at its default
        const QString file = data(QStringLiteral("backup.txt"));
        FPrompt.Files = {file};
        FOut->ExportText();
        // The offered name is built from the drive's name and address; what follows depends on the
        // moment of the export, so only start and ending are compared.
        QVERIFY(FPrompt.Messages.isEmpty());
        QVERIFY(FPrompt.Offered.last().startsWith(FAppDir + QStringLiteral("Data/paramet_Fan_1_")));
        QVERIFY(FPrompt.Offered.last().endsWith(QStringLiteral(".txt")));
        // Each line holds one register: Run time shows 65537 in the list but writes only its own
        // register F006 with 1, while the other half goes out through F007. Bias -1.0 becomes FFF6
        // and the second AI gain, 2.50, becomes 00FA. The suffix _2 keeps the keys apart, as a key
        // can stand only once in an ini section.
        const std::vector<TParamTextLine> expected{
            {"Accel time", "06F0000064"}, {"Bias", "06F001FFF6"},     {"DI mask", "06F0020005"},
            {"Carrier", "06F0050050"},    {"Run time", "06F0060001"}, {"Run time hi", "06F0070001"},
            {"AI gain", "06F1000064"},    {"AI gain_2", "06F20000FA"}};
        QCOMPARE(ReadRecordLines(ReadFile(file)), expected);
        // The text file is an ini file as well; its SYS section records the type by display name
        // and the time of the export.
        const TIniFile ini(file);
        QCOMPARE(ini.ReadString(QStringLiteral("SYS"), QStringLiteral("ModeType"), {}),
                 QStringLiteral("KM410 series"));
        QVERIFY(
            QDateTime::fromString(ini.ReadString(QStringLiteral("SYS"), QStringLiteral("Date"), {}),
                                  QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .isValid());
        QCOMPARE(FInfo.last(), QStringLiteral("8条记录存到") + file);
    }

    // A typed value gets the parameter's decimals, as in the editor ('5' for a register of
    // two decimals is 5.00, not 0.05), and is exported as the register value it stands for.
    // A value the parameter cannot hold, as a restore judges it (more decimals than the
    // parameter has, no number, beyond the register), is refused with the reason: the row
    // and the export keep the value read, nothing is rounded.
    void typedValuesGetTheParametersDecimals_data() {
        // The row numbers refer to the unfiltered listing: 1 Accel time (one decimal), 2 Bias (one
        // decimal, signed), 3 DI mask (bits), 7 the first AI gain (two decimals). The column line
        // is the exported key and value, message is empty where the input is accepted.
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        // 5 becomes 5.00, register value 500, which is 01F4.
        QTest::newRow("two decimals") << false << 7 << "5"
                                      << "5.00"
                                      << "AI gain=06F10001F4"
                                      << "";
        // Digits beyond the parameter's decimals are accepted as long as they are zeros, since
        // dropping them loses nothing.
        QTest::newRow("trailing zeros") << false << 7 << "5.000"
                                        << "5.00"
                                        << "AI gain=06F10001F4"
                                        << "";
        QTest::newRow("one decimal") << false << 1 << "45"
                                     << "45.0"
                                     << "Accel time=06F00001C2"
                                     << "";
        // -2.0 is -20 in tenths, and -20 as a 16-bit two's complement is FFEC.
        QTest::newRow("signed") << false << 2 << "-2"
                                << "-2.0"
                                << "Bias=06F001FFEC"
                                << "";
        // Typed as a plain number, shown as bits, exported as the number again.
        QTest::newRow("bit pattern") << false << 3 << "7"
                                     << "0000 0111 "
                                     << "DI mask=06F0020007"
                                     << "";
        QTest::newRow("more decimals than the parameter")
            << false << 7 << "45.126"
            << "1.00"
            << "AI gain=06F1000064"
            << "输入值非法：45.126（小数位多于参数的 2 位）";
        QTest::newRow("more decimals, English")
            << true << 1 << "45.55"
            << "10.0"
            << "Accel time=06F0000064"
            << "Illegal input value: 45.55 (more decimals than the parameter's 1)";
        QTest::newRow("decimal comma") << false << 1 << "45,5"
                                       << "10.0"
                                       << "Accel time=06F0000064"
                                       << "输入值非法：45,5（不是数字，小数点请用“.”）";
        QTest::newRow("decimal comma, English")
            << true << 1 << "45,5"
            << "10.0"
            << "Accel time=06F0000064"
            << "Illegal input value: 45,5 (not a number; the decimal point is '.')";
        QTest::newRow("no number") << false << 1 << "1-2"
                                   << "10.0"
                                   << "Accel time=06F0000064"
                                   << "输入值非法：1-2（不是数字）";
        // 6553.6 is 65536 in tenths, one more than an unsigned 16-bit register holds.
        QTest::newRow("beyond 16 bits") << false << 1 << "6553.6"
                                        << "10.0"
                                        << "Accel time=06F0000064"
                                        << "输入值非法：6553.6（超出寄存器范围）";
        // Bias has a negative lower limit and is held signed, so it already ends at 32767: 3276.8
        // would be 32768. The same input would fit the register of an unsigned parameter.
        QTest::newRow("beyond signed") << false << 2 << "3276.8"
                                       << "-1.0"
                                       << "Bias=06F001FFF6"
                                       << "输入值非法：3276.8（超出寄存器范围）";
        // The mask shows eight bits, whose highest value is 255.
        QTest::newRow("beyond the bits") << false << 3 << "256"
                                         << "0000 0101 "
                                         << "DI mask=06F0020005"
                                         << "输入值非法：256（超出寄存器范围）";
    }
    void typedValuesGetTheParametersDecimals() {
        QFETCH(bool, english);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, line);
        QFETCH(QString, message);
        // Set before the edit, because the text of the refusal is made in the language valid at
        // that moment.
        FCore->English = english;
        FDev->w_Value = ValuesOf(ReadValues);
        FOut->OnlyModified = false;
        FOut->ListParams();
        FPrompt.TextAnswer = typed;
        FOut->EditValue(row);
        QCOMPARE(FOut->Rows[row][TParamReadout::ColValue], shown);
        // value(0) gives an empty string when no message was shown, so accepted rows can be
        // compared with "" in the same line.
        QCOMPARE(FPrompt.Messages.value(0), message);
        // Only marked rows are exported, and AI gain at its default is unmarked when the input was
        // refused. The toggle is conditional because it would take the mark off a row that has
        // one.
        if (FOut->Rows[row][TParamReadout::ColSave] != TParamReadout::Export) FOut->ToggleSave(row);
        const QString file = data(QStringLiteral("typed.txt"));
        // All data rows write the same file; with an old one present the export would ask whether
        // to replace its parameters.
        QFile::remove(file);
        FPrompt.Files = {file};
        FOut->ExportText();
        QStringList lines;
        for (const TParamTextLine& l : ReadRecordLines(ReadFile(file)))
            lines << l.Key + QLatin1Char('=') + l.Value;
        QVERIFY2(lines.contains(line), qPrintable(lines.join(' ')));
    }

    // Exported again into the same file, the read-out replaces the file's parameters once the
    // user agrees: a parameter set back to its default since leaves no line behind for a batch
    // write to restore. The file's other sections stay.
    void reExportReplacesTheFilesParameters() {
        FDev->w_Value = ValuesOf(ReadValues);
        FOut->ListParams();
        const QString file = data(QStringLiteral("again.txt"));
        // Makes sure the first export meets no file, so that it can be shown to ask nothing.
        QFile::remove(file);
        FPrompt.Files = {file};
        FOut->ExportText();
        QVERIFY(FPrompt.Questions.isEmpty()); // a new file needs no question
        QCOMPARE(ReadRecordLines(ReadFile(file)).front().Key, QStringLiteral("Accel time"));
        // A section the export knows nothing about, appended by hand to show that replacing the
        // parameters leaves the rest in place.
        WriteFile(file, ReadFile(file) + "[Notes]\nsite=hall 2\n");

        // 200 is 20.0, equal to the default, so with the filter on the next listing has no Accel
        // time row. Its line from the first export is still in the file and has to disappear with
        // the replacement.
        FDev->w_Value.Set(0xF000, 200); // Accel time back at its default
        FOut->ListParams();
        const QByteArray before = ReadFile(file);
        // Declining leaves the file byte for byte as it was.
        FPrompt.Answer = false;
        FPrompt.Files = {file};
        FOut->ExportText();
        // The question names the file and the drive whose parameters would replace its own.
        QCOMPARE(FPrompt.Questions,
                 QStringList{QDir::toNativeSeparators(file) +
                             QStringLiteral(" 已存在，用 Fan (地址 1) 的参数替换其中的参数吗？")});
        QCOMPARE(ReadFile(file), before);

        FPrompt.Answer = true;
        FPrompt.Files = {file};
        FOut->ExportText();
        const std::vector<TParamTextLine> lines = ReadRecordLines(ReadFile(file));
        // One line for every listed row without the heading. Six are left: F001, F002, F005, F006,
        // F007 and F200.
        QCOMPARE(int(lines.size()), int(FOut->Rows.size()) - 1);
        for (const TParamTextLine& l : lines) QVERIFY(l.Key != QStringLiteral("Accel time"));
        QCOMPARE(TIniFile(file).ReadString(QStringLiteral("Notes"), QStringLiteral("site"), {}),
                 QStringLiteral("hall 2"));
    }

    void refusesToExportWhatCannotBeSaved() {
        // The empty list is noticed before a file name is asked for; both exports give the same
        // message.
        FOut->ExportText(); // nothing listed
        FOut->ExportExcel();
        QCOMPARE(FPrompt.Messages, QStringList({"空内容不能保存！", "空内容不能保存！"}));

        FDev->w_Value = ValuesOf(ReadValues);
        FOut->ListParams();
        FPrompt.Messages.clear();
        // The first export takes a.x and the second b.x. Their full paths are long, so it is the
        // bare file name whose length is judged.
        FPrompt.Files = {data(QStringLiteral("a.x")), data(QStringLiteral("b.x"))};
        FOut->ExportText();
        FOut->ExportExcel();
        QCOMPARE(FPrompt.Messages,
                 QStringList({"File name Length short", "File name Length short"}));
        // Both names have been used up, so this call gets no file name and ends without a message.
        FOut->ExportText(); // cancelled
        // Looks for the names with an added ending as well, since an export appends one to a name
        // without the right kind.
        for (const char* name : {"a.x", "b.x", "a.x.txt", "b.x.xlsx"})
            QVERIFY(!QFile::exists(data(QLatin1String(name))));

        // A name without a kind gets one, so the batch writer recognises the file.
        FPrompt.Files = {data(QStringLiteral("noext"))};
        FOut->ExportText();
        QVERIFY(QFile::exists(data(QStringLiteral("noext.txt"))));

        // An ordinary file used as if it were a folder: nothing can be created below it, so
        // opening the target fails for both kinds of export.
        const QString blocker = data(QStringLiteral("blocker"));
        WriteFile(blocker, "x");
        FPrompt.Files = {blocker + QStringLiteral("/p.txt"), blocker + QStringLiteral("/p.xlsx")};
        FOut->ExportText();
        FOut->ExportExcel();
        // Two messages for the short names and two for the failed saves; the cancelled export and
        // the one to noext added none.
        QCOMPARE(FPrompt.Messages.size(), 4);
        QVERIFY(FPrompt.Messages[2].startsWith(QStringLiteral("保存失败：")));
        QVERIFY(FPrompt.Messages[3].startsWith(QStringLiteral("保存失败：")));
        QCOMPARE(ReadFile(blocker), QByteArray("x"));
    }

    // The default mask writes function code to address, without the row number and the mark,
    // in nine columns from row 4; a mask of 0 writes all eleven.
    void exportsTheListToTheSpreadsheetTemplate() {
        // The listing keeps the filter at its initial setting, which shows modified rows only:
        // seven parameters.
        FDev->w_Value = ValuesOf(ReadValues);
        FOut->ListParams();
        const QString file = data(QStringLiteral("sheet.xlsx"));
        // The second name waits in the queue for the export with the changed mask further down.
        FPrompt.Files = {file, data(QStringLiteral("all.xlsx"))};
        FOut->ExportExcel();
        QVERIFY2(FPrompt.Messages.isEmpty(), qPrintable(FPrompt.Messages.join('\n')));
        QVERIFY(FPrompt.Offered.last().startsWith(FAppDir + QStringLiteral("Data/parameters_")));
        QVERIFY(FPrompt.Offered.last().endsWith(QStringLiteral(".xlsx")));
        // The total of 8 includes the heading row, while the final line counts the 7 parameters.
        // The 10 processed is the last sheet row: three heading rows and seven of data.
        QCOMPARE(FInfo, QStringList({"请等待 打开Excel", "请等待", "请等待 合计记录 8 已处理 10 ",
                                     "请等待 保存excel", "7条记录存到" + file}));
        TXlsxSheet sheet;
        QVERIFY(ReadFirstSheet(file, sheet).Ok());
        QCOMPARE(sheet.LastRow(), 10);
        QStringList row4;
        // Reads one column beyond the nine written, so the expected text ends in a bar and an
        // extra column would be noticed.
        for (int c = 1; c <= 10; ++c) row4 << sheet.Text(4, c);
        QCOMPARE(rowText(row4), QStringLiteral("P0.00|Accel time|10.0|20.0|s|6500.0|0.0|☆|F000|"));
        QCOMPARE(sheet.Text(10, 9), QStringLiteral("F200"));
        // A bit pattern goes in as the number its register holds, which can be sent back.
        QCOMPARE(sheet.Text(6, 2) + QLatin1Char('=') + sheet.Text(6, 3),
                 QStringLiteral("DI mask=5"));
        QCOMPARE(sheet.Text(3, 1), QStringLiteral("功能码")); // the template's header row

        // The mask is taken at the next export, with no new listing needed. Row number and save
        // mark now appear in columns 1 and 10, which moves the register from column 9 to 11.
        FOut->ColumnMask = 0;
        FOut->ExportExcel();
        QVERIFY(ReadFirstSheet(data(QStringLiteral("all.xlsx")), sheet).Ok());
        QCOMPARE(sheet.Text(4, 1), QStringLiteral("1"));
        QCOMPARE(sheet.Text(4, 10), QStringLiteral("√"));
        QCOMPARE(sheet.Text(4, 11), QStringLiteral("F000"));
    }

    void aMissingTemplateStopsTheSpreadsheetExport() {
        FDev->w_Value = ValuesOf(ReadValues);
        FOut->ListParams();
        const QString templ = FOut->TemplateFile();
        // Moved aside and not deleted, because the other cases use the same template.
        QVERIFY(QFile::rename(templ, templ + QStringLiteral(".away")));
        FPrompt.Files = {data(QStringLiteral("none.xlsx"))};
        FOut->ExportExcel();
        // Put back before the comparisons: a failing QCOMPARE leaves the function at once, and the
        // template would then be missing for the cases that follow.
        QVERIFY(QFile::rename(templ + QStringLiteral(".away"), templ));
        QCOMPARE(FPrompt.Messages, QStringList{"not find " + QDir::toNativeSeparators(templ)});
        QVERIFY(!QFile::exists(data(QStringLiteral("none.xlsx"))));
    }

    // Every group of a sample drive, read through the one-shot list and stored as the
    // parameter list stores it.
    void readAllFillsEveryValueOfTheDrive() {
        TSampleInstallation inst;
        // The core takes ownership of the port, so a reference is kept to let bus time pass and to
        // add drives. It stays valid as long as the core lives.
        auto owned = std::make_unique<TSimulatedBusPort>();
        TSimulatedBusPort& port = *owned;
        TMainCore core(inst.appDir(), std::move(owned), false);
        core.StartUp();
        QVERIFY(core.Port->Open());
        TDeviceClass* dev = core.DevList->GetDeviceInd(1);
        QVERIFY(dev);
        TParamTable params;
        // Load returns an error text, empty on success. The simulated drive gets its parameters
        // from the same database and type as the device, so both sides know the same registers.
        QVERIFY(params.Load(inst.path(QStringLiteral("Lst/InverterD.jpg")), dev->sType).isEmpty());
        TSimDrive* drive = port.Bus.AddDrive(1, dev->sType, std::move(params));
        // A value set on purpose, so that the comparison with the drive does not rest on its
        // initial values alone.
        QVERIFY(drive->Preset(0xF00A, 1234, nullptr));

        // Another window's requests fill the list at first: the read waits for room.
        for (uint16_t r = 0; r < 9; ++r) QVERIFY(core.Comm.AddSendCmd(9, 3, r, 1, 0));
        TReadAllParams readAll(core);
        std::optional<TResult> end;
        int progress = 0;
        readAll.OnProgress = [&] { ++progress; };
        readAll.OnFinished = [&](const TResult& r) { end = r; };
        QVERIFY(readAll.Start(dev).Ok());
        QVERIFY(readAll.Running());
        QVERIFY(readAll.GroupCount() > 10);
        // Still the nine foreign requests: Start succeeded without queuing a read of its own.
        QCOMPARE(core.Comm.CmdList.size(), 9);
        QVERIFY(runBus(core, port, [&] {
            // Tick runs at every check of the condition, every 10 ms of bus time, and gives the
            // read the chance to queue its next group once there is room.
            readAll.Tick();
            return end.has_value();
        }));
        QVERIFY2(end->Ok(), qPrintable(end->Message()));
        QCOMPARE(readAll.GroupsRead(), readAll.GroupCount());
        // Progress is reported once more than there are groups.
        QCOMPARE(progress, readAll.GroupCount() + 1);
        QVERIFY(!readAll.Running());

        TModbusSendC& table = *dev->SendClass();
        // Checked from both ends: every group has a receive time, the stored values equal those in
        // the drive, and each single register of each group is known as read.
        for (int g = 0; g < table.Count(); ++g) QVERIFY(table.Item(g)->Rec_Time != RecTimeNever);
        const TGroupValues values = CompareGroupValues(*dev, *drive);
        QVERIFY2(values.Unlike.isEmpty(), qPrintable(values.Unlike.join(u'\n')));
        for (int g = 0; g < table.Count(); ++g)
            for (int k = 0; k < table.Item(g)->Rec_Leng; ++k)
                QVERIFY(dev->w_Value.IsRead(static_cast<uint16_t>(table.Item(g)->Cmd_Addr + k)));
    }

    // A frame that does not answer a group read (another length, another drive) changes
    // nothing; the read goes again and its own reply is stored.
    void readAllOutlastsFramesThatDoNotAnswer() {
        // init gave the core a fake port; the cast reaches its Written list and its Receive
        // method.
        auto* port = static_cast<TFakeSerialPort*>(FCore->Port.get());
        port->Open();
        FCore->DevList->SendMs = 10;
        // Makes address 2 a known drive, so its reply below is a valid frame for a device of the
        // list and still must not count for Fan.
        FCore->DevList->AddDevice(QStringLiteral("Other"), QStringLiteral("0200000000"));
        TReadAllParams readAll(*FCore);
        std::optional<TResult> end;
        readAll.OnFinished = [&](const TResult& r) { end = r; };
        QVERIFY(readAll.Start(FDev).Ok());
        QCOMPARE(readAll.GroupCount(), 3); // F000..F007, F100, F200
        // One entry per request. The first is answered by one register where eight were asked for,
        // then by eight registers from drive 2; neither fits, so F000 has to be asked a second
        // time.
        const QList<QList<QByteArray>> replies{
            {ReadReply(1, {5}), ReadReply(2, {1, 2, 3, 4, 5, 6, 7, 8})},
            {ReadReply(1, {1, 2, 3, 4, 5, 6, 7, 8})},
            {ReadReply(1, {9})},
            {ReadReply(1, {10})}};
        QStringList asked;
        for (const QList<QByteArray>& frames : replies) {
            FCore->DevList->TimerIntTimer();
            // In hex the request starts with two digits of address and two of function code, so
            // the four from position 4 are the first register.
            asked << QString::fromLatin1(port->Written.last().toHex().mid(4, 4));
            for (const QByteArray& frame : frames) port->Receive(frame);
        }
        QCOMPARE(asked, QStringList({"f000", "f000", "f100", "f200"}));
        QVERIFY(end && end->Ok());
        // 1 to 8 are stored at F000 to F007, 9 at F100 and 10 at F200; the 5 of the short frame
        // has left no trace.
        QCOMPARE(FDev->w_Value.Values(), ValuesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).Values());
    }

    // A group the drive refuses is counted as refused, with the exception it gave, apart
    // from one that got no answer; a gateway's exception 11 is a drive that did not answer.
    void readAllTellsRefusedFromUnanswered_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("said");
        QTest::newRow("Chinese") << false
                                 << "已读 1 / 3 组，1 组被拒绝（异常码 2 非法数据地址），1 "
                                    "组无应答（网关：11 网关目标设备无应答）";
        QTest::newRow("English") << true
                                 << "1 of 3 groups read, 1 refused (exception 2 illegal data "
                                    "address), 1 unanswered (gateway: 11 gateway target device "
                                    "failed to respond)";
    }
    void readAllTellsRefusedFromUnanswered() {
        QFETCH(bool, english);
        QFETCH(QString, said);
        FCore->English = english;
        auto* port = static_cast<TFakeSerialPort*>(FCore->Port.get());
        port->Open();
        FCore->DevList->SendMs = 10;
        TReadAllParams readAll(*FCore);
        std::optional<TResult> end;
        readAll.OnFinished = [&](const TResult& r) { end = r; };
        QVERIFY(readAll.Start(FDev).Ok());
        QCOMPARE(readAll.GroupCount(), 3); // F000..F007, F100, F200
        // Modbus marks an exception by adding 80 to the function code, so 83 answers a read with
        // function 03 and the next byte is the exception code. 02 counts as refused, 0B (11) as
        // unanswered. WithCrc adds the checksum without which the frames would be dropped.
        const QList<QByteArray> replies{ReadReply(1, {1, 2, 3, 4, 5, 6, 7, 8}),
                                        WithCrc(QByteArray::fromHex("018302")),
                                        WithCrc(QByteArray::fromHex("01830B"))};
        // Three rounds are enough for three groups: an exception finishes its group and the read
        // goes on with the next one.
        for (const QByteArray& reply : replies) {
            FCore->DevList->TimerIntTimer();
            port->Receive(reply);
        }
        // The result is a failure although one group was stored; GroupsRead counts that group
        // only.
        QVERIFY(end && !end->Ok());
        QCOMPARE(end->Message(), said);
        QCOMPARE(readAll.GroupsRead(), 1);
    }

    void readAllEndsWhenTheDriveStopsAnswering() {
        TSampleInstallation inst;
        TBusOptions silent;
        // A share of 1.0 drops everything, so no request gets an answer.
        silent.DropShare = 1.0;
        auto owned = std::make_unique<TSimulatedBusPort>(silent);
        TSimulatedBusPort& port = *owned;
        TMainCore core(inst.appDir(), std::move(owned), false);
        core.StartUp();
        QVERIFY(core.Port->Open());
        // Without the idle requests the time-outs counted at the end come from this read alone.
        core.Comm.IdleCmdList.clear();
        TDeviceClass* dev = core.DevList->GetDeviceInd(1);
        TReadAllParams readAll(core);
        std::optional<TResult> end;
        readAll.OnFinished = [&](const TResult& r) { end = r; };
        QVERIFY(readAll.Start(dev).Ok());
        // The read has to end by itself: runBus gives false if a simulated minute passes first.
        QVERIFY(runBus(core, port, [&] { return end.has_value(); }));
        QCOMPARE(end->Message(),
                 QStringLiteral("设备无应答，读取中止：已读 0 / %1 组").arg(readAll.GroupCount()));
        // Two groups, each written twice, went unanswered.
        QCOMPARE(core.Comm.OutTimeCount, 4);
        QVERIFY(!readAll.Running());
    }

    // The drive is deleted while it is read and shown: the read ends with the reason, the
    // read-out lets go of it, and its reads leave the list.
    void deletingTheDriveEndsTheReadAndTheReadout() {
        FCore->DevList->AddDevice(QStringLiteral("Pump"), QStringLiteral("0200000000"));
        TReadAllParams readAll(*FCore);
        std::optional<TResult> end;
        readAll.OnFinished = [&](const TResult& r) { end = r; };
        int gone = 0;
        // Lets the owner of the read-out learn that its drive is gone; it must be told exactly
        // once.
        FOut->OnDeviceGone = [&] { ++gone; };
        QVERIFY(readAll.Start(FDev).Ok());
        // Makes sure reads are really waiting, as otherwise the empty list after the deletion
        // would prove nothing.
        QVERIFY(!FCore->Comm.CmdList.empty());
        // FDev points to a deleted device from here on, so only the read and the read-out are used
        // below.
        QVERIFY(FCore->DevList->DeleDeviceInd(1));
        QVERIFY(end && !end->Ok());
        QVERIFY(end->Message().startsWith(QStringLiteral("设备已删除")));
        QVERIFY(!readAll.Running());
        QCOMPARE(gone, 1);
        QCOMPARE(FOut->D7, nullptr);
        QVERIFY(FCore->Comm.CmdList.empty());
        // Late calls, such as a timer may still make, have to do nothing: no drive is left, so the
        // total is 0.
        readAll.Tick();
        FOut->ListParams();
        FOut->CountValues();
        QCOMPARE(FOut->Total, 0);
    }
};

QTEST_MAIN(TestParamReadout)
#include "test_param_readout.moc"
