/*
 * Runs the parameter search without windows over a small database that the bench builds from SQL.
 * The tests set the search's fields, call Search(), which returns an empty text on success, and
 * read the result as cells, with the headings in row 0. The search works on the bench's core and
 * leaves its result set there, so the core must outlive it.
 */
#include "ParamToolsFixture.h"
#include "paramtools/dbedit/ParamSearch.h"

#include <QTest>

namespace {
// Records whose names and descriptions hold quotes and LIKE's wildcard characters.
const QByteArray Extra = QByteArray(ParamToolsSql) + R"(
INSERT INTO KM410 VALUES ('P2.00', 61952, 'Motor''s speed', 1500, '3000', '0', 0, 0, 'rpm of the "motor"', 'rpm', 0, 'KM410');
INSERT INTO KM410 VALUES ('P2.01', 61953, '100% load', 5, '255', '0', 8, 0, 'load_limit', '%', 1, 'KM410');
INSERT INTO KM410 VALUES ('P2.02', 61954, '1000 load', 0, '9', '0', 0, 0, 'loadXlimit', '%', 0, 'KM410');
)";

// Starts at row 1 to leave out the headings. A search without a result has one empty row, so it
// gives a list with one empty string, which joins to the empty text that the data expects.
QStringList codes(const TParamSearch& s) {
    QStringList out;
    for (int r = 1; r < s.RowCount(); ++r) out << s.Cell(r, TParamSearch::ColCode);
    return out;
}
} // namespace

class TestParamSearch : public QObject {
    Q_OBJECT
    std::unique_ptr<TParamToolsBench> B;
    // Declared after B and reset before it, because it refers to B's core.
    std::unique_ptr<TParamSearch> S;

private Q_SLOTS:
    void init() {
        B = std::make_unique<TParamToolsBench>(Extra.constData());
        QVERIFY(B->Ok);
        S = std::make_unique<TParamSearch>(*B->Core);
        // The drive whose series is searched; without one a search finds nothing, as resultRows()
        // checks.
        S->D1 = B->Hex;
    }
    void cleanup() {
        S.reset();
        B.reset();
    }

    void conditions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("byDetail");
        QTest::addColumn<bool>("byUnit");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("found");
        QTest::newRow("everything")
            << "" << true << false << false << ""
            << "P0.00 P0.01 P0.02 P0.03 P0.04 P1.00 P1.01 P2.00 P2.01 P2.02";
        // A unit in the box counts only while the unit box is checked: Hz narrows nothing here.
        QTest::newRow("unit box unchecked") << "" << true << false << false << "Hz"
                                            << "P0.00 P0.01 P0.02 P0.03 P0.04 P1.00 P1.01 P2.00 "
                                               "P2.01 P2.02";
        // The unit is compared as plain text; taken as a pattern, % would match every record.
        QTest::newRow("unit") << "" << true << false << true << "%"
                              << "P0.02 P2.01 P2.02";
        QTest::newRow("unit checked but empty") << "" << false << false << true << ""
                                                << "P0.00 P0.01 P0.02 P0.03 P0.04 P1.00 P1.01 "
                                                   "P2.00 P2.01 P2.02";
        QTest::newRow("name") << "频率" << true << false << false << ""
                              << "P0.01 P0.02";
        QTest::newRow("description only") << "频率" << false << true << false << ""
                                          << "P0.01";
        // The two boxes widen the search (name or description), while a checked unit narrows it.
        QTest::newRow("name or description") << "motor" << true << true << false << ""
                                             << "P2.00";
        QTest::newRow("text without a box") << "motor" << false << false << false << ""
                                            << "P0.00 P0.01 P0.02 P0.03 P0.04 P1.00 P1.01 P2.00 "
                                               "P2.01 P2.02";
        QTest::newRow("name and unit") << "load" << true << false << true << "%"
                                       << "P2.01 P2.02";
        QTest::newRow("quote") << "r's" << true << false << false << ""
                               << "P2.00";
        QTest::newRow("double quote") << "\"motor\"" << false << true << false << ""
                                      << "P2.00";
        QTest::newRow("statement text") << "' OR 1=1 --" << true << true << false << ""
                                        << "";
        // As a wildcard, % would let 0% match the "1000 load" of P2.02 as well.
        QTest::newRow("percent is literal") << "0%" << true << false << false << ""
                                            << "P2.01";
        // As a wildcard, _ would also match the X in loadXlimit and so find P2.02.
        QTest::newRow("underscore is literal") << "d_l" << false << true << false << ""
                                               << "P2.01";
        QTest::newRow("any case") << "MOTOR" << true << false << false << ""
                                  << "P2.00";
    }
    void conditions() {
        QFETCH(QString, text);
        QFETCH(bool, byName);
        QFETCH(bool, byDetail);
        QFETCH(bool, byUnit);
        QFETCH(QString, unit);
        QFETCH(QString, found);
        S->Edit1 = text;
        S->ByName = byName;
        S->ByDetail = byDetail;
        S->ByUnit = byUnit;
        S->Unit = unit;
        QCOMPARE(S->Search(), QString());
        QStringList got = codes(*S);
        // The data lists the codes in ascending order, so the found ones are sorted before they
        // are compared.
        got.sort();
        QCOMPARE(got.join(QLatin1Char(' ')), found);
    }

    // The rows show the records' texts; no result is one empty row; the result stays in the
    // browse result set for the other windows.
    void resultRows() {
        S->Edit1 = QStringLiteral("load");
        QCOMPARE(S->Search(), QString());
        QCOMPARE(S->RowCount(), 3);
        QStringList row;
        for (int c = 0; c < TParamSearch::Columns; ++c) row << S->Cell(1, c);
        // 5 with dot position 8 is shown as bits in groups of four, 0000 0101 and a blank;
        // attribute 1 becomes the star.
        QCOMPARE(row, (QStringList{"P2.01", "100% load", "%", "0000 0101 ", "255", "0", "★"}));
        // The result set counts the 2 records alone; RowCount() adds the heading row.
        QCOMPARE(B->Core->Db->Qf.RecordCount(), 2);

        S->Edit1 = QStringLiteral("nothing like it");
        S->Search();
        QCOMPARE(S->RowCount(), 2);
        QCOMPARE(S->Cell(1, TParamSearch::ColCode), QString());
        S->SortBy(1); // nothing to sort
        QCOMPARE(S->RowCount(), 2);

        S->D1 = nullptr;
        S->Edit1.clear();
        QCOMPARE(S->Search(), QString());
        QCOMPARE(S->RowCount(), 2);
    }

    // A click on a header sorts by its column, numbers by value, then the other way round.
    void sorting() {
        S->Search();
        S->SortBy(TParamSearch::ColMax);
        // By value 9 comes before 255 and 3000; as text it would come after both.
        QCOMPARE(codes(*S).mid(0, 3), (QStringList{"P0.00", "P0.04", "P2.02"}));
        QCOMPARE(S->Cell(S->RowCount() - 1, TParamSearch::ColMax), QStringLiteral("3000"));
        // A second sort by the same column turns the order round, and the next one by another
        // column starts ascending again.
        S->SortBy(TParamSearch::ColMax);
        QCOMPARE(S->Cell(1, TParamSearch::ColMax), QStringLiteral("3000"));
        S->SortBy(TParamSearch::ColName);
        QCOMPARE(S->Cell(1, TParamSearch::ColName), QStringLiteral("100% load"));
        QCOMPARE(S->Title(), QStringLiteral("快速检索参数："));
    }
};

QTEST_GUILESS_MAIN(TestParamSearch)
#include "test_param_search.moc"
