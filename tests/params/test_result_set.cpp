/*
 * Runs SQL through TResultSet against a small SQLite database and checks the cursor, the typed
 * field values, bound parameters and error answers. One connection is opened before the first test
 * and shared by the others, while the result sets are local to their tests. Tests that write must
 * leave the four KM410 rows as they were, because later tests count them. The last tests follow
 * real numbers from the database to the text of DefaultText, and a connection that was never
 * opened.
 */
#include "ParamDbFixture.h"
#include "params/DbConnection.h"
#include "params/ParamText.h"
#include "params/ResultSet.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Two device types share the code P1.00 and the ID 61696, so a query has to filter by DevType to
// get a single match. The NULL in the second row and the texts that look like numbers are there
// for the field tests.
const char* const Rows = R"(
INSERT INTO KM410 VALUES ('P1.00', 61696, 'Accel', 1000, '650.0', '0.0', 1, 0, 'd0', 's', 0, 'KM410');
INSERT INTO KM410 VALUES ('P1.01', 61697, 'Decel', 1000, '650.0', '0.0', 1, 0, NULL, 's', 1, 'KM410');
INSERT INTO KM410 VALUES ('P1.02', 61698, 'Max Hz', 5000, '50.00', '-50.00', 2, 0, 'd2', 'Hz', 2, 'KM410');
INSERT INTO KM410 VALUES ('P1.00', 61696, 'Other', 0, '1', '0', 0, 0, '', '', 0, 'QX530R');
)";

// Sorting by ID fixes the row order, on which the expected record numbers depend: 61696 is record
// 1 and 61698 is record 3.
const QString ByType = QStringLiteral("SELECT * FROM KM410 WHERE DevType = :DevType ORDER BY ID");

} // namespace

class TestResultSet : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    // Declared after the folder and therefore destroyed before it, so the connection object is
    // gone when the folder with the database is removed.
    TDbConnection FConn;

