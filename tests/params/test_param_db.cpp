/*
 * Checks the parameter database from opening the file to the statements that browse and edit it.
 * Each test builds a message log and a TParamDb over an installation folder in a temporary
 * directory: read tests share one folder, tests that write or need a damaged file get their own.
 * Opening happens on demand through ISConnect, and GetFaultStr and LoadPollGroupIds are called
 * without it, so they connect by themselves. The statement functions work on a result set of the
 * database object and return whether the statement ran, which says nothing about how many rows it
 * found or changed. Failures are expected in the log and not as exceptions.
 */
#include "ParamDbFixture.h"
#include "link/MessageLog.h"
#include "params/ParamDb.h"
#include "params/ParamStatements.h"
#include "params/PollGroupIds.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Rows are inserted out of order on purpose, so sorted results must come from the statements. The
// KM410 table also holds a row of type QX530R, and group P2.00 is marked hidden, to show that both
// are filtered out. Addresses 61695 and 61795 lie just below the group at 61696 and on its last
// address.
const char* const Data = R"(
INSERT INTO KM410 VALUES ('P0.01', 61441, 'Run mode', 0, '2', '0', 0, 0, '', '', 1, 'KM410');
INSERT INTO KM410 VALUES ('P0.00', 61440, 'Control', 0, '1', '0', 0, 0, '', '', 1, 'KM410');
INSERT INTO KM410 VALUES ('P1.00', 61696, 'Accel', 100, '650.0', '0.0', 1, 0, '', 's', 0, 'KM410');
INSERT INTO KM410 VALUES ('P1.99', 61795, 'Last', 0, '1', '0', 0, 0, '', '', 0, 'KM410');
INSERT INTO KM410 VALUES ('P2.00', 61952, 'Next group', 0, '1', '0', 0, 0, '', '', 0, 'KM410');
INSERT INTO KM410 VALUES ('P0.FF', 61695, 'Before', 0, '1', '0', 0, 0, '', '', 0, 'KM410');
INSERT INTO KM410 VALUES ('P1.00', 100, 'Other type', 0, '1', '0', 0, 0, '', '', 0, 'QX530R');
INSERT INTO InvGroup VALUES ('P1.00', 'Accel group', 'KM410', 1);
INSERT INTO InvGroup VALUES ('P0.00', 'Basic group', 'KM410', 1);
INSERT INTO InvGroup VALUES ('P2.00', 'Hidden group', 'KM410', 0);
INSERT INTO InvGroup VALUES ('P0.00', 'Other type', 'QX530R', 1);
INSERT INTO inf_Grid VALUES (2, 'KM410', 'Current', 4, 1);
INSERT INTO inf_Grid VALUES (1, 'KM410', 'Frequency', 0, 2);
INSERT INTO inf_Grid VALUES (1, 'QX530R', 'Other', 9, 0);
INSERT INTO Invfault VALUES ('KM410', 5, ' 过压 ');
INSERT INTO Invfault VALUES ('KM410R', 5, 'Over voltage');
INSERT INTO Invfault VALUES ('QX530', 5, '母线过压');
INSERT INTO Invfault VALUES ('QX530R', 5, 'Bus over voltage');
INSERT INTO Invfault VALUES ('KM410', 512, '编码器故障');
INSERT INTO Invfault VALUES ('KM410', 2, '过流');
)";

// Collects one column as text over all rows. It moves the cursor and leaves the set at its end, so
// a caller that still needs a row has to position it again.
QStringList Column(TResultSet& q, const char* field) {
    QStringList values;
    for (q.First(); !q.Eof(); q.Next()) values << q.FieldByName(QLatin1String(field)).AsString();
    return values;
}

} // namespace

