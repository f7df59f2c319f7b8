#include "ParamToolsFixture.h"
#include "params/ParamStatements.h"
#include "paramtools/dbedit/RecordEditor.h"

#include <QFile>
#include <QTest>
#include <sqlite3.h>
#include <unistd.h>

namespace {
// The KM410 records as the file holds them, read past the program: "ID FunctNo Name Default1
// DotPosition MaxValue MinValue Unit DetailDesc Attribute Reserved", one a line, by ID.
QStringList records(const QString& file, const char* where = "DevType = 'KM410'") {
    sqlite3* db = nullptr;
    QStringList out;
    // Read-only, so that looking at the file can neither create nor change it.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        const QByteArray sql = QByteArray("SELECT ID, FunctNo, Name, Default1, DotPosition, "
                                          "MaxValue, MinValue, Unit, DetailDesc, Attribute, "
                                          "Reserved FROM KM410 WHERE ") +
                               where + " ORDER BY ID";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        // If the statement did not prepare, st is null and the loop is skipped. An empty list
        // therefore means either no matching record or a failed read.
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            // A NULL column gives a null pointer, which fromUtf8() turns into an empty cell.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                cells << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            out << cells.join(QLatin1Char('|'));
        }
        // The statement goes before the connection, since sqlite3_close() refuses while one is
        // left open.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// These stand for the user's answer. Tests that check the question pass a callback of their own.
const TRecordEditor::TAsk Yes = [](const QString&) { return true; };
const TRecordEditor::TAsk No = [](const QString&) { return false; };
} // namespace

class TestRecordEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<TParamToolsBench> B;
    // Refers to B's core, so it is declared after B and reset before it.
    std::unique_ptr<TRecordEditor> E;

    // The database is an SQLite file in spite of its extension.
    QString dbFile() const { return B->Dir.path() + QStringLiteral("/Lst/InverterD.jpg"); }
    // Series and code must be set before LocateRecord(), which looks the record up by both and
    // fills the boxes.
    void open(const QString& code) {
        E->sType = QStringLiteral("KM410");
        E->sPNO = code;
        E->LocateRecord();
    }

