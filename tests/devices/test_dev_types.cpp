/*
 * Checks how name=value lines are parsed into two parallel lists, names and values, and how
 * entries are then looked up by index. The parse test runs once per row of parse_data with a fresh
 * log and a fresh TDevTypes, so rows do not affect each other. The lookups test reuses one object
 * through three parses, so its order matters: each parse replaces the lists of the one before.
 */
#include "devices/DevTypes.h"
#include "link/MessageLog.h"

#include <QTest>

class TestDevTypes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("message");

        // With the two- and three-character rows, these keys pin both ends of the accepted key
        // length, 3 to 28 characters.
        const QString key28(28, QLatin1Char('k'));
        const QString key29(29, QLatin1Char('k'));
        QTest::newRow("all good") << QStringList{"Model A=KM410", "Model B=KM470"}
                                  << QStringList{"Model A", "Model B"}
                                  << QStringList{"KM410", "KM470"} << QString();
        // The first bad line ends the parse: Model A, read before it, is kept, and the valid Model
        // B line after it is not reached.
        QTest::newRow("two-character key stops")
            << QStringList{"Model A=KM410", "ab=X", "Model B=KM470"} << QStringList{"Model A"}
            << QStringList{"KM410"} << "error input ab=X";
        QTest::newRow("three-character key accepted")
            << QStringList{"abc=X"} << QStringList{"abc"} << QStringList{"X"} << QString();
        QTest::newRow("28-character key accepted")
            << QStringList{key28 + "=V"} << QStringList{key28} << QStringList{"V"} << QString();
        QTest::newRow("29-character key stops")
            << QStringList{"Model A=KM410", key29 + "=V"} << QStringList{"Model A"}
            << QStringList{"KM410"} << "error input " + key29 + "=V";
        QTest::newRow("no equals sign stops at once")
            << QStringList{"Model A KM410"} << QStringList{} << QStringList{}
            << "error input Model A KM410";
        // An overlong value is no error: 120 characters become 99, no message is logged and the
        // next line is still read.
        QTest::newRow("value cut to 99 characters, first equals sign splits")
            << QStringList{"Model A=" + QString(120, QLatin1Char('v')), "Model B=a=b"}
            << QStringList{"Model A", "Model B"}
            << QStringList{QString(99, QLatin1Char('v')), "a=b"} << QString();
    }

    void parse() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QFETCH(QString, message);

        TMessLog log;
        TDevTypes types;
        types.ParseDevTypes(lines, log);
        // Both lists are held by pointers that can be null; QVERIFY leaves the test before they
        // are dereferenced.
        QVERIFY(types.DevTypeNames && types.DevTypeValues);
        QCOMPARE(*types.DevTypeNames, names);
        QCOMPARE(*types.DevTypeValues, values);
        if (message.isEmpty()) {
            QVERIFY(log.MessList.empty());
        } else {
            QCOMPARE(log.MessList.size(), size_t(1));
            const TMess& m = log.MessList[0];
            QCOMPARE(m.sInfo, message);
            QCOMPARE(m.sName, QString());
            QCOMPARE(m.bFault, 0);
            QCOMPARE(m.bType, 100);
        }
    }

    void lookups() {
        TMessLog log;
        TDevTypes types;
        QCOMPARE(types.DevTypeNameOf(0), QString()); // absent lists
        QCOMPARE(types.DevTypeValueOf(0), QString());

        types.ParseDevTypes({"Model A=KM410", "Model B=KM470"}, log);
        QCOMPARE(types.DevTypeNameOf(1), QStringLiteral("Model B"));
        QCOMPARE(types.DevTypeValueOf(1), QStringLiteral("KM470"));
        // With two entries, 5 and -1 are out of range, and both lookups fall back to KM410.
        QCOMPARE(types.DevTypeNameOf(5), QStringLiteral("KM410"));
        QCOMPARE(types.DevTypeValueOf(5), QStringLiteral("KM410"));
        QCOMPARE(types.DevTypeNameOf(-1), QStringLiteral("KM410"));

        // A section whose first line is bad still gives (empty) lists.
        types.ParseDevTypes({"ab=X"}, log);
        QVERIFY(types.DevTypeNames && types.DevTypeNames->isEmpty());
        // An empty list differs from an absent one: index 0 gives the fallback here, not an empty
        // string.
        QCOMPARE(types.DevTypeNameOf(0), QStringLiteral("KM410"));

        // Parsing no lines drops the lists altogether.
        types.ParseDevTypes({}, log);
        QVERIFY(!types.DevTypeNames && !types.DevTypeValues);
    }
};

QTEST_GUILESS_MAIN(TestDevTypes)
#include "test_dev_types.moc"
