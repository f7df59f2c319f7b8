#include "common/FileNameText.h"

#include <QTest>

// A drive's name goes into the file names the program proposes: it may say anything, but it
// never makes another path of the name.
class TestFileNameText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drivePart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("part");
        QTest::newRow("plain") << "1#风机"
                               << "1#风机_3";
        QTest::newRow("separators") << "a/b\\c"
                                    << "a_b_c_3";
        QTest::newRow("up the tree") << "../../etc"
                                     << "_._.._etc_3";
        QTest::newRow("refused characters") << "x:*?\"<>|\ny"
                                            << "x________y_3";
        QTest::newRow("blanks around") << "  Pump  "
                                       << "Pump_3";
    }
    void drivePart() {
        QFETCH(QString, name);
        QFETCH(QString, part);
        QCOMPARE(DeviceFilePart(name, 3), part);
    }
};

QTEST_GUILESS_MAIN(TestFileNameText)
#include "test_file_name_text.moc"
