// The channel file: what loads (numbers or numeric strings, field widths, level always 2),
// what stops a load and is logged, and what a save writes or refuses to write.

#include "link/MessageLog.h"
#include "scope/OsciChannels.h"

#include "TestFiles.h"
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The UTF-8 byte order mark: accepted when loading and expected at the start of each saved file.
const QByteArray Bom("\xEF\xBB\xBF");

// Only the name is set; the other fields keep the defaults of the record.
TOsc_Rec named(const char* name) {
    TOsc_Rec rec;
    rec.name1 = QString::fromUtf8(name);
    return rec;
}

// The "GetJSON" or "SaveJSON" messages of the log.
QStringList messages(const TMessLog& log, const char* name) {
    // Keeps the order of the log, so the result can be compared with a whole expected list.
    QStringList out;
    for (const TMess& m : log.MessList)
        if (m.sName == QLatin1String(name)) out << m.sInfo;
    return out;
}
} // namespace

// The directory is shared by all tests of the class, so each uses file names of its own.
class TestOsciChannels : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString file(const char* name) const { return FDir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    // Oversized numbers wrap to the width of their field without a message: scale 65537 becomes 1
    // in 16 bits and Addr 260 becomes 4 in 8 bits. Spaces around a number in a string are ignored,
    // and the stored level 7 is replaced by 2.
    void numbersAndNumericStringsLoadAlike() {
        // Raw UTF-8 and \u-escaped names; values stored into the field widths.
        WriteFile(file("a.dll"),
                  Bom +
                      "{\"Devs\":[{\"name1\":\"运行频率\",\"unit1\":\"Hz\",\"dot\":3,\"Addr\":"
                      "\"15\",\"scale\":65537,\"level\":\"7\"},"
                      "{\"unit1\":\"\\u2103\",\"name1\":\"\\u6e29\\u5ea6\",\"dot\":\"3\",\"Addr\":"
                      "260,\"scale\":\" 10 \"}]}");
        TMessLog log;
        TOsciChannels ch;
        QVERIFY(ch.Load(file("a.dll"), log));
        QVERIFY(log.MessList.empty());
        QCOMPARE(ch.size(), 2);
        const TOsc_Rec first{QStringLiteral("运行频率"), QStringLiteral("Hz"), 3, 15, 1, 2};
        const TOsc_Rec second{QStringLiteral("温度"), QStringLiteral("℃"), 3, 4, 10, 2};
        QVERIFY(ch.Items[0] == first);
        QVERIFY(ch.Items[1] == second);
        QVERIFY(ch.Items[0].IsAnalogInput());
        QVERIFY(!ch.Items[1].IsAnalogInput());
    }

    // Duplicate names are allowed, and the search is case-sensitive. An absent or null name gives
    // -1, and At answers null just past either end of the list.
    void findByNameAnswersTheFirst() {
        TOsciChannels ch;
        ch.Items = {named("A"), named("B"), named("A")};
        QCOMPARE(ch.FindByName(QStringLiteral("A")), 0);
        QCOMPARE(ch.FindByName(QStringLiteral("B")), 1);
        QCOMPARE(ch.FindByName(QStringLiteral("a")), -1);
        QCOMPARE(ch.FindByName(QString()), -1);
        QCOMPARE(ch.Names(), (QStringList{"A", "B", "A"}));
        QVERIFY(!ch.At(3) && !ch.At(-1));
    }