private Q_SLOTS:
    // A fresh database for each test and data row, so a record written by one is not seen by the
    // next.
    void init() {
        B = std::make_unique<TParamToolsBench>();
        QVERIFY(B->Ok);
        E = std::make_unique<TRecordEditor>(*B->Core);
    }
    void cleanup() {
        E.reset();
        B.reset();
    }

    void showsARecord() {
        open(QStringLiteral("P0.01"));
        QCOMPARE(E->Ed_Input, QStringLiteral("P0.01"));
        // The address is shown in decimal until SetHex(true): 61441 is F001.
        QCOMPARE(E->Ed_ID, QStringLiteral("61441"));
        QCOMPARE(E->Ed_Name, QStringLiteral("上限频率"));
        QCOMPARE(E->Ed_Default, QStringLiteral("50.00"));
        QCOMPARE(E->CB_Unit, QStringLiteral("Hz"));
        QCOMPARE(E->Ed_Max, QStringLiteral("500.00"));
        QCOMPARE(E->Ed_Min, QStringLiteral("0.00"));
        QCOMPARE(E->Memo1, QStringLiteral("最高输出频率"));
        QCOMPARE(E->AttributeIndex, 0);
        E->SetHex(true);
        QCOMPARE(E->Ed_ID, QStringLiteral("F001"));
        open(QStringLiteral("P1.01")); // attribute 4 shows as the first item
        // The hex setting outlasts the change of record: 61697 is written as F101.
        QCOMPARE(E->Ed_ID, QStringLiteral("F101"));
        QCOMPARE(E->AttributeIndex, 0);

        // A code without a record empties the record's boxes, not the code and address.
        open(QStringLiteral("P7.77"));
        QCOMPARE(E->Ed_ID, QStringLiteral("F101"));
        QCOMPARE(E->Ed_Name, QString());
        QCOMPARE(E->Ed_Default, QString());
        QCOMPARE(E->AttributeIndex, -1);
        // An empty address stays empty when the notation changes and does not become 0.
        E->Ed_ID.clear();
        E->SetHex(false);
        QCOMPARE(E->Ed_ID, QString());
    }

    // "<<" and ">>" walk the set and wrap round with one extra press at either end; right
    // after the set was opened the cursor stands at its beginning.
    void stepping() {
        // Opens a code, then presses "<<" for a negative step and ">>" for a positive one, and
        // joins the codes shown after the presses. Opening anew gives each walk a known start.
        auto walk = [this](const char* code, const QList<int>& steps) {
            open(QLatin1String(code));
            QStringList shown;
            for (int step : steps) {
                if (step < 0)
                    E->PriorRecord();
                else
                    E->NextRecord();
                shown << E->Ed_Input;
            }
            return shown.join(QLatin1Char(' '));
        };
        // Just opened (the code has no record): at the beginning, so "<<" wraps at once; the
        // first and last records reached by wrapping are ends too.
        QCOMPARE(walk("none", {-1, 1, -1}), QStringLiteral("P1.01 P0.00 P1.01"));
        // Reached by stepping, an end takes one press more.
        QCOMPARE(walk("P0.01", {-1, -1, -1}), QStringLiteral("P0.00 P0.00 P1.01"));
        QCOMPARE(walk("P1.00", {1, 1, 1}), QStringLiteral("P1.01 P1.01 P0.00"));
    }

    // The set holds another series' records (a window of another drive queried it): the
    // series of the editor is read, so the record shown, and changed, is its own.
    void setOfAnotherSeries() {
        // Leaves the shared result set filled with QX530R. LocateRecord() must go by sType and not
        // take P1.00 from whatever the set holds.
        QVERIFY(OpenTypeParams(B->Core->Db->Qf, QStringLiteral("QX530R")));
        open(QStringLiteral("P1.00"));
        QCOMPARE(E->Ed_ID, QStringLiteral("61696"));
        QCOMPARE(E->Ed_Name, QStringLiteral("额定功率"));
    }

    // What is stored for the default text, and the dot position that goes with it.
    void add_data() {
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("stored");
        QTest::newRow("decimals") << "0.5"
                                  << "5|1";
        QTest::newRow("two decimals") << "1.50"
                                      << "150|2";
        QTest::newRow("negative") << "-05"
                                  << "-5|0";
        QTest::newRow("study param") << "study param"
                                     << "17778|0";
        QTest::newRow("model dependent") << "机型确定"
                                         << "17777|0";
        QTest::newRow("factory corrected") << "出厂校正"
                                           << "17776|0";
    }
    void add() {
        QFETCH(QString, def);
        QFETCH(QString, stored);
        open(QStringLiteral("P0.01")); // its boxes are the start of the new record
        E->Ed_Input = QStringLiteral("P0.09");
        E->Ed_ID = QStringLiteral("61449");
        E->Ed_Name = QStringLiteral("Jog's \"speed\"");
        E->Ed_Default = def;
        E->Memo1 = QStringLiteral("line 1\nline 2");
        QStringList questions;
        QCOMPARE(E->Add([&](const QString& q) {
            questions << q;
            return true;
        }),
                 QStringLiteral("记录已添加到数据库"));
        QCOMPARE(questions, QStringList{QStringLiteral("确定要添加下面信息吗？")});
        QCOMPARE(records(dbFile(), "ID = 61449"),
                 QStringList{QStringLiteral("61449|P0.09|Jog's \"speed\"|") + stored +
                             QStringLiteral("|500.00|0.00|Hz|line 1\nline 2|0|0")});
        QCOMPARE(E->w_CMDA, uint16_t(61449));
    }

    // An address that does not convert is refused and nothing is written; in hex it is four
    // digits; an address that has a record already is not added twice.
    void addresses_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("hex") << true << "F00A"
                             << "记录已添加到数据库";
        QTest::newRow("hex lower case") << true << "f00b"
                                        << "记录已添加到数据库";
        QTest::newRow("hex three digits") << true << "F00"
                                          << "地址必须是4位十六进制数";
        QTest::newRow("hex two digits") << true << "0A"
                                        << "地址必须是4位十六进制数";
        QTest::newRow("hex not hex") << true << "F0G0"
                                     << "地址必须是4位十六进制数";
        QTest::newRow("decimal") << false << "61450"
                                 << "记录已添加到数据库";
        QTest::newRow("decimal not a number") << false << "6l450"
                                              << "“6l450”不是整数";
        QTest::newRow("decimal too large") << false << "70000"
                                           << "地址超出范围 0 ~ 65535";
        QTest::newRow("taken") << false << "61441"
                               << "该地址已有记录：P0.01";
    }
    void addresses() {
        QFETCH(bool, hex);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const QStringList before = records(dbFile());
        open(QStringLiteral("P0.01"));
        E->SetHex(hex);
        E->Ed_Input = QStringLiteral("P0.10");
        E->Ed_ID = text;
        QCOMPARE(E->Add(Yes), message);
        const QStringList after = records(dbFile());
        QCOMPARE(after.size(), before.size() + (message.startsWith("记录已") ? 1 : 0));
        QVERIFY(records(dbFile(), "ID = 65535").isEmpty());
    }

    void addNeedsAYes() {
        const QStringList before = records(dbFile());
        open(QStringLiteral("P0.01"));
        E->Ed_ID = QStringLiteral("61460");
        // A refused question gives an empty message and writes nothing. The address is free, so
        // the answer is what stops the record.
        QCOMPARE(E->Add(No), QString());
        QCOMPARE(records(dbFile()), before);
    }

    void update() {
        B->Core->English = true;
        open(QStringLiteral("P0.04")); // model dependent, dot 0
        QCOMPARE(E->Ed_Default, QStringLiteral("model dependent"));
        E->Ed_Name = QStringLiteral("Model's code");
        E->Ed_Max = QStringLiteral("12");
        QStringList questions;
        QCOMPARE(E->Update([&](const QString& q) {
            questions << q;
            return true;
        }),
                 QStringLiteral("The record was saved to the database"));
        QCOMPARE(questions, QStringList{QStringLiteral("sure want to Update？")});
        QCOMPARE(records(dbFile(), "ID = 61444"),
                 QStringList{QStringLiteral("61444|P0.04|Model's code|17777|0|12|0|||3|0")});

        // A new default, and the code is never written by an update.
        E->Ed_Default = QStringLiteral("25");
        E->Ed_Input = QStringLiteral("P9.99");
        QCOMPARE(E->Update(Yes), QStringLiteral("The record was saved to the database"));
        QCOMPARE(E->sDot, QStringLiteral("0"));
        QCOMPARE(records(dbFile(), "ID = 61444").value(0).section(QLatin1Char('|'), 1, 4),
                 QStringLiteral("P0.04|Model's code|25|0"));

        const QStringList before = records(dbFile());
        E->Ed_ID = QStringLiteral("61445");
        QCOMPARE(E->Update(Yes),
                 QStringLiteral("A record's address cannot be changed (this record's is 61444)"));
        E->Ed_ID.clear();
        QCOMPARE(E->Update(Yes), QStringLiteral("Enter the record's address"));
        E->Ed_ID = QStringLiteral("61444");
        E->Ed_Name = QStringLiteral("not saved");
        QCOMPARE(E->Update(No), QString());
        QCOMPARE(records(dbFile()), before);
    }

    // What add and update say is in the interface's language, the address a refused update
    // keeps named as the box shows it.
    void messagesInTheInterfacesLanguage_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("Chinese") << false
                                 << QStringList{"记录已添加到数据库", "记录已保存到数据库",
                                                "记录的地址不能修改（本记录的地址是 F009）",
                                                "请输入记录的地址"};
        QTest::newRow("English") << true
                                 << QStringList{"The record was added to the database",
                                                "The record was saved to the database",
                                                "A record's address cannot be changed (this "
                                                "record's is F009)",
                                                "Enter the record's address"};
    }
    void messagesInTheInterfacesLanguage() {
        QFETCH(bool, english);
        QFETCH(QStringList, said);
        B->Core->English = english;
        open(QStringLiteral("P0.01"));
        E->SetHex(true);
        E->Ed_Input = QStringLiteral("P0.09");
        E->Ed_ID = QStringLiteral("F009");
        QStringList got;
        got << E->Add(Yes) << E->Update(Yes);
        E->Ed_ID = QStringLiteral("F00A");
        got << E->Update(Yes);
        E->Ed_ID.clear();
        got << E->Update(Yes);
        QCOMPARE(got, said);
    }

    // A default is typed with the decimals of the record, which keeps its dot position, or
    // is refused; so is a text that is neither a number nor a special default.
    void typedDefaults_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        const QString saved = QStringLiteral("记录已保存到数据库");
        QTest::newRow("record's decimals") << "P0.01"
                                           << "45.00" << saved << "4500|2";
        QTest::newRow("no decimals") << "P0.01"
                                     << "45"
                                     << "默认值须带 2 位小数：45.00"
                                     << "5000|2";
        QTest::newRow("one decimal") << "P0.01"
                                     << "45.5"
                                     << "默认值须带 2 位小数：45.50"
                                     << "5000|2";
        QTest::newRow("decimal comma") << "P0.01"
                                       << "50,00"
                                       << "默认值须为数字，或 机型确定、学习参数、出厂校正"
                                       << "5000|2";
        QTest::newRow("empty") << "P0.01"
                               << " "
                               << "请输入默认值"
                               << "5000|2";
        QTest::newRow("two points") << "P0.01"
                                    << "4.50.0"
                                    << "默认值须为数字，或 机型确定、学习参数、出厂校正"
                                    << "5000|2";
        QTest::newRow("special keeps the dot") << "P0.01"
                                               << "出厂校正" << saved << "17776|2";
        QTest::newRow("whole number") << "P0.00"
                                      << "1" << saved << "1|0";
        QTest::newRow("decimals where none") << "P0.00"
                                             << "1.0"
                                             << "默认值须为整数：1"
                                             << "0|0";
        QTest::newRow("negative") << "P0.02"
                                  << "-2.5" << saved << "-25|1";
        QTest::newRow("special default's record") << "P1.00"
                                                  << "7.5" << saved << "75|1";
    }
    void typedDefaults() {
        QFETCH(QString, code);
        QFETCH(QString, def);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        open(code);
        const QString id = E->Ed_ID;
        E->Ed_Default = def;
        QCOMPARE(E->Update(Yes), message);
        QCOMPARE(records(dbFile(), qPrintable(QStringLiteral("ID = ") + id))
                     .value(0)
                     .section(QLatin1Char('|'), 3, 4),
                 stored);
    }

    // A new record takes the decimals of its default; a text that is no number nor a special
    // default, or an empty box, adds nothing.
    void addRefusesADefaultThatIsNoNumber() {
        const QStringList before = records(dbFile());
        open(QStringLiteral("P0.01"));
        // 61460 is free, so the default is what keeps the record from being added.
        E->Ed_ID = QStringLiteral("61460");
        E->Ed_Default = QStringLiteral("see manual");
        QCOMPARE(E->Add(Yes), QStringLiteral("默认值须为数字，或 机型确定、学习参数、出厂校正"));
        E->Ed_Default.clear();
        QCOMPARE(E->Add(Yes), QStringLiteral("请输入默认值"));
        QCOMPARE(records(dbFile()), before);
    }

    // A bit pattern is typed as shown; a scaled value cannot be typed at all.
    void typedDefaultsOfOtherCodes_data() {
        QTest::addColumn<int>("dot");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        const QString saved = QStringLiteral("记录已保存到数据库");
        QTest::newRow("bits") << 8 << "0000 0111 " << saved << "7|8";
        QTest::newRow("bits short") << 8 << "101" << saved << "5|8";
        QTest::newRow("too many bits") << 8 << "1 0000 0000"
                                       << "默认值须为 8 位二进制数"
                                       << "0|8";
        QTest::newRow("decimal for bits") << 8 << "7"
                                          << "默认值须为 8 位二进制数"
                                          << "0|8";
        QTest::newRow("scaled") << 22 << "10.20"
                                << "此参数的默认值不能手工输入"
                                << "0|22";
        QTest::newRow("32-bit") << 51 << "7.0" << saved << "70|51";
    }
    void typedDefaultsOfOtherCodes() {
        QFETCH(int, dot);
        QFETCH(QString, def);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        TParamToolsBench bench(R"(
INSERT INTO KM410 VALUES ('P0.00', 61440, 'x', 0, '9', '0', 0, 0, '', '', 0, 'KM410');
)");
        QVERIFY(bench.Ok);
        QVERIFY(bench.Core->Db->QF1.ExecSQL(QStringLiteral("UPDATE KM410 SET DotPosition = :P"),
                                            {{QStringLiteral("P"), dot}}));
        TRecordEditor editor(*bench.Core);
        editor.sType = QStringLiteral("KM410");
        editor.sPNO = QStringLiteral("P0.00");
        editor.LocateRecord();
        editor.Ed_Default = def;
        QCOMPARE(editor.Update(Yes), message);
        QCOMPARE(records(bench.Dir.path() + QStringLiteral("/Lst/InverterD.jpg"))
                     .value(0)
                     .section(QLatin1Char('|'), 3, 4),
                 stored);
    }

    // A default left alone stays as stored even when its text does not read back: a bit
    // pattern, a scaled value, a special default with decimals.
    void updateKeepsAnUntouchedDefault_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("dot");
        QTest::newRow("bit pattern") << 5 << 8;
        QTest::newRow("scaled value") << 3720 << 22;
        QTest::newRow("special with decimals") << 17777 << 1;
        QTest::newRow("32-bit value") << 70 << 51;
    }
    void updateKeepsAnUntouchedDefault() {
        QFETCH(int, stored);
        QFETCH(int, dot);
        TParamToolsBench bench(R"(
INSERT INTO KM410 VALUES ('P0.00', 61440, 'x', 0, '9', '0', 0, 0, '', '', 0, 'KM410');
)");
        QVERIFY(bench.Ok);
        TResultSet& q = bench.Core->Db->QF1;
        QVERIFY(q.ExecSQL(QStringLiteral("UPDATE KM410 SET Default1 = :D, DotPosition = :P"),
                          {{QStringLiteral("D"), stored}, {QStringLiteral("P"), dot}}));
        TRecordEditor editor(*bench.Core);
        editor.sType = QStringLiteral("KM410");
        editor.sPNO = QStringLiteral("P0.00");
        editor.LocateRecord();
        editor.Ed_Name = QStringLiteral("renamed");
        QCOMPARE(editor.Update(Yes), QStringLiteral("记录已保存到数据库"));
        QCOMPARE(records(bench.Dir.path() + QStringLiteral("/Lst/InverterD.jpg"))
                     .value(0)
                     .section(QLatin1Char('|'), 2, 4),
                 QStringLiteral("renamed|%1|%2").arg(stored).arg(dot));
    }

    void updateOfAMissingRecord() {
        open(QStringLiteral("P0.01"));
        QVERIFY(DeleteParamRecord(B->Core->Db->QF1, QStringLiteral("KM410"), 61441));
        QCOMPARE(E->Update(Yes), QStringLiteral("没有该地址的记录"));
    }

    void deleteARecord() {
        open(QStringLiteral("P0.02"));
        QStringList questions;
        QCOMPARE(E->Delete([&](const QString& q) {
            questions << q;
            return false;
        }),
                 QString());
        QCOMPARE(records(dbFile(), "ID = 61442").size(), 1);
        QCOMPARE(E->Delete(Yes), QString());
        QCOMPARE(questions, QStringList{QStringLiteral("确定要删除本条吗？")});
        QVERIFY(records(dbFile(), "ID = 61442").isEmpty());
        QCOMPARE(records(dbFile()).size(), 6);
        // Nothing on show (the code has no record): the address left in the editor is not
        // taken for a key.
        open(QStringLiteral("P7.77"));
        QCOMPARE(E->Delete(Yes), QStringLiteral("没有显示记录,不能删除"));
        QCOMPARE(records(dbFile()).size(), 6);
    }

    // The database refuses: its text is shown, the file is as it was.
    void databaseErrors() {
        open(QStringLiteral("P0.01"));
        E->Ed_ID = QStringLiteral("61441");
        E->Ed_Name = QStringLiteral("changed");
        const QStringList before = records(dbFile());

        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(dbFile().toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(E->Update(Yes), QStringLiteral("database is locked"));
        E->Ed_ID = QStringLiteral("61500");
        QCOMPARE(E->Add(Yes), QStringLiteral("database is locked"));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        QCOMPARE(
            sqlite3_exec(other, "ALTER TABLE KM410 RENAME TO KM410_old", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(other);
        QVERIFY(E->Add(Yes).contains(QStringLiteral("no such table: KM410")));
        E->Ed_ID = QStringLiteral("61441");
        QVERIFY(E->Update(Yes).contains(QStringLiteral("no such table: KM410")));
        QVERIFY(E->Delete(Yes).contains(QStringLiteral("no such table: KM410")));
        QCOMPARE(records(dbFile(), "0 = 1"), QStringList());
    }

    void readOnlyFile() {
        TParamToolsBench bench;
        const QString file = bench.Dir.path() + QStringLiteral("/Lst/InverterD.jpg");
        bench.Core->Db->Connect1.Close();
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        if (access(file.toLocal8Bit().constData(), W_OK) == 0)
            QSKIP("this user may write a write-protected file");
        QVERIFY(bench.Core->Db->ISConnect());
        TRecordEditor editor(*bench.Core);
        editor.sType = QStringLiteral("KM410");
        editor.sPNO = QStringLiteral("P0.01");
        editor.LocateRecord();
        editor.Ed_Name = QStringLiteral("changed");
        QCOMPARE(editor.Update(Yes), QStringLiteral("attempt to write a readonly database"));
    }

    // A file that is not a database is never opened, so never written; a missing one is
    // never created.
    void notADatabase() {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/Lst/InverterD.jpg");
        QDir().mkpath(dir.path() + QStringLiteral("/Lst"));
        TMainCore missing(dir.path() + QLatin1Char('/'), std::make_unique<TFakeSerialPort>(),
                          false);
        QVERIFY(!missing.Db->ISConnect());
        QVERIFY(!QFile::exists(file));

        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray picture = QByteArray("\xFF\xD8\xFF\xE0 a picture", 14).repeated(100);
        f.write(picture);
        f.close();
        TMainCore core(dir.path() + QLatin1Char('/'), std::make_unique<TFakeSerialPort>(), false);
        QVERIFY(!core.Db->ISConnect());
        TRecordEditor editor(core);
        editor.sType = QStringLiteral("KM410");
        editor.sPNO = QStringLiteral("P0.01");
        editor.LocateRecord();
        editor.Ed_ID = QStringLiteral("61441");
        editor.Ed_Default = QStringLiteral("1");
        QCOMPARE(editor.Add(Yes), QStringLiteral("database not connected"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), picture);
    }
};

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRecordEditor)
#include "test_record_editor.moc"