private Q_SLOTS:
    // Qt Test calls this slot once before the others; if it fails, the tests do not run.
    void initTestCase() {
        QVERIFY(FDir.isValid());
        const QString file = FDir.filePath(QStringLiteral("t.db"));
        QVERIFY(MakeParamDb(file, Rows));
        QVERIFY2(FConn.Open(file), qPrintable(FConn.LastError()));
    }

    void emptyResultIsAtBothEnds() {
        TResultSet q(FConn);
        QVERIFY(q.Open(ByType, {{QStringLiteral("DevType"), QStringLiteral("none")}}));
        QVERIFY(q.Active());
        QVERIFY(q.IsEmpty());
        QCOMPARE(q.RecordCount(), 0);
        QCOMPARE(q.RecNo(), 0);
        QVERIFY(q.Bof() && q.Eof());
        // Moving in an empty result must change nothing and must not reach for a row.
        q.Next();
        q.Prior();
        q.Last();
        QVERIFY(q.Bof() && q.Eof());
        // The columns are known even without rows, yet reading one gives a null value.
        QCOMPARE(q.FieldCount(), 12);
        QVERIFY(q.FieldByName(QStringLiteral("Name")).IsNull());
        QVERIFY(!q.Locate(QStringLiteral("FunctNo"), QStringLiteral("P1.00")));
    }

    void cursorMovesBothWays() {
        TResultSet q(FConn);
        QVERIFY(q.Open(ByType, {{QStringLiteral("DevType"), QStringLiteral("KM410")}}));
        QCOMPARE(q.RecordCount(), 3);
        QCOMPARE(q.RecNo(), 1);
        // Opening puts the cursor on the first row with the beginning marked, as First does.
        QVERIFY(q.Bof() && !q.Eof());

        q.Next();
        q.Next();
        QCOMPARE(q.RecNo(), 3);
        // Standing on the last row is not the end. The end is marked by a Next that finds no
        // further row, or by Last.
        QVERIFY(!q.Bof() && !q.Eof());
        q.Next(); // past the last row: stays there and marks the end
        QCOMPARE(q.RecNo(), 3);
        QVERIFY(q.Eof());

        // The cursor stayed on row 3 when the end was marked, so one step back leads to row 2 and
        // clears the mark.
        q.Prior();
        QCOMPARE(q.RecNo(), 2);
        QVERIFY(!q.Bof() && !q.Eof());
        q.Prior();
        QCOMPARE(q.RecNo(), 1);
        QVERIFY(!q.Bof()); // on the first row, the beginning is not yet marked
        q.Prior();
        QCOMPARE(q.RecNo(), 1);
        QVERIFY(q.Bof());

        q.Last();
        QCOMPARE(q.RecNo(), 3);
        // Unlike a Next that arrives on row 3, Last marks the end at once.
        QVERIFY(!q.Bof() && q.Eof());
        q.First();
        QCOMPARE(q.RecNo(), 1);
        QVERIFY(q.Bof() && !q.Eof());

        QStringList codes;
        // The loop relies on both rules: First clears the end mark left by Last, and the mark
        // comes one Next after the last row, so that P1.02 is still visited.
        for (q.First(); !q.Eof(); q.Next())
            codes << q.FieldByName(QStringLiteral("FunctNo")).AsString();
        QCOMPARE(codes, (QStringList{"P1.00", "P1.01", "P1.02"}));
    }

    void locateMovesToTheMatch() {
        TResultSet q(FConn);
        QVERIFY(q.Open(ByType, {{QStringLiteral("DevType"), QStringLiteral("KM410")}}));
        QVERIFY(q.Locate(QStringLiteral("FunctNo"), QStringLiteral("P1.02")));
        QCOMPARE(q.RecNo(), 3);
        // Locate clears both marks, even though it landed on the last row and the cursor had been
        // at the marked beginning.
        QVERIFY(!q.Bof() && !q.Eof());
        QCOMPARE(q.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Max Hz"));

        // Field names ignore case, whereas the values compared below do not.
        QVERIFY(q.Locate(QStringLiteral("id"), 61697));
        QCOMPARE(q.RecNo(), 2);

        // Exact match only; no match and an unknown field leave the cursor where it was.
        QVERIFY(!q.Locate(QStringLiteral("FunctNo"), QStringLiteral("P1.0")));
        QVERIFY(!q.Locate(QStringLiteral("FunctNo"), QStringLiteral("p1.00")));
        QVERIFY(!q.Locate(QStringLiteral("NoSuchField"), QStringLiteral("P1.00")));
        QCOMPARE(q.RecNo(), 2);
    }

    void fieldsByNameAndPosition() {
        TResultSet q(FConn);
        QVERIFY(q.Open(ByType, {{QStringLiteral("DevType"), QStringLiteral("KM410")}}));
        q.Last();
        // Texts stay texts even when they look like numbers; integers come back as integers.
        const TDbValue max = q.Fields(4);
        QVERIFY(max.IsText());
        QCOMPARE(max.AsString(), QStringLiteral("50.00"));
        QCOMPARE(q.Fields(5).AsString(), QStringLiteral("-50.00"));
        QVERIFY(q.Fields(1).IsInteger());
        QCOMPARE(q.Fields(1).AsInteger(), 61698);
        QCOMPARE(q.Fields(1).AsString(), QStringLiteral("61698"));
        QCOMPARE(q.FieldByName(QStringLiteral("dotposition")).AsInteger(), 2);
        QCOMPARE(q.FieldByName(QStringLiteral("DevType")).AsString(), QStringLiteral("KM410"));
        QCOMPARE(q.FieldIndex(QStringLiteral("Attribute")), 10);
        // There are 12 columns, so 11 is the last valid position; one beyond either end gives a
        // null value instead of failing.
        QVERIFY(q.Fields(12).IsNull());
        QVERIFY(q.Fields(-1).IsNull());

        // One step back from the last row leads to P1.01, whose description is NULL. A null value
        // reads as an empty text and as 0, so callers that care must ask IsNull.
        q.Prior();
        const TDbValue detail = q.FieldByName(QStringLiteral("DetailDesc"));
        QVERIFY(detail.IsNull());
        QCOMPARE(detail.AsString(), QString());
        QCOMPARE(detail.AsInteger(), 0);
    }

    void resultKeptUntilTheNextStatement() {
        TResultSet qf(FConn);
        TResultSet other(FConn);
        QVERIFY(qf.Open(ByType, {{QStringLiteral("DevType"), QStringLiteral("KM410")}}));
        qf.Next();
        QVERIFY(other.Open(ByType, {{QStringLiteral("DevType"), QStringLiteral("QX530R")}}));
        // No row has the ID 0: a statement that changes nothing still succeeds, and the data stays
        // as it was for the other tests.
        QVERIFY(other.ExecSQL(QStringLiteral("UPDATE KM410 SET Name = 'x' WHERE ID = 0"), {}));
        QCOMPARE(qf.RecordCount(), 3);
        // Neither the other set's query nor its write on the same connection moves this cursor or
        // drops its rows.
        QCOMPARE(qf.RecNo(), 2);
        QCOMPARE(qf.SQL(), ByType);
        QCOMPARE(qf.Params().at(0).second.AsString(), QStringLiteral("KM410"));

        // A failed statement replaces the result too: the set is closed and empty.
        QVERIFY(!qf.Open(QStringLiteral("SELECT * FROM NoSuchTable"), {}));
        QVERIFY(qf.LastError().contains(QStringLiteral("no such table")));
        QVERIFY(!qf.Active());
        QVERIFY(qf.IsEmpty());
        QVERIFY(qf.Bof() && qf.Eof());
    }

    void boundTextIsStoredAsText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote") << "it's";
        QTest::newRow("always true") << "x' OR '1'='1";
        QTest::newRow("second statement") << "'; DROP TABLE KM410; --";
        QTest::newRow("like wildcards") << "50%_";
        QTest::newRow("parameter marker") << ":DevType";
        QTest::newRow("chinese") << "最大频率";
        QTest::newRow("empty") << "";
    }
    void boundTextIsStoredAsText() {
        QFETCH(QString, text);
        TResultSet q(FConn);
        q.SetSQL(QStringLiteral("INSERT INTO InvGroup VALUES (:Code, :Title, 'T', 1)"));
        // Parameter names are accepted with or without the colon and in any case: title below
        // fills :Title.
        q.SetParam(QStringLiteral(":Code"), QStringLiteral("Q9"));
        q.SetParam(QStringLiteral("title"), text);
        QVERIFY2(q.ExecSQL(), qPrintable(q.LastError()));
        QCOMPARE(q.RowsAffected(), 1);

        QVERIFY(q.Open(QStringLiteral("SELECT FunctGroup FROM InvGroup WHERE FunctGroup = :T"),
                       {{QStringLiteral("T"), text}}));
        // Finding the row by the same bound text shows that it was stored unchanged and that its
        // quotes or wildcards had no effect on the SQL.
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(q.Fields(0).AsString(), text);
        // Removes the inserted row again, so that the next data row finds a single match too.
        QVERIFY(q.ExecSQL(QStringLiteral("DELETE FROM InvGroup WHERE DevType = :T"),
                          {{QStringLiteral("T"), QStringLiteral("T")}}));
        QCOMPARE(q.RowsAffected(), 1);
        QVERIFY(q.Open(QStringLiteral("SELECT count(*) FROM KM410"), {}));
        // KM410 still has its four rows, also after the text that contains a DROP TABLE.
        QCOMPARE(q.Fields(0).AsInteger(), 4);
    }

    void failuresAnswerFalseWithTheError_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("error");
        QTest::newRow("syntax") << "SELEC * FROM KM410" << QStringList() << true << "syntax error";
        // A marker without a value is an error here; SQLite by itself would treat it as NULL and
        // find no rows.
        QTest::newRow("no value") << ByType << QStringList() << true << ":DevType";
        QTest::newRow("unknown parameter")
            << "SELECT * FROM KM410" << QStringList{"DevType"} << true << ":DevType";
        QTest::newRow("unnamed parameter")
            << "SELECT * FROM KM410 WHERE ID = ?" << QStringList() << true << ":Name";
        // The whole text is refused before its first statement runs, so the row with ID 1 would
        // not be deleted even if it existed.
        QTest::newRow("second statement") << "DELETE FROM KM410 WHERE ID = 1; DELETE FROM KM410"
                                          << QStringList() << false << "more than one statement";
        // Open accepts statements that return rows. The DELETE must be turned down before it is
        // carried out, which the count at the end of the test confirms.
        QTest::newRow("open on a write")
            << "DELETE FROM KM410" << QStringList() << true << "no rows";
        QTest::newRow("write to a missing table")
            << "INSERT INTO NoSuchTable VALUES (1)" << QStringList() << false << "no such table";
    }
    void failuresAnswerFalseWithTheError() {
        QFETCH(QString, sql);
        QFETCH(QStringList, params);
        QFETCH(bool, open);
        QFETCH(QString, error);
        TResultSet q(FConn);
        TDbParams bound;
        // The value 1 is arbitrary; these cases depend on which names are bound.
        for (const QString& p : params) bound.emplace_back(p, 1);
        QVERIFY(!(open ? q.Open(sql, bound) : q.ExecSQL(sql, bound)));
        QVERIFY2(q.LastError().contains(error), qPrintable(q.LastError()));
        QVERIFY(!q.Active());
        // Nothing was written.
        QVERIFY(q.Open(QStringLiteral("SELECT count(*) FROM KM410"), {}));
        QCOMPARE(q.Fields(0).AsInteger(), 4);
        // A statement that succeeds clears the error of the one before.
        QVERIFY(q.LastError().isEmpty());
    }

    // Real numbers where the windows expect integers, as a hand-edited database has them: a
    // number outside the 64-bit range saturates rather than converting with undefined
    // behaviour, and what the windows show of it is still the low 16 bits of that.
    void realNumbersReadAsIntegers_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<QString>("defaultText");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // The fraction is cut off, not rounded: 1500.7 becomes 1500, shown with two decimals as
        // 15.00.
        QTest::newRow("fraction") << 1500.7 << qint64(1500) << "15.00";
        // -1.9 is cut towards zero to -1, whose low 16 bits are 65535, hence 655.35.
        QTest::newRow("negative fraction") << -1.9 << qint64(-1) << "655.35";
        // The lowest 64-bit number has a low word of 0 and the highest one of 65535, which is why
        // saturated values show as 0.00 or 655.35.
        QTest::newRow("far below") << -1.7e165 << min << "0.00";
        QTest::newRow("far above") << 1e300 << max << "655.35";
        // This is 2 to the power of 63, one more than the highest 64-bit integer, while its
        // negative in the next row is exactly the lowest and fits.
        QTest::newRow("just above") << 9223372036854775808.0 << max << "655.35";
        QTest::newRow("lowest") << -9223372036854775808.0 << min << "0.00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << max << "655.35";
    }
    void realNumbersReadAsIntegers() {
        QFETCH(double, stored);
        QFETCH(qint64, integer);
        QFETCH(QString, defaultText);
        TResultSet q(FConn);
        QVERIFY(q.Open(QStringLiteral("SELECT :V AS Default1"), {{QStringLiteral("V"), stored}}));
        const TDbValue v = q.FieldByName(QStringLiteral("Default1"));
        QVERIFY(v.IsReal());
        QCOMPARE(v.AsLargeInt(), integer);
        QCOMPARE(DefaultText(v.AsLargeInt(), 2, false), defaultText);
        // NaN is neither above nor below the range, so comparing with the limits does not catch
        // it; it has to give 0 by a rule of its own.
        QCOMPARE(TDbValue(std::nan("")).AsLargeInt(), qint64(0));
    }

    void withoutConnectionNothingRuns() {
        TDbConnection closed;
        TResultSet q(closed);
        QVERIFY(!q.Open(QStringLiteral("SELECT 1"), {}));
        QVERIFY(!q.LastError().isEmpty());
        QVERIFY(!q.ExecSQL(QStringLiteral("SELECT 1"), {}));
    }
};

QTEST_GUILESS_MAIN(TestResultSet)
#include "test_result_set.moc"
