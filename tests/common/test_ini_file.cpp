#include "common/IniFile.h"

#include "TestFiles.h"
#include <QTemporaryDir>

#include <QTest>

namespace {
// A hand-edited file: byte-order mark, text before the first section, comments, spacing
// around '=', mixed line ends, repeated keys and sections, a line without '=', and no line
// end after its last line.
const QByteArray Edited = "\xEF\xBB\xBF; settings\r\n"
                          "[SYS]\r\n"
                          "  Company = Acme Drives  \r\n"
                          "TreeWidth=170\n"
                          "\r\n"
                          "[devtype]\r\n"
                          "Pump=KM410\r\n"
                          "Pump=KM470\r\n"
                          "a line without equals\r\n"
                          "; the decimal drives\r\n"
                          "Conveyor=QX530R\r\n"
                          "\r\n"
                          "[SYS]\r\n"
                          "TreeWidth=999\r\n"
                          "English=1";
} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;

    // The file's bytes after one write through the program's path: read, write, update.
    QByteArray afterWrite(const QByteArray& text, const QString& section, const QString& key,
                          const QString& value) {
        const QString file = FDir.filePath(QStringLiteral("write.ini"));
        WriteFile(file, text);
        TIniFile ini(file);
        ini.WriteString(section, key, value);
        return ini.UpdateFile() ? ReadFile(file) : QByteArray("<not written>");
    }

private Q_SLOTS:
    void readsEveryLineAsWritten() {
        const QString file = FDir.filePath(QStringLiteral("edited.ini"));
        WriteFile(file, Edited);
        TIniFile ini(file);
        QVERIFY(ini.Loaded());
        QCOMPARE(ini.ReadString(QStringLiteral("SYS"), QStringLiteral("Company"), {}),
                 QStringLiteral("Acme Drives"));
        // Names without regard to case; of a repeated key the first line counts, and a
        // section that comes twice is one section.
        QCOMPARE(ini.ReadInteger(QStringLiteral("sys"), QStringLiteral("TREEWIDTH"), 0), 170);
        QVERIFY(ini.ReadBool(QStringLiteral("SYS"), QStringLiteral("English"), false));
        QCOMPARE(ini.ReadSection(QStringLiteral("DevType")),
                 (QStringList{"Pump", "Pump", "Conveyor"}));
        QCOMPARE(
            ini.ReadSectionValues(QStringLiteral("DevType")),
            (QStringList{"Pump=KM410", "Pump=KM470", "a line without equals", "Conveyor=QX530R"}));
        QVERIFY(ini.ReadSectionValues(QStringLiteral("Labels")).isEmpty());

        // Written back unchanged, the file is the same to the byte.
        QVERIFY(ini.UpdateFile());
        QCOMPARE(ReadFile(file), Edited);
    }

    void writeChangesOnlyItsLine_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("value replaced, key and spacing kept")
            << QByteArray("[A]\r\nKey = 1\r\nB=2\r\n") << "a"
            << "KEY"
            << "5" << QByteArray("[A]\r\nKey = 5\r\nB=2\r\n");
        QTest::newRow("same value leaves the line alone") << QByteArray("[A]\nK = 1   \n") << "A"
                                                          << "K"
                                                          << "1" << QByteArray("[A]\nK = 1   \n");
        QTest::newRow("first of a repeated key") << QByteArray("[A]\nK=1\nK=2\n") << "A"
                                                 << "K"
                                                 << "3" << QByteArray("[A]\nK=3\nK=2\n");
        QTest::newRow("new key before the blank line, with the file's line end")
            << QByteArray("[A]\r\nK=1\r\n\r\n[B]\r\nX=1\r\n") << "A"
            << "N"
            << "2" << QByteArray("[A]\r\nK=1\r\nN=2\r\n\r\n[B]\r\nX=1\r\n");
        QTest::newRow("new key behind a last line without line end")
            << QByteArray("[A]\nK=1") << "A"
            << "N"
            << "2" << QByteArray("[A]\nK=1\nN=2\n");
        QTest::newRow("new section at the end") << QByteArray("[A]\nK=1\n") << "B"
                                                << "N"
                                                << "2" << QByteArray("[A]\nK=1\n\n[B]\nN=2\n");
        QTest::newRow("empty file") << QByteArray() << "S"
                                    << "K"
                                    << "v" << QByteArray("[S]\nK=v\n");
        QTest::newRow("line break in a value stays on its line")
            << QByteArray("[A]\nZ=0\n") << "A"
            << "K"
            << "x\r\ny=1" << QByteArray("[A]\nZ=0\nK=x  y=1\n");
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[A]\nK=1\n") << "A"
                                              << "K"
                                              << "2" << QByteArray("\xEF\xBB\xBF[A]\nK=2\n");
    }
    void writeChangesOnlyItsLine() {
        QFETCH(QByteArray, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(afterWrite(text, section, key, value), expected);
    }

    // A byte-order mark inside the file (text pasted out of another editor) is no part of a
    // name or a value, and a value written reads again as it was written.
    void strayByteOrderMarksAreNoPartOfTheText() {
        const QString file = FDir.filePath(QStringLiteral("bom.ini"));
        WriteFile(file, "[A]\n \xEF\xBB\xBFK = \xEF\xBB\xBF"
                        "250 \n");
        TIniFile ini(file);
        QCOMPARE(ini.ReadString(QStringLiteral("A"), QStringLiteral("K"), {}),
                 QStringLiteral("250"));
        ini.WriteString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("\uFEFF300"));
        QVERIFY(ini.UpdateFile());
        TIniFile again(file);
        QCOMPARE(again.ReadString(QStringLiteral("A"), QStringLiteral("K"), {}),
                 QStringLiteral("300"));
    }

    void erasedSectionGoesHeaderAndAll() {
        const QString file = FDir.filePath(QStringLiteral("erase.ini"));
        WriteFile(file, "[A]\nK=1\n\n[L]\nX=1\nY=2\n\n[B]\nZ=1\n");
        TIniFile ini(file);
        ini.EraseSection(QStringLiteral("L"));
        QVERIFY(ini.ReadSection(QStringLiteral("L")).isEmpty());
        QVERIFY(ini.UpdateFile());
        QCOMPARE(ReadFile(file), QByteArray("[A]\nK=1\n\n[B]\nZ=1\n"));

        // Written again in the same session, it comes back in its place.
        ini.EraseSection(QStringLiteral("A"));
        ini.WriteString(QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("9"));
        QVERIFY(ini.UpdateFile());
        QCOMPARE(ReadFile(file), QByteArray("[A]\nN=9\n\n[B]\nZ=1\n"));

        // A section written twice in the file is erased whole.
        WriteFile(file, "[L]\nX=1\n[A]\nK=1\n[L]\nY=2\n");
        TIniFile twice(file);
        twice.EraseSection(QStringLiteral("l"));
        QVERIFY(twice.UpdateFile());
        QCOMPARE(ReadFile(file), QByteArray("[A]\nK=1\n"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
