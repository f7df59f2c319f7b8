/*
 * Checks the export of parameters to an INI-like text file and the reading of its Record section.
 * Three ways of writing are compared by what they leave of a file that is already there: merging
 * keys, replacing the Record section, and starting afresh. The results are read back through
 * ReadRecordLines, which keeps order and repeated keys, and through TIniFile for the other
 * sections. The tests share one temporary folder, so each uses file names of its own.
 */
#include "common/IniFile.h"
#include "params/ParamTextFile.h"

#include "TestFiles.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class TestParamTextFile : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;

    QString path(const QString& name) const { return FDir.filePath(name); }

private Q_SLOTS:
    void writesOneWriteCommandAParameter() {
        const QString file = path(QStringLiteral("p.txt"));
        // A fixed time makes the whole file predictable, so it can be compared byte for byte.
        const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
        // A line is 06, the address and the value, the last two as four upper-case hex digits:
        // address 0xF00A with 100 (0x64) gives 06F00A0064, and 65526 gives FFF6.
        QVERIFY(WriteParamTextFile(file, QStringLiteral("KM410 series"), when,
                                   {{QStringLiteral("Accel time"), WriteRecordLine(0xF00A, 100)},
                                    {QStringLiteral("Bias"), WriteRecordLine(0xF10B, 65526)}})
                    .Ok());
        // Two blank lines between the sections are folded into one, so either spacing passes.
        QCOMPARE(ReadFile(file).replace("\n\n\n", "\n\n"),
                 QByteArray("[SYS]\nModeType=KM410 series\nDate=2024-03-05 14:07:09\n"
                            "\n[Record]\nAccel time=06F00A0064\nBias=06F10BFFF6\n"));
    }

    // Parameters sharing a name (INI keys ignore case) keep a line each, and every name reads
    // back as one key whatever characters it holds.
    void noParameterIsLostToItsName() {
        const std::vector<TParamTextRecord> records{
            {QStringLiteral("AI1电压"), WriteRecordLine(0xF401, 1)},
            {QStringLiteral("ai1电压"), WriteRecordLine(0xF402, 2)},
            {QStringLiteral("AI1电压"), WriteRecordLine(0xF403, 3)},
            {QStringLiteral("AI1电压_2"), WriteRecordLine(0xF404, 4)},
            {QStringLiteral("a=b"), WriteRecordLine(0xF405, 5)},
            {QStringLiteral(";note"), WriteRecordLine(0xF406, 6)},
            {QStringLiteral("[x]"), WriteRecordLine(0xF407, 7)},
            {QStringLiteral("  "), WriteRecordLine(0xF408, 8)},
        };
        const QString file = path(QStringLiteral("dup.txt"));
        QVERIFY(WriteParamTextFile(file, QStringLiteral("T"), QDateTime::currentDateTime(), records)
                    .Ok());
        const std::vector<TParamTextLine> lines = ReadRecordLines(ReadFile(file));
        // The count is compared first because the loop below uses the same index into both lists.
        QCOMPARE(lines.size(), records.size());
        QSet<QString> keys;
        for (size_t i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].Value, records[i].Line);
            // Keys go into the set in lower case, as an INI reader would compare them; two keys
            // differing in case alone would make the set smaller than the records.
            keys.insert(lines[i].Key.toLower());
        }
        QCOMPARE(keys.size(), qsizetype(records.size()));
        QCOMPARE(lines[0].Key, QStringLiteral("AI1电压"));
        QCOMPARE(lines[1].Key, QStringLiteral("ai1电压_2"));
        // The plain name belongs to the first record and _2 to the second, whatever their case, so
        // the third gets _3.
        QCOMPARE(lines[2].Key, QStringLiteral("AI1电压_3"));
        // This record's own name was already handed out as ai1电压_2, so it gets a suffix in turn. A
        // suffixed key must be checked against real names too.
        QCOMPARE(lines[3].Key, QStringLiteral("AI1电压_2_2"));
        // A plain '=' would end the key early, so the full-width sign stands in for it.
        QCOMPARE(lines[4].Key, QStringLiteral("a＝b"));
        // A name of spaces alone would be trimmed to an empty key on reading, hence the question
        // mark.
        QCOMPARE(lines[7].Key, QStringLiteral("?"));
    }

    // An existing file keeps its other keys; the exported keys replace theirs.
    void replacesKeysOfAnExistingFile() {
        const QString file = path(QStringLiteral("old.txt"));
        WriteFile(file, "; kept\n[SYS]\nModeType=Old\nNote=mine\n[Record]\nA=06000100FF\n"
                        "B=0600020001\n");
        QVERIFY(WriteParamTextFile(file, QStringLiteral("New"), QDateTime::currentDateTime(),
                                   {{QStringLiteral("B"), WriteRecordLine(2, 7)}})
                    .Ok());
        const TIniFile ini(file);
        QCOMPARE(ini.ReadString(QStringLiteral("SYS"), QStringLiteral("ModeType"), {}),
                 QStringLiteral("New"));
        QCOMPARE(ini.ReadString(QStringLiteral("SYS"), QStringLiteral("Note"), {}),
                 QStringLiteral("mine"));
        // A was not among the exported records and stays; B keeps its place and gets the new
        // value.
        QCOMPARE(ReadRecordLines(ReadFile(file)),
                 (std::vector<TParamTextLine>{{"A", "06000100FF"}, {"B", "0600020007"}}));

        // A file of its own (a backup) keeps nothing of what was there.
        QVERIFY(WriteNewParamTextFile(file, QStringLiteral("New"), QDateTime::currentDateTime(),
                                      {{QStringLiteral("B"), WriteRecordLine(2, 8)}})
                    .Ok());
        QVERIFY(!ReadFile(file).contains("mine"));
        QCOMPARE(ReadRecordLines(ReadFile(file)),
                 (std::vector<TParamTextLine>{{"B", "0600020008"}}));
    }

    // The read-out's export replaces the Record section whole, so that no line of an earlier
    // export stays; the file's other keys and sections stay.
    void replacesTheRecordSectionOfAnExistingFile() {
        const QString file = path(QStringLiteral("again.txt"));
        WriteFile(file, "; kept\n[SYS]\nModeType=Old\nNote=mine\n[Record]\nA=06000100FF\n"
                        "B=0600020001\n[Notes]\nsite=hall 2\n");
        // A is not in this export and must vanish with the old section, where WriteParamTextFile
        // would have kept it.
        QVERIFY(ReplaceParamTextRecords(file, QStringLiteral("New"), QDateTime::currentDateTime(),
                                        {{QStringLiteral("B"), WriteRecordLine(2, 7)},
                                         {QStringLiteral("C"), WriteRecordLine(3, 1)}})
                    .Ok());
        const TIniFile ini(file);
        QCOMPARE(ini.ReadString(QStringLiteral("SYS"), QStringLiteral("ModeType"), {}),
                 QStringLiteral("New"));
        QCOMPARE(ini.ReadString(QStringLiteral("SYS"), QStringLiteral("Note"), {}),
                 QStringLiteral("mine"));
        QCOMPARE(ini.ReadString(QStringLiteral("Notes"), QStringLiteral("site"), {}),
                 QStringLiteral("hall 2"));
        // The comment stands before the first section header, so it belongs to no section and is
        // easily lost in a rewrite.
        QVERIFY(ReadFile(file).startsWith("; kept\n"));
        QCOMPARE(ReadRecordLines(ReadFile(file)),
                 (std::vector<TParamTextLine>{{"B", "0600020007"}, {"C", "0600030001"}}));
    }

    void aFileThatCannotBeReadIsNotReplaced() {
        const QString unreadable = path(QStringLiteral("unreadable.txt"));
        WriteFile(unreadable, "[Record]\nA=06000100FF\n");
        // Write permission alone lets the file be overwritten but not read, so its other keys
        // could not be carried over.
        QVERIFY(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
        // Permissions do not stop some users, such as root, from reading the file; the case cannot
        // be set up then.
        if (QFile(unreadable).open(QIODevice::ReadOnly))
            QSKIP("this user may read a read-protected file");
        QVERIFY(!ReplaceParamTextRecords(unreadable, QStringLiteral("New"),
                                         QDateTime::currentDateTime(), {})
                     .Ok());
        // Read permission has to come back before the content can be compared.
        QVERIFY(
            QFile::setPermissions(unreadable, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(ReadFile(unreadable), QByteArray("[Record]\nA=06000100FF\n"));
    }

    void aFileThatCannotBeWrittenIsReportedAndLeftAlone() {
        const QString blocker = path(QStringLiteral("blocker"));
        WriteFile(blocker, "a file, not a folder");
        // A path below a regular file cannot be created on any platform, which makes the failure
        // independent of user rights.
        const TResult r = WriteParamTextFile(blocker + QStringLiteral("/p.txt"),
                                             QStringLiteral("T"), QDateTime::currentDateTime(), {});
        QVERIFY(!r.Ok());
        QVERIFY(!r.Message().isEmpty());
        QCOMPARE(ReadFile(blocker), QByteArray("a file, not a folder"));

        std::vector<TParamTextLine> lines;
        QVERIFY(!ReadParamTextFile(path(QStringLiteral("missing.txt")), lines).Ok());
    }

    // Lines are read as they stand: repeated keys, odd spacing, lines without '=', other
    // sections and comments as a text editor may leave them.
    void readsEveryLineOfTheRecordSection() {
        // The input has a byte order mark, CRLF line ends and a section name in lower case. The
        // last header lacks its bracket and opens no section, so Y=1 is not read.
        const QByteArray text = "\xEF\xBB\xBF[SYS]\r\nModeType=X\r\n[record]\r\n; comment\r\n"
                                "Accel time = 06F00A0064\r\nAccel time=06f00b0001\r\n\r\n"
                                "Speed=03700000010000FFFF\r\nbroken line\r\n=06F00C0002\r\n"
                                "[Other]\r\nZ=06F00D0003\r\n[Record\r\nY=1\r\n";
        // Spaces around '=' go, the case of the value stays. A line without '=' is a key with an
        // empty value, and a line starting with '=' is a value with an empty key, so a caller can
        // still report both.
        const std::vector<TParamTextLine> expected{{"Accel time", "06F00A0064"},
                                                   {"Accel time", "06f00b0001"},
                                                   {"Speed", "03700000010000FFFF"},
                                                   {"broken line", ""},
                                                   {"", "06F00C0002"}};
        QCOMPARE(ReadRecordLines(text), expected);
        QVERIFY(ReadRecordLines("").empty());
        QVERIFY(ReadRecordLines("[SYS]\nA=1\n").empty());
    }
};

QTEST_GUILESS_MAIN(TestParamTextFile)
#include "test_param_text_file.moc"
