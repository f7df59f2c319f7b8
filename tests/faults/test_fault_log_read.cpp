// The fault log's replies: a reply shorter than its read takes nothing, so the same read can be
// answered again; after the last entry no reply is taken.

#include "faults/FaultLogRead.h"

#include <QTest>

class TestFaultLogRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aShortReplyTakesNothing_data() {
        QTest::addColumn<int>("entry");
        QTest::newRow("first read") << 0;
        QTest::newRow("older entry") << 1;
    }
    void aShortReplyTakesNothing() {
        QFETCH(int, entry);
        // Codes of C, B, A, then A's data; B and C hold a fault too.
        const std::vector<uint16_t> first = {12, 7, 3, 1, 2, 3, 4, 5, 6, 7, 8};
        const std::vector<uint16_t> older(TFaultLogRead::EntryReadCount, 9);
        TFaultLogRead log;
        if (entry == 1) QVERIFY(log.Take(first));
        const std::vector<uint16_t>& full = entry == 0 ? first : older;
        const uint16_t reg = log.Next().Register;

        QVERIFY(!log.Take(std::vector<uint16_t>(full.begin(), full.end() - 1)));
        QCOMPARE(log.Next().Register, reg);
        QCOMPARE(int(log.Records().size()), entry);
        QVERIFY(log.Take(full));
        QCOMPARE(int(log.Records().size()), entry + 1);
    }

    void nothingIsTakenOnceDone() {
        TFaultLogRead log;
        QVERIFY(log.Take({0, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8}));
        QVERIFY(log.Done());
        QVERIFY(!log.Take(std::vector<uint16_t>(TFaultLogRead::EntryReadCount, 9)));
        QCOMPARE(int(log.Records().size()), 1);
    }
};

QTEST_GUILESS_MAIN(TestFaultLogRead)
#include "test_fault_log_read.moc"
