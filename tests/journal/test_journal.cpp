/*
 * Checks the commissioning journal from the SQLite file up to its window. Fixed entries are
 * appended through TJournal, then read back by query, through TJournalView as rows and status
 * text, as CSV, and in the cells of TJournalF. The expected results are mostly positions in one
 * small sample, so changing an entry there shifts the expectations of the filter, view and window
 * tests together. Other cases feed in files the journal did not make, block its writes, or let
 * several processes create it at once. Tests that need files use a temporary folder of their own,
 * so they can run in any order.
 */
#include "RecordingPrompt.h"
#include "TestFiles.h"
#include "WriteBlockers.h"

#include "journal/Journal.h"
#include "journal/window/JournalF.h"
#include "journal/window/JournalView.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace {
// Noon in the local time zone, in milliseconds. The sample entries lie whole seconds after it,
// which lets the range filters use exact bounds such as Noon + 1000.
const int64_t Noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

// Builds an entry from the fields that the tests vary and gives the rest fixed values. Sends is
// not set here and keeps its default, which the CSV test expects to be 1. The texts go through
// fromUtf8 because several hold Chinese characters.
TJournalEntry entry(int64_t t, uint8_t address, const char* drive, const char* code,
                    const char* name, TJournalResult result, uint8_t exception = 0) {
    TJournalEntry e;
    e.T = t;
    e.Address = address;
    e.DriveName = QString::fromUtf8(drive);
    e.Series = QStringLiteral("KM410");
    e.Register = 0xF002;
    e.Code = QString::fromUtf8(code);
    e.Name = QString::fromUtf8(name);
    e.Unit = QStringLiteral("Hz");
    e.Before = QStringLiteral("50.00");
    e.After = QStringLiteral("45.00");
    e.Result = result;
    e.Exception = exception;
    e.Source = QStringLiteral("参数编辑");
    return e;
}

// Oldest first. The fan is renamed between its writes; the last name holds a quote, a percent
// sign and an underscore, which string-built SQL or LIKE would not take literally.
std::vector<TJournalEntry> sample() {
    // The positions 0 to 3 are what the filter tests expect, and in the window they are grid rows
    // 1 to 4, below the header. Results, addresses and times differ so that a filter on one field
    // picks a recognisable subset: address 1 gives 0, 2 and 3, and Refused gives 1 alone.
    return {entry(Noon, 1, "1#风机", "P0.02", "运行频率", TJournalResult::Written),
            entry(Noon + 1000, 2, "2#水泵", "P0.03", "Max Frequency", TJournalResult::Refused, 2),
            entry(Noon + 2000, 1, "1#风机", "P1.10", "加速时间", TJournalResult::Unanswered),
            entry(Noon + 3000, 1, "风机A", "P9.01", "Ratio 50%_x \"A\"", TJournalResult::Written)};
}

// The layout of the first journals, before writes counted their sends.
const char* const FirstLayout = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
INSERT INTO meta VALUES('content', 'drivedesk commissioning journal'), ('format', '1');
CREATE TABLE entries(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, address INTEGER NOT NULL,
    drive TEXT NOT NULL, series TEXT NOT NULL, register INTEGER NOT NULL, code TEXT NOT NULL,
    name TEXT NOT NULL, unit TEXT NOT NULL, before TEXT NOT NULL, after TEXT NOT NULL,
    result INTEGER NOT NULL, exception INTEGER NOT NULL, source TEXT NOT NULL);
CREATE INDEX entries_t ON entries(t);
)";

// An entry as a program of the first layout appends it.
const char* const FirstLayoutInsert =
    "INSERT INTO entries(t, address, drive, series, register, code, name, unit, before, after, "
    "result, exception, source) VALUES(1773144000000, 1, '1#风机', 'KM410', 61442, 'P0.02', "
    "'运行频率', 'Hz', '50.00', '45.00', 1, 0, '参数编辑');";