class TestParamDb : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString FSharedDir; // read by the tests that do not write

    // A fresh installation folder holding the sample database.
    QString MakeAppDir(const QString& name) {
        // Each name gives a separate folder, so tests that write cannot disturb those reading the
        // shared one. An empty result means that the database could not be made.
        const QString appDir = FDir.filePath(name) + QLatin1Char('/');
        if (!MakeParamDb(appDir + QStringLiteral("Lst/InverterD.jpg"), Data)) return {};
        return appDir;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        FSharedDir = MakeAppDir(QStringLiteral("shared"));
        QVERIFY(!FSharedDir.isEmpty());
    }

    void connectFailures_data() {
        // QByteArray() is null while QByteArray("") is empty but not null. The difference decides
        // below whether a file is written at all.
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << QByteArray() << "no such file";
        QTest::newRow("not a database") << QByteArray(600, 'x') << "file is not a database";
        QTest::newRow("empty") << QByteArray("") << "the file is empty: no database";
    }
    void connectFailures() {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        // The row's tag serves as folder name, so tags must be unique and usable in a path.
        const QString appDir = FDir.filePath(QLatin1String(QTest::currentDataTag())) + '/';
        const QString file = appDir + QStringLiteral("Lst/InverterD.jpg");
        QDir().mkpath(appDir + QStringLiteral("Lst"));
        if (!content.isNull()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Declared before the database that reports to it, so it is destroyed after it.
        TMessLog log;
        TParamDb db(appDir, log);
        QCOMPARE(db.DatabaseFile(), file);
        QVERIFY(!db.ISConnect());
        QVERIFY(!db.Connect1.Connected());
        // One failed attempt leaves one message, with the full path and the reason.
        QCOMPARE(log.MessList.size(), size_t(1));
        QCOMPARE(log.MessList[0].sInfo,
                 QStringLiteral("Database ") + file + QStringLiteral(": ") + error);
        QCOMPARE(log.MessList[0].sName, QString());
        QCOMPARE(log.MessList[0].bType, ShowAlways);
        // No empty database appears in place of a missing one, and the file is kept as it was.
        QCOMPARE(QFile::exists(file), !content.isNull());
        if (!content.isNull()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Byte for byte the same: a file that cannot be used is neither repaired nor replaced.
            QCOMPARE(f.readAll(), content);
        }

        // The queries and the helpers that need the database fail without throwing.
        QVERIFY(!OpenTypeParams(db.Qf, QStringLiteral("KM410")));
        std::vector<uint16_t> ids{1, 2};
        QVERIFY(!LoadPollGroupIds(db, QStringLiteral("KM410"), ids));
        // A failed load leaves the caller's list as it was. A successful one replaces it, even
        // with nothing, as pollGroupIdsInFunctNoOrder shows.
        QCOMPARE(ids, (std::vector<uint16_t>{1, 2}));
        // The fault is known, its name is not: the code alone, not "not Find".
        QCOMPARE(db.GetFaultStr(5, QStringLiteral("KM410"), false), QStringLiteral("5"));
        QCOMPARE(log.MessList.size(), size_t(1)); // the same error refreshes one message
    }

    // Records read whole without a column the program reads by name would give empty values
    // (a frequency without its decimals): such a database is not used, and says why.
    void recordsWithoutAColumnAreRefused_data() {
        QTest::addColumn<QString>("column");
        // One run per column, each with a database that lacks just that one.
        for (const char* c : {"DotPosition", "MinValue", "DevType", "Attribute"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void recordsWithoutAColumnAreRefused() {
        QFETCH(QString, column);
        const QString appDir = FDir.filePath(QStringLiteral("without-") + column) + '/';
        const QString file = appDir + QStringLiteral("Lst/InverterD.jpg");
        // The file itself is a valid database that opens, so the refusal has to come from a look
        // at the table's columns.
        QVERIFY(MakeParamDb(file, qPrintable(QStringLiteral("ALTER TABLE KM410 DROP COLUMN ") +
                                             column + QLatin1Char(';'))));
        TMessLog log;
        TParamDb db(appDir, log);
        QVERIFY(!db.ISConnect());
        // The connection is closed again after the check, so later queries fail too and cannot
        // read incomplete records.
        QVERIFY(!db.Connect1.Connected());
        QCOMPARE(log.MessList.size(), size_t(1));
        QCOMPARE(log.MessList[0].sInfo,
                 QStringLiteral("Database %1: table KM410 has no column %2; the database is not "
                                "used")
                     .arg(file, column));
        QVERIFY(!OpenTypeParams(db.Qf, QStringLiteral("KM410")));
    }

    void connectsOnceAndStaysOpen() {
        const QString appDir = MakeAppDir(QStringLiteral("once"));
        QVERIFY(!appDir.isEmpty());
        TMessLog log;
        TParamDb db(appDir, log);
        QVERIFY(!db.Connect1.Connected());
        QVERIFY(db.ISConnect());
        QVERIFY(db.Connect1.Connected());
        // With the file gone from its path, a second attempt to open it would report a missing
        // file. The next ISConnect therefore succeeds because the first connection is kept.
        QVERIFY(QFile::rename(db.DatabaseFile(), appDir + QStringLiteral("moved.db")));
        QVERIFY(db.ISConnect());
        QVERIFY(OpenTypeParams(db.Qf, QStringLiteral("KM410")));
        // Seven rows are in the table, and the one of type QX530R is left out.
        QCOMPARE(db.Qf.RecordCount(), 6);
        QVERIFY(log.MessList.empty());
    }

    void getFaultStr_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("series");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("name");
        QTest::newRow("no fault") << 0 << "KM410" << false << "";
        // 256 is an exception of its own, not the result of cutting the code to its low byte: 512
        // has a low byte of 0 as well, yet it is looked up as 512 further down.
        QTest::newRow("256 is no fault") << 256 << "KM410" << false << "";
        QTest::newRow("trimmed") << 5 << "KM410" << false << "过压";
        QTest::newRow("english") << 5 << "KM410" << true << "Over voltage";
        // The language comes from the flag alone. A series ending in R still gives the Chinese
        // name when the flag is false.
        QTest::newRow("R suffix is not the list") << 5 << "KM410R" << false << "过压";
        // Without a series the KM410 list is used, here in its English half.
        QTest::newRow("empty series") << 5 << "" << true << "Over voltage";
        // DW620R and QX530VR have no rows of their own and share the names stored under QX530, or
        // QX530R in English.
        QTest::newRow("decimal family") << 5 << "DW620R" << false << "母线过压";
        QTest::newRow("decimal family english") << 5 << "QX530VR" << true << "Bus over voltage";
        QTest::newRow("part of the list") << 5 << "QX530" << false << "母线过压";
        // The quotes must not change the statement. The series is unknown, so the name comes from
        // the KM410 list, the one list holding code 2.
        QTest::newRow("quote in series") << 2 << "x' OR '1'='1" << false << "过流";
        QTest::newRow("512 looked up as 512") << 512 << "KM410" << false << "编码器故障";
        QTest::newRow("no row") << 7 << "KM410" << false << "not Find 7";
        // Code 512 has a Chinese row but no English one. The lookup does not fall back to the
        // other language.
        QTest::newRow("no row in the set") << 512 << "KM410" << true << "not Find 512";
    }
    void getFaultStr() {
        QFETCH(int, fault);
        QFETCH(QString, series);
        QFETCH(bool, english);
        QFETCH(QString, name);
        TMessLog log;
        TParamDb db(FSharedDir, log);
        QCOMPARE(db.GetFaultStr(static_cast<uint16_t>(fault), series, english), name);
        // A code without a row is an answer and no failure: "not Find 7" is returned and nothing
        // is logged.
        QVERIFY(log.MessList.empty());
    }

    void getFaultStrReportsAFailedQuery() {
        const QString appDir = FDir.filePath(QStringLiteral("nofaulttable/"));
        QVERIFY(MakeParamDb(appDir + QStringLiteral("Lst/InverterD.jpg"), "DROP TABLE Invfault;"));
        TMessLog log;
        TParamDb db(appDir, log);
        // A failed statement returns the bare code and logs the reason, unlike a lookup that runs
        // and finds no row, which returns "not Find" with the code.
        QCOMPARE(db.GetFaultStr(5, QStringLiteral("KM410"), false), QStringLiteral("5"));
        QCOMPARE(log.MessList.size(), size_t(1));
        QCOMPARE(log.MessList[0].sInfo, QStringLiteral("Database no such table: Invfault"));
    }

    void pollGroupIdsInFunctNoOrder() {
        TMessLog log;
        TParamDb db(FSharedDir, log);
        // The 7 must disappear, which shows that the list is replaced and not appended to.
        std::vector<uint16_t> ids{7};
        QVERIFY(LoadPollGroupIds(db, QStringLiteral("KM410"), ids));
        QCOMPARE(ids, (std::vector<uint16_t>{61440, 61441, 61695, 61696, 61795, 61952}));
        // An unknown type is no error: the statement runs, finds nothing and empties the list.
        QVERIFY(LoadPollGroupIds(db, QStringLiteral("NoType"), ids));
        QVERIFY(ids.empty());
    }

    void browseStatements() {
        TMessLog log;
        TParamDb db(FSharedDir, log);
        QVERIFY(db.ISConnect());

        // Only visible groups of the type, by code.
        QVERIFY(OpenGroupList(db.Qu, QStringLiteral("KM410")));
        QCOMPARE(Column(db.Qu, "FunctGroup"), (QStringList{"Basic group", "Accel group"}));
        QCOMPARE(db.Qu.FieldCount(), 2);
        QVERIFY(OpenGroupList(db.QF1, QStringLiteral("NoType")));
        // The statement succeeded although no row matched, so callers must test for emptiness
        // separately.
        QVERIFY(db.QF1.IsEmpty());

        // Both bounds of the 100 addresses of a group are included, nothing beyond them.
        QVERIFY(OpenGroupParams(db.Qf, QStringLiteral("KM410"), 61696));
        QCOMPARE(Column(db.Qf, "FunctNo"), (QStringList{"P1.00", "P1.99"}));
        // Starting at 61597 the last address is 61696, which is still included.
        QVERIFY(OpenGroupParams(db.Qf, QStringLiteral("KM410"), 61597));
        QCOMPARE(Column(db.Qf, "ID"), (QStringList{"61695", "61696"}));

        QVERIFY(OpenTypeParams(db.Qf, QStringLiteral("KM410")));
        QCOMPARE(Column(db.Qf, "ID"),
                 (QStringList{"61440", "61441", "61695", "61696", "61795", "61952"}));

        QVERIFY(OpenMonitorGrid(db.Qf, QStringLiteral("KM410")));
        QCOMPARE(db.Qf.FieldNames(), (QStringList{"Name", "Ind", "dot"}));
        // Ordered by item number, although item 2 was inserted first.
        QCOMPARE(Column(db.Qf, "Name"), (QStringList{"Frequency", "Current"}));
    }

    void editorWrites() {
        TMessLog log;
        // A folder of its own, because the test adds, changes and deletes records.
        TParamDb db(MakeAppDir(QStringLiteral("writes")), log);
        QVERIFY(db.ISConnect());
        const QString type = QStringLiteral("KM410");
        QVERIFY(OpenTypeParams(db.Qf, type));
        const int before = db.Qf.RecordCount();

        // Numeric texts land in integer columns as integers; user texts stay as typed.
        const TParamInsert rec{QStringLiteral("P3.00"),
                               62208,
                               QStringLiteral("Name 'quoted'"),
                               QStringLiteral("-05"),
                               QStringLiteral("50.00"),
                               QStringLiteral("-50.00"),
                               QStringLiteral("1"),
                               QStringLiteral("a'); DROP TABLE KM410; --"),
                               QStringLiteral("Hz")};
        // Writes go through QF1 so that Qf keeps the set opened above. The quotes and the
        // semicolon in the texts must arrive as data, not as part of the statement.
        QVERIFY2(InsertParamRecord(db.QF1, type, rec), qPrintable(db.QF1.LastError()));
        QCOMPARE(db.QF1.RowsAffected(), 1);
        QCOMPARE(db.Qf.RecordCount(), before); // writes do not refresh the browse set

        QVERIFY(OpenTypeParams(db.Qf, type));
        QVERIFY(db.Qf.Locate(QStringLiteral("FunctNo"), QStringLiteral("P3.00")));
        // Read by position, which checks that each value of the record reached the right column of
        // the table.
        const QList<TDbValue> row = {db.Qf.Fields(0), db.Qf.Fields(1),  db.Qf.Fields(2),
                                     db.Qf.Fields(3), db.Qf.Fields(4),  db.Qf.Fields(5),
                                     db.Qf.Fields(6), db.Qf.Fields(7),  db.Qf.Fields(8),
                                     db.Qf.Fields(9), db.Qf.Fields(10), db.Qf.Fields(11)};
        QCOMPARE(row[1].AsInteger(), 62208);
        QCOMPARE(row[2].AsString(), QStringLiteral("Name 'quoted'"));
        QVERIFY(row[3].IsInteger());
        // The text "-05" was stored as the integer -5, so the leading zero is gone. The limits in
        // columns 4 and 5 keep their zeros because they are texts.
        QCOMPARE(row[3].AsInteger(), -5);
        QCOMPARE(row[4].AsString(), QStringLiteral("50.00"));
        QCOMPARE(row[5].AsString(), QStringLiteral("-50.00"));
        QCOMPARE(row[6].AsInteger(), 1);
        // Columns 7 and 10 have no counterpart in the record and are expected as 0 after an
        // insert.
        QCOMPARE(row[7].AsInteger(), 0);
        QCOMPARE(row[8].AsString(), rec.DetailDesc.AsString());
        QCOMPARE(row[9].AsString(), QStringLiteral("Hz"));
        QVERIFY(row[10].IsInteger());
        QCOMPARE(row[10].AsInteger(), 0);
        QCOMPARE(row[11].AsString(), type);

        const TParamUpdate upd{QStringLiteral("60.00"),  QStringLiteral("0.00"),
                               QStringLiteral("New's"),  QStringLiteral("%"),
                               QStringLiteral("detail"), 17777,
                               QStringLiteral("2")};
        QVERIFY(UpdateParamRecord(db.QF1, type, 62208, upd));
        QCOMPARE(db.QF1.RowsAffected(), 1);
        // The call succeeds although no row matches. RowsAffected, not the return value, tells
        // whether a record was changed.
        QVERIFY(UpdateParamRecord(db.QF1, QStringLiteral("QX530R"), 62208, upd));
        QCOMPARE(db.QF1.RowsAffected(), 0); // the key is type and address together
        QVERIFY(OpenTypeParams(db.Qf, type));
        QVERIFY(db.Qf.Locate(QStringLiteral("ID"), 62208));
        QCOMPARE(db.Qf.FieldByName(QStringLiteral("MaxValue")).AsString(), QStringLiteral("60.00"));
        QCOMPARE(db.Qf.FieldByName(QStringLiteral("MinValue")).AsString(), QStringLiteral("0.00"));
        QCOMPARE(db.Qf.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("New's"));
        QCOMPARE(db.Qf.FieldByName(QStringLiteral("Unit")).AsString(), QStringLiteral("%"));
        QCOMPARE(db.Qf.FieldByName(QStringLiteral("DetailDesc")).AsString(),
                 QStringLiteral("detail"));
        QCOMPARE(db.Qf.FieldByName(QStringLiteral("Default1")).AsInteger(), 17777);
        QCOMPARE(db.Qf.FieldByName(QStringLiteral("DotPosition")).AsInteger(), 2);
        // The code is not part of the update and stays as inserted.
        QCOMPARE(db.Qf.FieldByName(QStringLiteral("FunctNo")).AsString(), QStringLiteral("P3.00"));

        // Deleting uses the same pair of type and address: the wrong type removes nothing, and the
        // right one brings the count back to where it started.
        QVERIFY(DeleteParamRecord(db.QF1, QStringLiteral("QX530R"), 62208));
        QCOMPARE(db.QF1.RowsAffected(), 0);
        QVERIFY(DeleteParamRecord(db.QF1, type, 62208));
        QCOMPARE(db.QF1.RowsAffected(), 1);
        QVERIFY(OpenTypeParams(db.Qf, type));
        QCOMPARE(db.Qf.RecordCount(), before);
    }

    void monitorGridEdit() {
        TMessLog log;
        TParamDb db(MakeAppDir(QStringLiteral("grid")), log);
        QVERIFY(db.ISConnect());
        QVERIFY(UpdateMonitorGridItem(db.Qf, QStringLiteral("KM410"), 2, QStringLiteral("Bus 'V'"),
                                      7, QStringLiteral("1")));
        QCOMPARE(db.Qf.RowsAffected(), 1);
        QVERIFY(OpenMonitorGrid(db.Qf, QStringLiteral("KM410")));
        // The grid is ordered by item number, so the last row is item 2, the one just changed.
        db.Qf.Last();
        QCOMPARE(db.Qf.Fields(0).AsString(), QStringLiteral("Bus 'V'"));
        QCOMPARE(db.Qf.Fields(1).AsInteger(), 7);
        QVERIFY(db.Qf.Fields(2).IsInteger());
        QCOMPARE(db.Qf.Fields(2).AsInteger(), 1);
        QVERIFY(OpenMonitorGrid(db.Qf, QStringLiteral("QX530R")));
        // The item of the other series keeps its name.
        QCOMPARE(Column(db.Qf, "Name"), QStringList{"Other"});
    }
};

// Nothing here needs a window, so the main without GUI support is enough.
QTEST_GUILESS_MAIN(TestParamDb)
#include "test_param_db.moc"
