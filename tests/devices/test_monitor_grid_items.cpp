/*
 * Checks the monitor grid from its cell arithmetic to its texts: which item a cell shows, loading
 * the items of a series from a parameter database, turning monitor words into cell text, saving
 * one edited item, and wording the panel's state. The tests that need rows build a database from
 * the same data, each under its own folder name, so what one saves is not seen by another. An
 * item's Ind picks the word and its Dot the format, so the value test depends on a load having
 * worked first.
 */
#include "ParamDbFixture.h"
#include "devices/MonitorGridItems.h"
#include "devices/MonitorStatusText.h"
#include "link/CommLayer.h"
#include "params/ParamDb.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Fourteen KM410 rows stored out of order, one of another series.
const char* const Data = R"(
INSERT INTO inf_Grid VALUES (2, 'KM410', 'Two', 1, 0);
INSERT INTO inf_Grid VALUES (1, 'KM410', '  运行频率  ', 0, 2);
INSERT INTO inf_Grid VALUES (3, 'KM410', 'Three', 2, 1);
INSERT INTO inf_Grid VALUES (4, 'KM410', 'Four', 3, 0);
INSERT INTO inf_Grid VALUES (5, 'KM410', 'Five', 4, 0);
INSERT INTO inf_Grid VALUES (6, 'KM410', 'Six', 5, 0);
INSERT INTO inf_Grid VALUES (7, 'KM410', 'Seven', 6, 0);
INSERT INTO inf_Grid VALUES (8, 'KM410', 'Eight', 7, 0);
INSERT INTO inf_Grid VALUES (9, 'KM410', 'Nine', 8, 16);
INSERT INTO inf_Grid VALUES (10, 'KM410', 'Ten', 9, 51);
INSERT INTO inf_Grid VALUES (11, 'KM410', 'Eleven', 40, 0);
INSERT INTO inf_Grid VALUES (12, 'KM410', 'Twelve', 11, 0);
INSERT INTO inf_Grid VALUES (13, 'KM410', 'Thirteen', 12, 0);
INSERT INTO inf_Grid VALUES (14, 'KM410', 'Fourteen', 13, 0);
INSERT INTO inf_Grid VALUES (1, 'QX530R', 'Other', 9, 0);
)";
} // namespace

class TestMonitorGridItems : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;

    // The folder ends in a slash because the file path is joined to it by plain concatenation. An
    // empty string comes back when the database could not be made.
    QString MakeAppDir(const QString& name) {
        const QString appDir = FDir.filePath(name) + QLatin1Char('/');
        return MakeParamDb(appDir + QStringLiteral("Lst/InverterD.jpg"), Data) ? appDir : QString();
    }

