/*
 * Checks how LoadWindowLayout turns INI keys into a TWindowLayout for a given window key. Each
 * data row pairs file content and a window key with the layout expected; the test writes the
 * content to a file, loads it and compares field by field. The channel marks are also checked on
 * their own, as text that is made and read back.
 */
#include "app/SettingsWindowLayout.h"
#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets a whole TWindowLayout travel through addColumn and QFETCH as one value.
Q_DECLARE_METATYPE(TWindowLayout)

namespace {
// Every window's keys with values off their defaults, plus keys of the same names in the
// other section, which must not be read.
const char* const FullFile = "[SYS]\n"
                             "Osci_Val1=1\nOsci_Val2=2\nOsci_Val3=3\nOsci_Val4=260\n"
                             "OsciHeight=451\nOsciWidth=951\nOsciGrid=00500060\n"
                             "OsciCB_CH1=0\nOsciCB_CH2=1\nOsciCB_CH3=0\nOsciCB_CH4=5\n"
                             "SerialShow=0\nDlgHeight=1\nSerialHeight=1\n"
                             "[LayOut]\n"
                             "DlgHeight=581\nDlgWidth=952\nDlgInd=4\nDlgGrid=0013\n"
                             "DebugHei=311\nDebugWid=641\nDebugTime=500\nDebugGrid=0014\n"
                             "faultHei=361\nfaultWid=953\nfaultGrid=0015\n"
                             "SerialHeight=582\nSerialWidth=954\nSerialPrint=7\nSerialGrid=0016\n"
                             "OsciHeight=1\nOsciCB_CH1=1\nSerialShow=1\n";

// Leaves Tag, Text, Checked and the channel fields unset, so a row that doesn't fill them expects
// the loader to leave them unset too.
TWindowLayout sized(int height, int width, const QString& grid) {
    TWindowLayout l;
    l.Height = height;
    l.Width = width;
    l.GridText = grid;
    return l;
}
} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;

private Q_SLOTS:
    void readsTheWindowsKeys_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("windowKey");
        QTest::addColumn<TWindowLayout>("expected");

        TWindowLayout keyboard = sized(581, 952, "0013");
        keyboard.Tag = 4;
        QTest::newRow("Keyboard") << QByteArray(FullFile) << "Keyboard" << keyboard;

        TWindowLayout debug = sized(311, 641, "0014");
        debug.Text = QStringLiteral("500");
        QTest::newRow("Debug") << QByteArray(FullFile) << "Debug" << debug;

        QTest::newRow("fault") << QByteArray(FullFile) << "fault" << sized(361, 953, "0015");

        TWindowLayout serial = sized(582, 954, "0016");
        serial.Tag = 7;
        // Comes from SerialShow=0 in [SYS]; the key of that name in [LayOut] is 1 and would give
        // true.
        serial.Checked = false;
        QTest::newRow("Serial") << QByteArray(FullFile) << "Serial" << serial;

        TWindowLayout osci = sized(451, 951, "00500060");
        // Osci_Val4=260 doesn't fit a byte and comes out as its low eight bits: 260 - 256 = 4.
        osci.ChannelIndexes = std::array<uint8_t, 4>{1, 2, 3, 4};
        // Non-zero counts as marked: OsciCB_CH4 is 5 and still gets its √.
        osci.ChannelMarks = std::array<QString, 4>{"CH1", "√CH2", "CH3", "√CH4"};
        QTest::newRow("Osci from SYS") << QByteArray(FullFile) << "Osci" << osci;

        // A window key the loader doesn't know, even if only the case differs, yields an empty
        // layout and still a successful read.
        QTest::newRow("key compared exactly")
            << QByteArray(FullFile) << "keyboard" << TWindowLayout();
        QTest::newRow("other key") << QByteArray(FullFile) << "Main" << TWindowLayout();

        TWindowLayout serialDefaults = sized(580, 950, QString());
        serialDefaults.Tag = 3582;
        serialDefaults.Checked = true;
        QTest::newRow("Serial defaults") << QByteArray() << "Serial" << serialDefaults;

        TWindowLayout osciDefaults = sized(450, 950, QString());
        osciDefaults.ChannelIndexes = std::array<uint8_t, 4>{};
        osciDefaults.ChannelMarks = std::array<QString, 4>{"√CH1", "√CH2", "√CH3", "√CH4"};
        QTest::newRow("Osci defaults") << QByteArray() << "Osci" << osciDefaults;

        TWindowLayout debugDefaults = sized(310, 640, QString());
        debugDefaults.Text = QStringLiteral("200");
        QTest::newRow("Debug defaults") << QByteArray() << "Debug" << debugDefaults;
    }

    void readsTheWindowsKeys() {
        QFETCH(QByteArray, content);
        QFETCH(QString, windowKey);
        QFETCH(TWindowLayout, expected);
        const QString file = FDir.filePath(QTest::currentDataTag());
        if (!content.isEmpty()) {
            // The file closes at the end of this block, so the bytes are on disk before TIniFile
            // reads them. Empty content skips the block and the file stays absent, which is how
            // the rows for defaults work.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        TWindowLayout got;
        const TResult read = LoadWindowLayout(TIniFile(file), windowKey, got);
        QCOMPARE(got.Height, expected.Height);
        QCOMPARE(got.Width, expected.Width);
        QCOMPARE(got.Tag, expected.Tag);
        QCOMPARE(got.Text, expected.Text);
        QCOMPARE(got.Checked, expected.Checked);
        QCOMPARE(got.GridText, expected.GridText);
        QCOMPARE(got.ChannelIndexes, expected.ChannelIndexes);
        QCOMPARE(got.ChannelMarks, expected.ChannelMarks);
        QVERIFY(read.Ok());
    }

    void marksReadBack() {
        QVERIFY(OsciMarkShown(OsciMarkText(2, true)));
        QVERIFY(!OsciMarkShown(OsciMarkText(2, false)));
        // A √ further inside the text isn't a mark; the marked names in the rows above carry it in
        // front.
        QVERIFY(!OsciMarkShown(QStringLiteral("CH√2")));
    }
};

QTEST_GUILESS_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
