// The staged sample installation: its files are in the layouts the program reads, its
// database has the tables and columns in order, and every drive it lists answers each read a
// master makes of it.

#include "Installation.h"
#include "SimConfig.h"
#include "SimTestKit.h"
#include "SlaveBus.h"

#include "common/HexText.h"
#include "common/IniFile.h"

#include "SamplePaths.h"
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <map>
#include <sqlite3.h>

namespace {

// Checks the staged installation in two ways. Most slots open its files directly with SQLite,
// JSON, INI and image readers and compare layouts and key values; the last slot builds a simulator
// bus from the same directory and sends it the reads a master would make. The slots share no
// state: each opens its own connection or file, and every file name goes through this helper.
// PollGroups joins the two halves by turning parameter rows from the database into register reads,
// which Exchange then sends to the bus.
QString LstFile(const char* name) {
    return SampleLst(QLatin1String(name));
}

// A read-only connection to the staged database, with a small row reader.
class TDb {
public:
    TDb() {
        // The file is an SQLite database despite its extension. SQLite can hand back a handle even
        // when opening fails, so the destructor closes it in either case; closing a null handle
        // does nothing.
        sqlite3_open_v2(LstFile("InverterD.jpg").toUtf8().constData(), &FDb, SQLITE_OPEN_READONLY,
                        nullptr);
    }
    ~TDb() { sqlite3_close(FDb); }
    // SQLite keeps the code of the latest call on the connection, so this tells about the opening
    // when asked before any query.
    bool Ok() const { return FDb && sqlite3_errcode(FDb) == SQLITE_OK; }

    // Every row of a query as texts.
    QList<QStringList> Rows(const QString& sql, const QString& bound = {}) const {
        QList<QStringList> rows;
        sqlite3_stmt* st = nullptr;
        // A statement that does not compile gives an empty list, the same result as a query
        // without rows.
        if (sqlite3_prepare_v2(FDb, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return rows;
        const QByteArray b = bound.toUtf8();
        // A null string, the default, means that the query has no parameter; an empty but non-null
        // string is still bound, as empty text.
        if (!bound.isNull()) sqlite3_bind_text(st, 1, b.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            // A NULL column has no text pointer, which fromUtf8 turns into a null string, so rows
            // keep their full number of columns.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            rows << row;
        }
        sqlite3_finalize(st);
        return rows;
    }

private:
    sqlite3* FDb = nullptr;
};

// Base register of a group key, as the program maps it per family.
int GroupBase(const QString& key, bool decimal) {
    // The digit counts hundreds: P1 gives 100, and P0 gives 0, which is a valid base. P9 and other
    // keys give -1.
    if (decimal)
        return key.startsWith(QLatin1Char('P')) && key[1].isDigit() && key[1] != u'9'
                   ? key[1].digitValue() * 100
                   : -1;
    if (key == QLatin1String("D0")) return 0x7000;
    if (key.startsWith(QLatin1Char('P'))) {
        // The position in the string is the digit's value, so P9 gives 0xF900 and PE gives 0xFE00.
        // PF and lower-case letters are not found and give -1. A key that starts with P must have
        // a second character.
        const int digit = QStringLiteral("0123456789ABCDE").indexOf(key[1]);
        return digit < 0 ? -1 : 0xF000 + digit * 0x100;
    }
    return -1;
}

// One function 3 read: the first register and the number of registers.
struct TGroup {
    int Addr;
    int Length;
};

// The reads the parameter list makes: rows ordered by function code, cut where the address
// jumps by 2 or more or after 12 registers.
std::vector<TGroup> PollGroups(const QList<QStringList>& idsByFunctNo) {
    std::vector<TGroup> groups;
    int position = -1;
    // Chosen so that the first id, which cannot be larger, never looks like a jump and no empty
    // group is cut before it.
    int previous = 65535;
    for (const QStringList& row : idsByFunctNo) {
        const int id = row[0].toInt();
        ++position;
        // position already counts the row that starts the new group, so it equals the length of
        // the finished one, whose start is worked back from its last address. For ids 100 to 103
        // and then 200, position is 4 and previous 103, giving start 100 and length 4. This relies
        // on ids rising by one within a group, since a repeated or falling id does not cut.
        if (position > 11 || id - previous > 1) {
            groups.push_back({previous - position + 1, position});
            position = 0;
        }
        previous = id;
    }
    // The loop closes a group when the next one begins, so the last is still open here. In the
    // example above it is start 200, length 1. No rows give no groups.
    if (!idsByFunctNo.isEmpty()) groups.push_back({previous - position, position + 1});
    return groups;
}

// An exception reply has five bytes: address, function with its top bit set, code, and two of CRC.
// Anything else gives 0, even an empty reply, so a caller must also check the size.
int Exception(const QByteArray& reply) {
    return reply.size() == 5 && (uint8_t(reply[1]) & 0x80) ? uint8_t(reply[2]) : 0;
}

// Collects what is due straight after the request, without waiting, and joins the pieces into one
// frame. An unanswered request gives an empty array.
QByteArray Exchange(TSlaveBus& bus, const QByteArray& request) {
    bus.Receive(request);
    QByteArray reply;
    for (const QByteArray& c : bus.TakeDue()) reply += c;
    return reply;
}

} // namespace

class TestSampleInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A failure here makes Qt Test skip the other slots, so a missing sample shows up as one
        // message.
        QVERIFY2(QFile::exists(LstFile("InverterD.jpg")), "DD_SAMPLE_DIR names the staged sample");
    }