// A journal in dir holding sample(), appended out of order.
void fill(TJournal& j, const QString& dir) {
    // Opening also has to create the Data folder, which does not exist in a fresh temporary
    // folder. QVERIFY2 returns from this helper only; the calling test goes on after a failure and
    // then fails on its own checks.
    QVERIFY2(j.Open(dir + QStringLiteral("/Data/journal.sqlite")), qPrintable(j.LastError()));
    const std::vector<TJournalEntry> s = sample();
    // Entries 1 and 2 are swapped on purpose: a query that answered in order of insertion would
    // give 0, 2, 1, 3, so the expected order shows that entries are sorted by time.
    for (size_t i : {0, 2, 1, 3}) QVERIFY2(j.Append(s[i]), qPrintable(j.LastError()));
}

// The positions in sample() of the entries a query answered.
QList<int> positions(const std::vector<TJournalEntry>& found) {
    const std::vector<TJournalEntry> s = sample();
    QList<int> at;
    // The lookup compares whole entries, so a field that came back changed makes the entry
    // unknown. Its position is then 4, the size of the sample, which no expected list contains.
    for (const TJournalEntry& e : found)
        at << static_cast<int>(std::find(s.begin(), s.end(), e) - s.begin());
    return at;
}

// An SQLite file made by someone else: the statements run on a fresh file.
void makeDatabase(const QString& path, const char* sql) {
    // Goes through the SQLite library and not through TJournal, so the file holds exactly what the
    // statements say. The connection is closed before the test opens the path or reads its bytes.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}
} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for each
// row added there. Where a test has both, the temporary folder is declared before the journal:
// locals are destroyed in reverse order, so the journal goes before its folder is removed.
class TestJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Entries come back whole, oldest first, from a file opened again.
    void appendsAndReadsBack() {
        QTemporaryDir dir;
        {
            // The first journal lives in a block of its own and is destroyed at its end, so the
            // entries compared below must come from the file and not from the object that wrote
            // them.
            TJournal j;
            fill(j, dir.path());
        }
        TJournal j;
        QVERIFY(j.Open(dir.path() + QStringLiteral("/Data/journal.sqlite")));
        QCOMPARE(j.Query(), sample());
    }

    void filtersEachField_data() {
        QTest::addColumn<TJournalFilter>("filter");
        QTest::addColumn<QList<int>>("expected");
        // Makes a filter from a default one by applying a lambda, so that a row states just the
        // fields it restricts. The default filter restricts nothing, as the first row expects.
        const auto with = [](auto set) {
            TJournalFilter f;
            set(f);
            return f;
        };
        const auto param = [&](const char* text) {
            return with([text](TJournalFilter& f) { f.Parameter = QString::fromUtf8(text); });
        };
        QTest::newRow("everything") << TJournalFilter{} << QList<int>{0, 1, 2, 3};
        // The drive is matched by address and not by name: entry 3 belongs here although the fan
        // was called 风机A by then.
        QTest::newRow("drive 1") << with([](TJournalFilter& f) { f.Address = 1; })
                                 << QList<int>{0, 2, 3};
        QTest::newRow("drive 2") << with([](TJournalFilter& f) { f.Address = 2; }) << QList<int>{1};
        QTest::newRow("drive never written")
            << with([](TJournalFilter& f) { f.Address = 9; }) << QList<int>{};
        QTest::newRow("from, inclusive")
            << with([](TJournalFilter& f) { f.From = Noon + 1000; }) << QList<int>{1, 2, 3};
        QTest::newRow("to, inclusive")
            << with([](TJournalFilter& f) { f.To = Noon + 1000; }) << QList<int>{0, 1};
        // With both bounds inclusive, an equal From and To still select the entry at exactly that
        // millisecond.
        QTest::newRow("one instant") << with([](TJournalFilter& f) {
            f.From = Noon + 2000;
            f.To = Noon + 2000;
        }) << QList<int>{2};
        // The parameter text is looked for anywhere in the code or the name. Here p0.0 finds P0.02
        // and P0.03 by code; the next row finds Max Frequency by name.
        QTest::newRow("code, any case") << param("p0.0") << QList<int>{0, 1};
        QTest::newRow("name, any case") << param("FREQ") << QList<int>{1};
        QTest::newRow("chinese name") << param("运行") << QList<int>{0};
        // As a LIKE wildcard, % would match all four entries, and so would _ in the next row.
        // Taken literally, both occur just in the name of entry 3.
        QTest::newRow("percent is literal") << param("%") << QList<int>{3};
        QTest::newRow("underscore is literal") << param("_") << QList<int>{3};
        QTest::newRow("double quotes are literal") << param("\"a\"") << QList<int>{3};
        // No entry holds this text, so the answer is empty. Pasted into the SQL it would end the
        // string early and either match everything or cause an error, and the test also checks
        // that LastError is empty.
        QTest::newRow("single quote") << param("' OR 1=1 --") << QList<int>{};
        QTest::newRow("written") << with([](TJournalFilter& f) {
            f.Result = TJournalResult::Written;
        }) << QList<int>{0, 3};
        QTest::newRow("refused") << with([](TJournalFilter& f) {
            f.Result = TJournalResult::Refused;
        }) << QList<int>{1};
        QTest::newRow("unanswered")
            << with([](TJournalFilter& f) { f.Result = TJournalResult::Unanswered; })
            << QList<int>{2};
        // The fields combine with AND, and each one removes something: address 1 leaves 0, 2 and
        // 3, From = Noon + 1 drops 0, the text P keeps both of the others, and Written drops the
        // unanswered 2.
        QTest::newRow("all fields at once") << with([](TJournalFilter& f) {
            f.Address = 1;
            f.From = Noon + 1;
            f.Parameter = QStringLiteral("P");
            f.Result = TJournalResult::Written;
        }) << QList<int>{3};
    }
    void filtersEachField() {
        QFETCH(TJournalFilter, filter);
        QFETCH(QList<int>, expected);
        QTemporaryDir dir;
        TJournal j;
        fill(j, dir.path());
        const std::vector<TJournalEntry> found = j.Query(filter);
        // A failed query could also answer with an empty list, which some rows expect, so the
        // error is checked before the positions.
        QVERIFY2(j.LastError().isEmpty(), qPrintable(j.LastError()));
        QCOMPARE(positions(found), expected);
    }

    // A file that is no journal is refused, named in the error, and not changed by a byte;
    // SQLite leaves no journal files of its own beside it.
    void otherFilesAreNotOpenedNorWritten_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("garbage") << "garbage"
                                 << "not a database";
        QTest::newRow("another program's database") << "other"
                                                    << "not a commissioning journal";
        // This file has a meta table with format 1 but no content row. The format number alone
        // must therefore not be enough to take a file for a journal.
        QTest::newRow("a trend recording") << "trend"
                                           << "not a commissioning journal";
        // The content row is right and just the format differs, so the refusal must name the
        // version and not call the file foreign.
        QTest::newRow("a newer journal") << "newer"
                                         << "another version (2)";
    }
    void otherFilesAreNotOpenedNorWritten() {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        if (kind == QLatin1String("garbage")) {
            QByteArray bytes(8192, '\0');
            // The bytes follow a fixed pattern, so each run tests the same file. It does not begin
            // with the header text that SQLite requires, and so it is no database at all.
            for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
            WriteFile(path, bytes);
        } else if (kind == QLatin1String("other")) {
            makeDatabase(path, "CREATE TABLE t(a); INSERT INTO t VALUES(1);");
        } else if (kind == QLatin1String("trend")) {
            makeDatabase(path, "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
                               "INSERT INTO meta VALUES('format', '1');");
        } else {
            makeDatabase(path, "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
                               "INSERT INTO meta VALUES('content', "
                               "'drivedesk commissioning journal'), ('format', '2');");
        }
        // The bytes are taken after the file is made and before Open sees it. The comparison at
        // the end therefore covers both the refused Open and the Append tried after it.
        const QByteArray before = ReadFile(path);
        TJournal j;
        QVERIFY(!j.Open(path));
        QVERIFY(!j.IsOpen());
        QVERIFY2(j.LastError().contains(path) && j.LastError().contains(says),
                 qPrintable(j.LastError()));
        QVERIFY(!j.Append(sample()[0]));
        QCOMPARE(ReadFile(path), before);
        // SQLite's own side files, such as a -wal or -journal file, would appear in this list even
        // when the database itself kept its bytes.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"journal.sqlite"});
    }

    void folderThatCannotBeMadeFailsToOpen() {
        QTemporaryDir dir;
        // A plain file that occupies the folder's name makes creating the folder fail without
        // relying on access rights.
        WriteFile(dir.filePath(QStringLiteral("Data")), "a file where the folder should be");
        TJournal j;
        QVERIFY(!j.Open(dir.filePath(QStringLiteral("Data/journal.sqlite"))));
        QVERIFY2(j.LastError().contains(QStringLiteral("journal.sqlite")),
                 qPrintable(j.LastError()));
    }

    // An entry that cannot be written is reported; the ones before stay, and writing resumes
    // once the disk takes it again.
    void appendThatCannotBeWrittenFailsCleanly_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("file size limit") << int(TWriteBlocker::SizeLimit);
        QTest::newRow("full file system") << int(TWriteBlocker::FullDisk);
    }
    void appendThatCannotBeWrittenFailsCleanly() {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Data"));
        const QString path = folder + QStringLiteral("/journal.sqlite");
        const std::vector<TJournalEntry> s = sample();
        {
            // The journal is created and gets its first entry while writing still works, and is
            // destroyed before the blocker is set up. That entry is the one that must survive the
            // failure.
            TJournal j;
            QVERIFY(j.Open(path));
            QVERIFY(j.Append(s[0]));
        }
        TWriteBlocker blocker(static_cast<TWriteBlocker::TKind>(kind), folder, path);
        // Some machines cannot set up the block, and Apply then returns the reason. The row is
        // skipped with that text, since without a block nothing would fail.
        if (const QString why = blocker.Apply(); !why.isEmpty()) QSKIP(qPrintable(why));
        // A full disk has no room for the WAL beside the file: the journal does not even open.
        TJournal j;
        bool failed = !j.Open(path);
        // The limit starts after Open, so for the size limit it is meant to hit an append and not
        // the opening. If Open has failed already, the loop below does not run.
        blocker.LimitNow();
        // Enough entries to need new pages, whatever room the last page had left.
        for (int i = 0; i < 200 && !failed; ++i) failed = !j.Append(s[1]);
        // The block is lifted before the checks, because everything from here on, including
        // reopening the journal after a failed Open, needs a disk that takes writes.
        blocker.Lift();
        QVERIFY(failed);
        QVERIFY2(j.LastError().contains(path), qPrintable(j.LastError()));
        if (!j.IsOpen()) QVERIFY2(j.Open(path), qPrintable(j.LastError()));
        QVERIFY2(j.Append(s[2]), qPrintable(j.LastError()));
        // How many copies of entry 1 went in depends on the free room, so just the ends are
        // compared. By time, entry 0 comes first, the copies follow a second later, and entry 2,
        // appended after the recovery, comes last.
        const std::vector<TJournalEntry> found = j.Query();
        QCOMPARE(found.front(), s[0]);
        QCOMPARE(found.back(), s[2]);
    }

    // Several programs create the same new journal at the same moment: every one opens it
    // and every entry of each is kept; no half-made file is left behind.
    void severalProgramsCreateOneJournalAtOnce() {
        QTemporaryDir dir;
        // The Data folder does not exist yet either, so the processes compete to create the folder
        // as well as the file. The go file lies outside it and leaves that untouched.
        const QString path = dir.filePath(QStringLiteral("Data/journal.sqlite"));
        const QString go = dir.filePath(QStringLiteral("go"));
        constexpr int Writers = 6;
        constexpr int Each = 30;
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 1; w <= Writers; ++w) {
            // A QProcess can be neither copied nor moved, so the vector holds pointers.
            writers.push_back(std::make_unique<QProcess>());
            writers.back()->start(QStringLiteral(JOURNAL_WRITER_PATH),
                                  {path, go, QString::number(w), QString::number(Each)});
            QVERIFY(writers.back()->waitForStarted());
        }
        // Every one waits for the file before it opens the journal.
        QTest::qWait(300);
        WriteFile(go, "go");
        for (const auto& p : writers) {
            QVERIFY(p->waitForFinished(30000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        TJournal j;
        QVERIFY2(j.Open(path), qPrintable(j.LastError()));
        // Six writers with 30 entries each make 180. They all use the times 0 to 29, so entries
        // with equal times must be kept side by side; the count by address then shows that no
        // writer lost any.
        QCOMPARE(j.Query().size(), size_t(Writers * Each));
        for (int w = 1; w <= Writers; ++w) {
            TJournalFilter f;
            f.Address = w;
            QCOMPARE(j.Query(f).size(), size_t(Each));
        }
        // A missing folder would give an empty list too, but the journal in it has been opened
        // above, so the folder exists.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("Data")))
                     .entryList({QStringLiteral("*.new-*")}, QDir::Files),
                 QStringList());
    }

    // A journal of the first layout opens: its entries read as sent once, new entries keep
    // their count and result, and a program of the first layout can still append to it.
    void journalOfTheFirstLayoutOpens() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        makeDatabase(path, FirstLayout);
        // The row is inserted through plain SQLite with the statement of the first layout, before
        // TJournal has touched the file.
        sqlite3* old = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &old), SQLITE_OK);
        QCOMPARE(sqlite3_exec(old, FirstLayoutInsert, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(old);
        {
            TJournal j;
            QVERIFY2(j.Open(path), qPrintable(j.LastError()));
            std::vector<TJournalEntry> found = j.Query();
            QCOMPARE(found.size(), size_t(1));
            QCOMPARE(found[0].After, QStringLiteral("45.00"));
            QCOMPARE(found[0].Sends, 1);
            // Both values differ from what an old row reads as: a result that the first layout's
            // row does not have, and 3 sends where the default is 1. Losing either on the way to
            // the file would make the entry unequal to late.
            TJournalEntry late = sample()[2];
            late.Result = TJournalResult::AcknowledgedLate;
            late.Sends = 3;
            QVERIFY(j.Append(late));
            found = j.Query();
            QCOMPARE(found.size(), size_t(2));
            // The entry is searched for and not taken by index, because the order varies: the old
            // row has a fixed time, while the sample's times follow the local time zone.
            QVERIFY(std::find(found.begin(), found.end(), late) != found.end());
        }
        // The file has now been opened and written by the present code. The old INSERT names no
        // number of sends, so whatever is done to the table must let that value be left out, and
        // such a row must again read as sent once.
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &old), SQLITE_OK);
        QCOMPARE(sqlite3_exec(old, FirstLayoutInsert, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(old);
        TJournal j;
        QVERIFY(j.Open(path));
        const std::vector<TJournalEntry> all = j.Query();
        QCOMPARE(all.size(), size_t(3));
        // The two old rows count as sent once; the third entry, with its 3 sends, does not.
        QCOMPARE(std::count_if(all.begin(), all.end(), [](const auto& e) { return e.Sends == 1; }),
                 2);
    }

    // An entry journaled unanswered and acknowledged late after all says so; an entry of
    // another result is left as it is.
    void unansweredEntryIsMarkedAcknowledgedLate() {
        QTemporaryDir dir;
        TJournal j;
        QVERIFY(j.Open(dir.filePath(QStringLiteral("journal.sqlite"))));
        int64_t unanswered = 0;
        int64_t written = 0;
        // Append hands back the id of the new entry through its second argument, and that id is
        // how the entry is found again when a late answer arrives.
        QVERIFY(j.Append(sample()[2], &unanswered));
        QVERIFY(j.Append(sample()[0], &written));
        QVERIFY(unanswered != written);
        QVERIFY(j.MarkAcknowledgedLate(unanswered));
        // Marking an entry of another result is no error: the call succeeds and changes nothing,
        // as the check of the Written entry below shows.
        QVERIFY(j.MarkAcknowledgedLate(written));
        const std::vector<TJournalEntry> found = j.Query();
        // The query sorts by time, so the written entry comes first although it was appended
        // second.
        QCOMPARE(found[0].Result, TJournalResult::Written);
        QCOMPARE(found[1].Result, TJournalResult::AcknowledgedLate);
        TJournalFilter late;
        late.Result = TJournalResult::AcknowledgedLate;
        QCOMPARE(j.Query(late).size(), size_t(1));
    }

    void resultTexts_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("exception");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        // The result numbers are the values of TJournalResult: 1 written, 2 refused, 3 unanswered,
        // 4 acknowledged late. The number of sends is shown from 2 upwards, and an exception code
        // is followed by its meaning.
        QTest::newRow("written") << 1 << 0 << 1 << "已写入"
                                 << "written";
        QTest::newRow("written on the second send") << 1 << 0 << 2 << "已写入 (发送 2 次)"
                                                    << "written (sent 2 times)";
        QTest::newRow("refused") << 2 << 4 << 1 << "被拒绝 (异常码 4 从站设备故障)"
                                 << "refused (exception 4 device failure)";
        QTest::newRow("unanswered after three sends") << 3 << 0 << 3 << "无应答 (发送 3 次)"
                                                      << "unanswered (sent 3 times)";
        QTest::newRow("a gateway that could not reach the drive")
            << 3 << 11 << 1 << "无应答 (网关应答 异常码 11 网关目标设备无应答)"
            << "unanswered (the gateway answered exception 11 gateway target device failed to "
               "respond)";
        QTest::newRow("acknowledged late") << 4 << 0 << 2 << "确认迟到 (发送 2 次)"
                                           << "acknowledged late (sent 2 times)";
    }
    void resultTexts() {
        QFETCH(int, result);
        QFETCH(int, exception);
        QFETCH(int, sends);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        TJournalEntry e = sample()[0];
        e.Result = static_cast<TJournalResult>(result);
        e.Exception = static_cast<uint8_t>(exception);
        e.Sends = sends;
        QTemporaryDir dir;
        TJournal j;
        // The view needs a journal to be constructed with, but this one stays empty: ResultText
        // works from the entry it is given.
        QVERIFY(j.Open(dir.filePath(QStringLiteral("journal.sqlite"))));
        QCOMPARE(TJournalView(j, false).ResultText(e), chinese);
        QCOMPARE(TJournalView(j, true).ResultText(e), english);
    }

    void csvQuotesAndHeaders() {
        // The drive name holds a comma and quotes, and the source a line break. Such fields must
        // be put in quotes with inner quotes doubled, while plain fields stay bare.
        TJournalEntry refused =
            entry(Noon, 3, "3#, \"主\"泵", "P0.02", "运行频率", TJournalResult::Refused, 4);
        refused.Source = QStringLiteral("drivectl\nwrite");
        // An exception code of 4 is given to a written entry on purpose: the expected line leaves
        // the exception column empty for this result. Empty code and name must still keep their
        // columns.
        const TJournalEntry written = entry(Noon + 5, 1, "Fan", "", "", TJournalResult::Written, 4);
        const QString time = QDateTime::fromMSecsSinceEpoch(Noon).toString(
            QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        const QString time5 = QDateTime::fromMSecsSinceEpoch(Noon + 5).toString(
            QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        QCOMPARE(JournalCsvText({refused, written}, true),
                 QStringLiteral("time,drive,address,series,register,code,name,before,after,"
                                "unit,result,exception,source,sends\n") +
                     time +
                     QStringLiteral(",\"3#, \"\"主\"\"泵\",3,KM410,0xF002,P0.02,运行频率,50.00,"
                                    "45.00,Hz,refused,4,\"drivectl\nwrite\",1\n") +
                     time5 +
                     QStringLiteral(",Fan,1,KM410,0xF002,,,50.00,45.00,Hz,written,,参数编辑,1\n"));
        // Without entries the text is the header line alone, here with the Chinese titles.
        QCOMPARE(JournalCsvText({}, false),
                 QStringLiteral("时间,设备,地址,系列,寄存器,代码,名称,写前,写后,单位,结果,"
                                "异常码,来源,发送次数\n"));
        // A gateway's code for a drive it could not reach; a write sent three times.
        TJournalEntry gateway = written;
        gateway.Result = TJournalResult::Unanswered;
        gateway.Exception = 11;
        gateway.Sends = 3;
        // In the CSV the result, exception and sends have columns of their own, so the result text
        // stays the bare word, unlike the one ResultText builds for the window.
        QVERIFY(JournalCsvText({gateway}, true).endsWith(",unanswered,11,参数编辑,3\n"));
        QVERIFY(JournalCsvText({refused}, false).contains(QStringLiteral(",被拒绝,4,")));
    }

    // The drive choices name each address as it was named last; the view's filter reaches
    // the query.
    void viewOffersDrivesAndFilters() {
        QTemporaryDir dir;
        TJournal j;
        fill(j, dir.path());
        TJournalView view(j, false);
        QVERIFY(view.Refresh());
        // Address 0 stands for all drives. Address 1 was written as 1#风机 first and as 风机A last,
        // and just the last name is offered.
        QCOMPARE(view.DriveChoices(),
                 (std::vector<TJournalDriveChoice>{{0, QStringLiteral("全部")},
                                                   {1, QStringLiteral("风机A (地址 1)")},
                                                   {2, QStringLiteral("2#水泵 (地址 2)")}}));
        view.Drive = 1;
        // The spaces around the text must be trimmed and its case ignored: it then finds P1.10,
        // which is entry 2 of drive 1.
        view.Parameter = QStringLiteral("  p1 ");
        QVERIFY(view.Refresh());
        QCOMPARE(positions(view.Entries()), QList<int>{2});
        QCOMPARE(view.StatusText(), QStringLiteral("1 条记录"));
        // Every drive is still offered while the filter hides them.
        QCOMPARE(view.DriveChoices().size(), size_t(3));

        TJournalView english(j, true);
        english.Result = TJournalView::RefusedOnly;
        QVERIFY(english.Refresh());
        // Row 0 holds the column titles, so one refused entry makes two rows and its texts are in
        // row 1.
        QCOMPARE(english.Rows().size(), size_t(2));
        QCOMPARE(english.Rows()[1][1], QStringLiteral("2#水泵 (address 2)"));
        QCOMPARE(english.Rows()[1][2], QStringLiteral("0xF002"));
        QCOMPARE(english.Rows()[1][8],
                 QStringLiteral("refused (exception 2 illegal data address)"));
        QCOMPARE(english.StatusText(), QStringLiteral("1 entries"));
    }

    void windowListsFiltersAndExports() {
        QTemporaryDir dir;
        TJournal j;
        fill(j, dir.path());
        TRecordingPrompt prompt;
        TJournalF w(nullptr, j, false, prompt);
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("JournalF"));
        QCOMPARE(w.windowTitle(), QStringLiteral("调试记录"));
        QCOMPARE(w.La_Status->text(), QStringLiteral("4 条记录"));
        QCOMPARE(w.Grid_Journal->rowCount(), 5);
        QCOMPARE(w.Grid_Journal->item(0, 0)->text(), QStringLiteral("时间"));
        QCOMPARE(w.Grid_Journal->item(2, 8)->text(),
                 QStringLiteral("被拒绝 (异常码 2 非法数据地址)"));
        // The colours tell results apart: red for refused, grey for unanswered, and no brush of
        // its own for written, which leaves the text in the table's normal colour. The checks
        // allow a range of shades; the grey must have equal channels and not be close to black.
        const QColor red = w.Grid_Journal->item(2, 4)->foreground().color();
        const QColor grey = w.Grid_Journal->item(3, 4)->foreground().color();
        QVERIFY(red.red() > 150 && red.green() < 50 && red.blue() < 50);
        QVERIFY(grey.red() == grey.green() && grey.green() == grey.blue() && grey.red() > 60);
        QCOMPARE(w.Grid_Journal->item(1, 4)->foreground().style(), Qt::NoBrush);
        QCOMPARE(w.ComB_Drive->count(), 3);
        QCOMPARE(w.Grid_Journal->editTriggers(), QAbstractItemView::NoEditTriggers);

        // The view's constant serves as the index in the box, so the order of the box's items must
        // follow the order of those constants.
        w.ComB_Result->setCurrentIndex(TJournalView::RefusedOnly);
        w.But_Refresh->click();
        QCOMPARE(w.Grid_Journal->rowCount(), 2);
        QCOMPARE(w.Grid_Journal->item(1, 1)->text(), QStringLiteral("2#水泵 (地址 2)"));
        for (int c = 0; c < w.Grid_Journal->columnCount(); ++c)
            QCOMPARE(w.Grid_Journal->item(1, c)->foreground().color(), red);
        QCOMPARE(w.La_Status->text(), QStringLiteral("1 条记录"));

        // The export folder does not exist and must be made by the export. The path is queued in
        // the prompt before the click, as the answer to the file question.
        const QString csv = dir.filePath(QStringLiteral("export/refused.csv"));
        prompt.Files << csv;
        w.But_ExportCsv->click();
        QVERIFY2(prompt.Messages.isEmpty(), qPrintable(prompt.Messages.join('\n')));
        // The file starts with the UTF-8 byte order mark and holds just the entry that passed the
        // filter, not the whole journal.
        QCOMPARE(ReadFile(csv), "\xEF\xBB\xBF" + JournalCsvText({sample()[1]}, false).toUtf8());

        // A file that cannot be written is said, not passed over.
        WriteFile(dir.filePath(QStringLiteral("blocked")), "a file, not a folder");
        // The folder's name is taken by a file, so the export must fail. No message had been shown
        // before, so the count of 1 belongs to this click, and the text must name the file.
        prompt.Files << dir.filePath(QStringLiteral("blocked/x.csv"));
        w.But_ExportCsv->click();
        QCOMPARE(prompt.Messages.size(), 1);
        QVERIFY2(prompt.Messages[0].contains(QStringLiteral("x.csv")),
                 qPrintable(prompt.Messages[0]));
    }

    void englishWindow() {
        QTemporaryDir dir;
        TJournal j;
        fill(j, dir.path());
        TRecordingPrompt prompt;
        TJournalF w(nullptr, j, true, prompt);
        QCOMPARE(w.windowTitle(), QStringLiteral("Commissioning log"));
        QCOMPARE(w.But_Refresh->text(), QStringLiteral("Refresh"));
        QCOMPARE(w.But_ExportCsv->text(), QStringLiteral("Export CSV"));
        QCOMPARE(w.La_Status->text(), QStringLiteral("4 entries"));
        QCOMPARE(w.ComB_Drive->itemText(0), QStringLiteral("all"));
        // The lower-case text matches Max Frequency alone; the other names hold no such letters,
        // so the header and one row remain.
        w.Ed_Param->setText(QStringLiteral("freq"));
        w.But_Refresh->click();
        QCOMPARE(w.Grid_Journal->rowCount(), 2);
        QCOMPARE(w.Grid_Journal->item(1, 8)->text(),
                 QStringLiteral("refused (exception 2 illegal data address)"));
    }
};

// QTEST_MAIN sets up a QApplication, which the window tests need for their widgets. The class is
// declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestJournal)
#include "test_journal.moc"