    void failedLoadKeepsWhatWasReadAndLogsIt_data() {
        QTest::addColumn<QByteArray>("text"); // null: no file
        QTest::addColumn<int>("kept");
        const QByteArray good =
            "{\"name1\":\"A\",\"unit1\":\"V\",\"dot\":1,\"Addr\":2,\"scale\":3}";
        QTest::newRow("missing file") << QByteArray() << 0;
        // Not the same as the row above: QByteArray("") is empty but not null, so a file of zero
        // bytes is written.
        QTest::newRow("empty file") << QByteArray("") << 0;
        QTest::newRow("malformed") << QByteArray("{\"Devs\":[") << 0;
        QTest::newRow("no Devs") << QByteArray("{\"devs\":[]}") << 0;
        // Loading stops at the first bad entry: the valid third one is not taken, so one is kept
        // rather than two.
        QTest::newRow("second lacks scale")
            << "{\"Devs\":[" + good + ",{\"name1\":\"B\",\"unit1\":\"\",\"dot\":1,\"Addr\":2}," +
                   good + "]}"
            << 1;
        QTest::newRow("non-numeric dot")
            << "{\"Devs\":[" + good +
                   ",{\"name1\":\"B\",\"unit1\":\"\",\"dot\":\"x\",\"Addr\":2,"
                   "\"scale\":1}]}"
            << 1;
    }
    void failedLoadKeepsWhatWasReadAndLogsIt() {
        QFETCH(QByteArray, text);
        QFETCH(int, kept);
        const QString path = file("bad.dll");
        QFile::remove(path);
        if (!text.isNull()) WriteFile(path, text);
        TMessLog log;
        TOsciChannels ch;
        // Failure is reported even when some entries were read; those stay in the list.
        QVERIFY(!ch.Load(path, log));
        QCOMPARE(ch.size(), kept);
        const QStringList got = messages(log, "GetJSON");
        QCOMPARE(got.size(), 1);
        QVERIFY2(got[0].startsWith(path), qPrintable(got[0]));
        QCOMPARE(log.MessList[0].bType, ShowAlways);
        QCOMPARE(log.MessList[0].bFault, uint8_t(0));

        // The channel dialog changed a definition; the write-back at exit must not lose the
        // definitions behind the fault. A missing file holds none and is written.
        ch.Items.push_back(named("new"));
        // The entry just added matters: saving an empty list succeeds without writing, so without
        // it the rows that keep nothing would never reach the refusal.
        const TResult saved = ch.Save(path, log);
        if (text.isNull()) {
            QVERIFY(saved.Ok());
            QVERIFY(ReadFile(path).contains("\"new\""));
            return;
        }
        QVERIFY(!saved.Ok());
        // Byte for byte what it was, including the entries the load never got to.
        QCOMPARE(ReadFile(path), text);
        QCOMPARE(messages(log, "SaveJSON"), QStringList{saved.Message()});
        QVERIFY(saved.Message().contains(QStringLiteral("could not be read")));
    }

    void saveWritesOneLineOfStringsAndReadsBack() {
        TOsciChannels ch;
        // Edge values on purpose: a quote that needs escaping, an empty unit, the largest address
        // and scale, and a level of 9 that must be saved as 2.
        ch.Items = {{QStringLiteral("母线电压"), QStringLiteral("V"), 1, 2, 10, 2},
                    {QStringLiteral("x\"y"), QString(), 0, 255, 65535, 9}};
        TMessLog log;
        QVERIFY(ch.Save(file("s.dll"), log).Ok());
        const QByteArray bytes = ReadFile(file("s.dll"));
        QVERIFY(bytes.startsWith(Bom));
        QVERIFY(bytes.endsWith("}]}\n"));
        // With the final newline checked above, a single one means that all the JSON stands on one
        // line.
        QCOMPARE(bytes.count('\n'), 1);
        QVERIFY(bytes.contains("\"level\":\"2\"") && bytes.contains("\"scale\":\"65535\""));
        QVERIFY(bytes.contains("\"name1\":\"母线电压\""));

        TOsciChannels back;
        QVERIFY(back.Load(file("s.dll"), log));
        ch.Items[1].level = 2; // the file's level is not read
        QVERIFY(back.Items == ch.Items);
    }

    // An empty list counts as nothing to save, not as an error: the result is Ok, the old file
    // stays and nothing is logged. This protects existing definitions from a list that was never
    // filled.
    void emptyListIsNeverWritten() {
        WriteFile(file("keep.dll"), "old");
        TMessLog log;
        QVERIFY(TOsciChannels().Save(file("keep.dll"), log).Ok());
        QCOMPARE(ReadFile(file("keep.dll")), QByteArray("old"));
        QVERIFY(log.MessList.empty());
    }

    void failedSaveIsLoggedAndReported() {
        // A directory standing at the target path makes the write fail whatever rights the user
        // running the test has.
        QDir(FDir.path()).mkdir(QStringLiteral("dir.dll"));
        TOsciChannels ch;
        ch.Items = {named("A")};
        TMessLog log;
        const TResult r = ch.Save(file("dir.dll"), log);
        QVERIFY(!r.Ok());
        QCOMPARE(messages(log, "SaveJSON"), QStringList{r.Message()});
    }
};

QTEST_GUILESS_MAIN(TestOsciChannels)
#include "test_osci_channels.moc"