    void databaseTablesHaveTheirColumnsInOrder_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("KM410") << "KM410"
                               << QStringList{"FunctNo",    "ID",       "Name",        "Default1",
                                              "MaxValue",   "MinValue", "DotPosition", "Reserved",
                                              "DetailDesc", "Unit",     "Attribute",   "DevType"};
        QTest::newRow("InvGroup") << "InvGroup"
                                  << QStringList{"FunctNo", "FunctGroup", "DevType", "Visible"};
        QTest::newRow("inf_Grid") << "inf_Grid" << QStringList{"ID", "sType", "Name", "Ind", "dot"};
        QTest::newRow("Invfault") << "Invfault" << QStringList{"InvType", "Code", "Name"};
    }

    void databaseTablesHaveTheirColumnsInOrder() {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        TDb db;
        QVERIFY(db.Ok());
        QStringList names;
        // A table name cannot be a bound parameter, so it is put into the text. table_info returns
        // one row for each column in table order, with the name in its second field.
        for (const QStringList& row : db.Rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            names << row[1];
        QCOMPARE(names, columns);
        QVERIFY(!db.Rows(QStringLiteral("SELECT * FROM %1").arg(table)).isEmpty());
    }

    void parameterRowsAgreeWithTheirCodes() {
        TDb db;
        const auto rows =
            db.Rows(QStringLiteral("SELECT FunctNo, ID, Default1, MaxValue, MinValue, DotPosition, "
                                   "Attribute, DevType, Name FROM KM410"));
        QVERIFY(rows.size() > 250);
        for (const QStringList& r : rows) {
            const QString what = r[7] + QLatin1Char(' ') + r[0];
            QVERIFY2(r[7] == QLatin1String("KM410") || r[7] == QLatin1String("QX530R") ||
                         r[7] == QLatin1String("KM52J"),
                     qPrintable(what));
            QVERIFY2(!r[8].trimmed().isEmpty(), qPrintable(what));
            const int base = GroupBase(r[0].left(2), r[7] == QLatin1String("QX530R"));
            // Codes have the form P0.12: a two-character group key, a dot and two more characters.
            // The base is checked first because -1 would make the sum below meaningless.
            QVERIFY2(base >= 0 && r[0].size() == 5 && r[0][2] == u'.', qPrintable(what));
            // The part after the dot is decimal in both families: P0.12 is 0xF000 + 12 = 0xF00C,
            // and P1.01 on a QX530R is 100 + 1 = 101.
            QCOMPARE(r[1].toInt(), base + r[0].mid(3).toInt());
            const int attribute = r[6].toInt();
            QVERIFY2(attribute >= 0 && attribute <= 3, qPrintable(what));
            // The limits are stored as text with decimals and the default as a raw integer, so the
            // limits are converted before they are compared. A limit that cannot be converted
            // fails the row.
            const auto max = LimitTextToRaw(r[3]);
            const auto min = LimitTextToRaw(r[4]);
            QVERIFY2(max && min && *min <= *max, qPrintable(what));
            const int dot = r[5].toInt();
            // Up to 4, the column must equal the number of decimals written in the maximum, such
            // as 2 for a text like 500.00. Larger values are not compared.
            if (dot <= 4) QCOMPARE(DecimalCount(r[3]), dot);
            const int def = r[2].toInt();
            // Defaults from 17776 to 17778 are exempt from the range check; every other default
            // must lie within the raw limits, ends included.
            if (def < 17776 || def > 17778) QVERIFY2(def >= *min && def <= *max, qPrintable(what));
        }
    }

    // The defaults are raw values: 5000 with two decimals is 50.00, and 500 with one decimal is
    // 50.0.
    void keyParameters_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("def");
        QTest::addColumn<int>("dot");
        QTest::newRow("command channel") << "KM410"
                                         << "P0.02" << 0xF002 << 2 << 0;
        QTest::newRow("frequency source") << "KM410"
                                          << "P0.04" << 0xF004 << 9 << 0;
        QTest::newRow("maximum frequency") << "KM410"
                                           << "P0.12" << 0xF00C << 5000 << 2;
        QTest::newRow("newest fault") << "KM410"
                                      << "P9.16" << 0xF910 << 0 << 0;
        QTest::newRow("digital frequency") << "QX530R"
                                           << "P1.00" << 100 << 500 << 1;
        QTest::newRow("QX frequency source") << "QX530R"
                                             << "P1.01" << 101 << 5 << 0;
        QTest::newRow("QX command channel") << "QX530R"
                                            << "P1.02" << 102 << 2 << 0;
    }

    void keyParameters() {
        QFETCH(QString, series);
        QFETCH(QString, code);
        QFETCH(int, id);
        QFETCH(int, def);
        QFETCH(int, dot);
        TDb db;
        // The code is placed in the text by arg, while the series is bound to ?1; arg leaves ?1
        // alone because it replaces percent markers.
        const auto rows = db.Rows(
            QStringLiteral(
                "SELECT ID, Default1, DotPosition FROM KM410 WHERE DevType = ?1 AND FunctNo = '%1'")
                .arg(code),
            series);
        // Guards the index below and also rejects a code listed twice for one series.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0],
                 (QStringList{QString::number(id), QString::number(def), QString::number(dot)}));
    }

    void faultLogRegistersAreReadOnlyParameters() {
        TDb db;
        const auto rows =
            db.Rows(QStringLiteral("SELECT ID, Attribute FROM KM410 WHERE DevType = 'KM410' AND ID "
                                   "BETWEEN 63758 AND 63788 ORDER BY ID"));
        // 63758 is 0xF90E and 63788 is 0xF92C, so 31 rows are expected. The span covers the three
        // fault reads that everyDriveAnswersTheMastersReads sends, the last of which ends at
        // 0xF925 + 7 = 0xF92C.
        QCOMPARE(rows.size(), 0xF92C - 0xF90E + 1);
        for (const QStringList& r : rows) QCOMPARE(r[1], QStringLiteral("2"));
    }

    void groupsGridsAndFaultNames() {
        TDb db;
        const auto groups =
            db.Rows(QStringLiteral("SELECT FunctNo, FunctGroup, DevType, Visible FROM InvGroup"));
        int hidden = 0;
        for (const QStringList& g : groups) {
            QVERIFY(!g[1].isEmpty());
            hidden += g[3] != QLatin1String("1");
            // The first two characters of the group's number select its parameters, so P0 becomes
            // the pattern P0.% and a group without any parameter fails. A count query returns one
            // row even when nothing matches.
            const auto params =
                db.Rows(QStringLiteral(
                            "SELECT count(*) FROM KM410 WHERE DevType = ?1 AND FunctNo LIKE '%1.%'")
                            .arg(g[0].left(2)),
                        g[2]);
            QVERIFY2(params[0][0].toInt() > 0, qPrintable(g.join(QLatin1Char(' '))));
        }
        QCOMPARE(hidden, 2); // one group of KM410 and of KM52J

        for (const QString& series :
             {QStringLiteral("KM410"), QStringLiteral("QX530R"), QStringLiteral("KM52J")}) {
            const auto items =
                db.Rows(QStringLiteral(
                            "SELECT ID, Name, Ind, dot FROM inf_Grid WHERE sType = ?1 ORDER BY ID"),
                        series);
            QCOMPARE(items.size(), 12);
            for (int i = 0; i < 12; ++i) {
                // Together with the size check this demands the numbers 1 to 12 without a gap or a
                // repeat.
                QCOMPARE(items[i][0].toInt(), i + 1);
                // Ind picks a word of the monitor block, so it must stay below the block's length.
                QVERIFY(items[i][2].toInt() < TSimDrive::MonitorWords);
            }
        }

        std::map<QString, QStringList> codes;
        for (const QStringList& f :
             db.Rows(QStringLiteral("SELECT InvType, Code FROM Invfault ORDER BY Code")))
            codes[f[0]] << f[1];
        // Checked before the lookups below, because indexing the map with a missing name would add
        // an empty list and change the count.
        QCOMPARE(int(codes.size()), 6);
        QVERIFY(codes["KM410"].size() >= 12 && codes["QX530"].size() >= 12);
        // The rows were read in code order, so equal lists mean the same codes for both names.
        QCOMPARE(codes["KM410R"], codes["KM410"]);
        QCOMPARE(codes["QX530R"], codes["QX530"]);
        QCOMPARE(codes["KM52J"], codes["KM410"]);
        QCOMPARE(codes["KM52JR"], codes["KM410"]);
    }

    void deviceListAndSettings() {
        TInstallation installation;
        // An empty string means success; otherwise the returned text appears in the failure
        // message.
        QCOMPARE(LoadInstallation(SampleDir(), installation), QString());
        QVERIFY(installation.Warnings.isEmpty());
        QCOMPARE(int(installation.Drives.size()), 4);
        // The fourth, a KM52J, records triggered traces for the oscilloscope.
        const QStringList expected{"1:KM410", "2:KM410", "3:QX530R", "4:KM52J"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(QStringLiteral("%1:%2")
                         .arg(installation.Drives[i].Address)
                         .arg(installation.Drives[i].Series),
                     expected[i]);

        QFile file(LstFile("dJSON.dll"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QJsonValue& v :
             QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("Devs")].toArray()) {
            const QString data = v.toObject()[QStringLiteral("Data")].toString();
            // Two hex digits make a byte, so 120 digits fill the 60-byte buffer exactly.
            QCOMPARE(data.size(), 120);
            QCOMPARE(data, data.toUpper());
            uint8_t b[60] = {};
            HexToBytes(b, 60, data);
            QVERIFY(b[3] >= 1 && b[3] <= 5);
            // Words are stored low byte first: 5000 is the bytes 136 and 19, since 136 + 256 * 19
            // = 5000.
            QCOMPARE(b[28] + 256 * b[29], 5000);
            QVERIFY(b[40] + 256 * b[41] >= 2 && b[44] + 256 * b[45] >= 10);
        }

        const TIniFile settings(LstFile("SysSet.dll"));
        // The fallbacks passed here and below differ from the expected values, so a missing key
        // fails instead of passing by default.
        QCOMPARE(settings.ReadString(QStringLiteral("SYS"), QStringLiteral("Company"), {}),
                 QStringLiteral("DriveDesk Demo"));
        QCOMPARE(settings.ReadFloat(QStringLiteral("SYS"), QStringLiteral("Kp"), 0), 186.0);
        QCOMPARE(settings.ReadInteger(QStringLiteral("Device"), QStringLiteral("BandRate"), 0),
                 9600);
        QVERIFY(
            !settings.ReadString(QStringLiteral("Device"), QStringLiteral("COM"), {}).isEmpty());
    }

    void seriesFileEntries() {
        const TIniFile series(LstFile("serials.dll"));
        for (const QString& section :
             {QStringLiteral("KM410"), QStringLiteral("QX530"), QStringLiteral("KM52J")}) {
            const QStringList lines = series.ReadSectionValues(section);
            QVERIFY(lines.size() >= 2);
            for (const QString& line : lines) {
                // The entries are bare hex strings, so the equals sign that may come with a line
                // is removed before the digits are counted.
                const QString hex = QString(line).remove(QLatin1Char('='));
                QCOMPARE(hex.size(), 12);
                uint8_t b[6] = {};
                HexToBytes(b, 6, hex);
                QCOMPARE(b[0], uint8_t(3));
                QVERIFY(b[5] >= 90);
            }
            // After the 03, the digits 7000 and 0020 match the start and length of the monitor
            // block read made below, 0x7000 for 32 registers; the QX530 entry starts at 0000, as
            // its drives do there. The closing 5A is 90, the smallest value the loop accepts.
            QCOMPARE(QString(lines[0]).remove(QLatin1Char('=')),
                     section == QLatin1String("QX530") ? QStringLiteral("03000000205A")
                                                       : QStringLiteral("03700000205A"));
        }
    }

    void channelFile() {
        QFile file(LstFile("OscillRec.dll"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        QVERIFY(text.startsWith("\xEF\xBB\xBF"));
        // The three mark bytes are cut off, so the parser gets plain JSON.
        const QJsonArray devs =
            QJsonDocument::fromJson(text.mid(3)).object()[QStringLiteral("Devs")].toArray();
        QVERIFY(devs.size() >= 4);
        for (int i = 0; i < 3; ++i) { // FIV1..FIV3: the analog inputs of the recorder
            QCOMPARE(devs[i].toObject()[QStringLiteral("dot")].toString(), QStringLiteral("3"));
            // The numbers are stored as text. A missing entry reads as an empty string and
            // converts to 0, which matches none of 15, 16 and 17.
            QCOMPARE(devs[i].toObject()[QStringLiteral("Addr")].toString().toInt(), 15 + i);
        }
        QCOMPARE(devs[3].toObject()[QStringLiteral("Addr")].toString(),
                 QStringLiteral("7")); // speed
        // Zero is also what a missing or unreadable scale converts to, so this catches both.
        for (const QJsonValue& d : devs)
            QVERIFY(d.toObject()[QStringLiteral("scale")].toString().toInt() > 0);
    }

    void picturesTextsAndTemplate() {
        for (int n = 1; n <= 5; ++n) {
            QImageReader gif(LstFile(qPrintable(QStringLiteral("animat%1.gif").arg(n))));
            QVERIFY2(gif.canRead(), qPrintable(gif.errorString()));
            QVERIFY(gif.supportsAnimation());
            // A GIF with a single picture is still a valid GIF, so the frame count is checked as
            // well.
            QVERIFY(gif.imageCount() > 1);
            QCOMPARE(gif.size(), QSize(64, 64));
        }
        QImageReader banner(LstFile("help.jpg"));
        QCOMPARE(banner.format(), QByteArray("jpeg"));
        QCOMPARE(banner.size(), QSize(511, 105));
        for (const char* name : {"help.txt", "helpE.txt"}) {
            QFile f(LstFile(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.read(3) == "\xEF\xBB\xBF"); // the reader picks UTF-8 by its mark
            QVERIFY(f.size() > 1000);
        }
        QFile xlsx(LstFile("parametersStyle.xlsx"));
        QVERIFY(xlsx.open(QIODevice::ReadOnly));
        // An xlsx file is a ZIP archive, and those begin with these two letters.
        QCOMPARE(xlsx.read(2), QByteArray("PK"));
        QVERIFY(QDir(SampleDir()).exists(QStringLiteral("Data")));
    }

    void everyDriveAnswersTheMastersReads() {
        TSimConfig config;
        // The link name is there for the command line; the requests below go straight to the bus
        // object, with no terminal in between.
        QCOMPARE(ParseCommandLine({QStringLiteral("--link"), QStringLiteral("unused"),
                                   QStringLiteral("--appdir"), SampleDir()},
                                  config),
                 QString());
        TSlaveBus bus;
        QStringList notes;
        QCOMPARE(BuildBus(config, bus, notes), QString());
        // A drive that loads with a remark would pass the check above, so the notes must be empty
        // too.
        QVERIFY(notes.isEmpty());
        TDb db;
        for (const auto& [address, drive] : bus.Drives()) {
            const bool hex = drive->Family() == TFamily::Hex;
            // Cyclic monitor block, the monitor panel's channel read, the fault window's reads.
            std::vector<TGroup> reads{{hex ? 0x7000 : 0, 32},
                                      {hex ? 0x3000 : 27, hex ? 1 : 2},
                                      {0xF90E, 11},
                                      {0xF91B, 8},
                                      {0xF925, 8}};
            reads.push_back(hex ? TGroup{0xF002, 12} : TGroup{101, 4});
            const auto groups = PollGroups(
                db.Rows(QStringLiteral("SELECT ID FROM KM410 WHERE DevType = ?1 ORDER BY FunctNo"),
                        drive->Series()));
            // A query that finds nothing would give no groups and let the loop below pass without
            // testing the parameter list.
            QVERIFY(groups.size() > 10);
            reads.insert(reads.end(), groups.begin(), groups.end());
            for (const TGroup& g : reads) {
                const QByteArray reply =
                    Exchange(bus, Request(address, 3, uint16_t(g.Addr), uint16_t(g.Length)));
                // A good reply has address, function, byte count, the data and two bytes of CRC,
                // so 12 registers make 29 bytes. The size check also catches a missing reply, for
                // which Exception gives 0.
                QVERIFY2(Exception(reply) == 0 && reply.size() == 5 + 2 * g.Length,
                         qPrintable(QStringLiteral("drive %1 read %2 x%3")
                                        .arg(address)
                                        .arg(g.Addr, 0, 16)
                                        .arg(g.Length)));
            }
            // What the monitor panel takes from the channel read.
            const auto words =
                ReplyWords(Exchange(bus, Request(address, 3, hex ? 0xF002 : 101, hex ? 12 : 4)));
            // Word n is the register n places after the start: from 0xF002, words 2 and 10 are
            // 0xF004 and 0xF00C. On a decimal drive the read starts at 101, so the source comes
            // first and the channel second. The values are the defaults that keyParameters expects
            // in the database.
            if (hex) {
                QCOMPARE(words[0], uint16_t(2)); // command channel: communication
                QCOMPARE(words[2], uint16_t(9)); // frequency source: share of the maximum
                QCOMPARE(words[10], uint16_t(5000));
            } else {
                QCOMPARE(words[0], uint16_t(5));
                QCOMPARE(words[1], uint16_t(2));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSampleInstall)
#include "test_sample_install.moc"