private Q_SLOTS:
    void itemsAndCells() {
        // Row r: item 2r - 1 left (columns 0, 1), item 2r right (columns 2, 3).
        QCOMPARE(GridItemAt(1, 0), 1);
        QCOMPARE(GridItemAt(1, 1), 1);
        QCOMPARE(GridItemAt(1, 2), 2);
        QCOMPARE(GridItemAt(6, 3), 12);
        // Row 0 holds no item, and 0 is the answer for that.
        QCOMPARE(GridItemAt(0, 2), 0);
        for (int item = 1; item <= 12; ++item) {
            // The round trip covers both cells of an item, the name column and the one right of
            // it. Item 12 sits in row 6, columns 2 and 3: 2 * 6 = 12.
            const int col = GridNameColumnOf(item);
            QCOMPARE(GridItemAt(GridRowOf(item), col), item);
            QCOMPARE(GridItemAt(GridRowOf(item), col + 1), item);
        }
    }

    void loadsTwelveInOrder() {
        TCommLayer comm;
        TParamDb db(MakeAppDir(QStringLiteral("load")), comm);
        TMonitorGridItems items;
        QVERIFY(items.Load(db, QStringLiteral("KM410")).Ok());
        // The stored name has two spaces on either side, so a load has to trim it. The row was
        // also inserted second, so the order comes from the item number and not from the
        // insertion.
        QCOMPARE(items.Item(1).Name, QStringLiteral("运行频率"));
        QCOMPARE(items.Item(1).Dot, 2);
        QCOMPARE(items.Item(2).Name, QStringLiteral("Two"));
        // The series also has rows 13 and 14; the twelfth item must still be Twelve, at position
        // 11.
        QCOMPARE(items.Item(12).Name, QStringLiteral("Twelve"));
        QCOMPARE(items.Item(12).Ind, 11);

        // A series with fewer rows leaves the rest empty.
        QVERIFY(items.Load(db, QStringLiteral("QX530R")).Ok());
        QCOMPARE(items.Item(1).Name, QStringLiteral("Other"));
        QCOMPARE(items.Item(1).Ind, 9);
        // The same object held "Two" here and position 11 in item 12 after the first load. A load
        // that only overwrote the items it found rows for would leave the old series showing.
        QCOMPARE(items.Item(2).Name, QString());
        QCOMPARE(items.Item(12).Ind, 0);
    }

    // A failed load must leave the items as they were, so a grid already filled is not blanked.
    void withoutDatabaseItemsStay() {
        TCommLayer comm;
        TParamDb db(FDir.filePath(QStringLiteral("none")) + QLatin1Char('/'), comm);
        TMonitorGridItems items;
        // Items counts from 0 and Item() from 1, so this is what Item(1) returns below.
        items.Items[0] = {QStringLiteral("kept"), 3, 2};
        const TResult loaded = items.Load(db, QStringLiteral("KM410"));
        QVERIFY(!loaded.Ok());
        QVERIFY(loaded.Message().isEmpty()); // nothing to show: the event log has it
        QCOMPARE(items.Item(1).Name, QStringLiteral("kept"));
        QCOMPARE(items.Item(1).Ind, 3);
        QVERIFY(!comm.MessList.empty()); // the failed open is in the event log
    }

    void valueTexts() {
        TCommLayer comm;
        TParamDb db(MakeAppDir(QStringLiteral("values")), comm);
        TMonitorGridItems items;
        QVERIFY(items.Load(db, QStringLiteral("KM410")).Ok());
        // Eleven words, positions 0 to 10. Item 12 points at position 11, the first one past the
        // end, and item 11 at 40, far beyond it.
        std::vector<uint16_t> monit(11, 0);
        monit[0] = 1234;
        monit[8] = 0x8001;
        monit[9] = 0x86A0;
        monit[10] = 0x0001;
        const TValueScale scale;
        // Item 1 has position 0 and Dot 2: 1234 gets two decimals. Item 9 has Dot 16 and is shown
        // as bits, in groups of four with a space after each, the last included.
        QCOMPARE(items.ValueText(1, monit, scale), QStringLiteral("12.34"));
        QCOMPARE(items.ValueText(9, monit, scale), QStringLiteral("1000 0000 0000 0001 "));
        // A 32-bit value over the last two words.
        QCOMPARE(items.ValueText(10, monit, scale), QStringLiteral("10000.0"));
        // Positions beyond the monitor data show nothing.
        QCOMPARE(items.ValueText(11, monit, scale), QString());
        QCOMPARE(items.ValueText(12, monit, scale), QString());
        monit.pop_back();
        // With the last word gone, item 10 falls back to its single word: 0x86A0 is 34464, shown
        // as 3446.4. Before, the low word came first: 0x000186A0 is 100000, shown as 10000.0.
        QCOMPARE(items.ValueText(10, monit, scale), QStringLiteral("3446.4"));
    }

    void savesBoundValues() {
        TCommLayer comm;
        TParamDb db(MakeAppDir(QStringLiteral("save")), comm);
        // Quotes of both kinds and a whole SQL statement: the name must come back character for
        // character, which works only if it is passed as a value and not pasted into the SQL text.
        const QString name = QStringLiteral("it's \"x\"'); DROP TABLE inf_Grid; --");
        QVERIFY(SaveMonitorGridItem(db, QStringLiteral("KM410"), 4, name, 7, 1).Ok());
        TMonitorGridItems items;
        QVERIFY(items.Load(db, QStringLiteral("KM410")).Ok());
        QCOMPARE(items.Item(4).Name, name);
        QCOMPARE(items.Item(4).Ind, 7);
        QCOMPARE(items.Item(4).Dot, 1);
        // The neighbour is unchanged, so the save touched the one row it was meant for.
        QCOMPARE(items.Item(5).Name, QStringLiteral("Five"));

        // An item the series has no row for is reported, not taken as saved.
        const TResult saved = SaveMonitorGridItem(db, QStringLiteral("QX530R"), 5, name, 1, 0);
        // The series has a row for item 1 only, so saving item 5 changes no row. Unlike the failed
        // load above, this failure carries a message to show.
        QVERIFY(!saved.Ok());
        QVERIFY(!saved.Message().isEmpty());
    }

    void statusTexts_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("english");
        QTest::newRow("stop") << "停机"
                              << "Stop";
        QTest::newRow("reverse") << "反转"
                                 << "REV";
        QTest::newRow("run") << "运行"
                             << "Run";
        // Plain running and running forward share one English word; only reverse has its own.
        QTest::newRow("forward") << "正转"
                                 << "Run";
        QTest::newRow("fault") << "故障"
                               << "Fault";
        QTest::newRow("no link") << "断线"
                                 << "Offline";
    }

    void statusTexts() {
        QFETCH(QString, state);
        // The second argument says that the drive is silent, the third asks for English. With
        // neither set, the text passes through unchanged.
        QCOMPARE(PanelStateText(state, false, false), state);
        QTEST(PanelStateText(state, false, true), "english");
        // A silent drive is offline whatever it said last.
        QCOMPARE(PanelStateText(state, true, false), QStringLiteral("断线"));
        QCOMPARE(PanelStateText(state, true, true), QStringLiteral("Offline"));
    }
};

QTEST_GUILESS_MAIN(TestMonitorGridItems)
#include "test_monitor_grid_items.moc"
