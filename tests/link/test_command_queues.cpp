/*
 * Checks how requests are sorted into two lists by their request code. Codes up to 88 go once into
 * a short list that refuses duplicates and a tenth entry; codes from 89 go into the cyclic list,
 * which takes repeats. Taking the head off the first list makes room for the same request again.
 */
#include "link/CommandQueues.h"

#include <QTest>

class TestCommandQueues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicateOneShotIsRefusedAndFirstValueWins() {
        TCommandQueues q;
        QVERIFY(q.AddSendCmd(1, 3, 0xF002, 12, 0));
        QVERIFY(!q.AddSendCmd(1, 3, 0xF002, 12, 0));
        QVERIFY(q.AddSendCmd(1, 6, 0x2000, 1, 2));
        QVERIFY(!q.AddSendCmd(1, 6, 0x2000, 6, 1)); // another value, same register
        QVERIFY(q.AddSendCmd(2, 6, 0x2000, 6, 1));  // another device
        QCOMPARE(q.CmdList.size(), 3);
        // Device, function, then register and value, each high byte first, and the request code
        // last. The value is still 1: the refused request with value 6 did not replace it.
        const TCmdEntry expected{1, 6, 0x20, 0x00, 0x00, 0x01, 2};
        QCOMPARE(q.CmdList[1], expected);
    }

    void oneShotListIsCappedAtNineButCyclicIsNot() {
        TCommandQueues q;
        // The registers differ, so none of the nine is refused as a duplicate and the tenth fails
        // only because the list is full.
        for (int i = 0; i < 9; ++i)
            QVERIFY(q.AddSendCmd(1, 3, static_cast<uint16_t>(0x100 + i), 1, 0));
        QVERIFY(!q.AddSendCmd(1, 3, 0x200, 1, 0));
        QCOMPARE(q.CmdList.size(), 9);
        QVERIFY(q.AddSendCmd(1, 3, 0x7000, 10, 90));
        QVERIFY(q.AddSendCmd(1, 3, 0x7000, 10, 90)); // cyclic entries may duplicate
        QCOMPARE(q.IdleCmdList.size(), size_t(2));
    }

    void codeChoosesTheList_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("oneShot");
        // 88 and 89 are the two sides of the border, 0 and 255 the ends of the byte.
        QTest::newRow("0") << 0 << true;
        QTest::newRow("88") << 88 << true;
        QTest::newRow("89") << 89 << false;
        QTest::newRow("255") << 255 << false;
    }
    void codeChoosesTheList() {
        QFETCH(int, code);
        QFETCH(bool, oneShot);
        TCommandQueues q;
        QVERIFY(q.AddSendCmd(1, 3, 0x3000, 1, static_cast<uint8_t>(code)));
        QCOMPARE(q.CmdList.size(), oneShot ? 1 : 0);
        QCOMPARE(q.IdleCmdList.size(), size_t(oneShot ? 0 : 1));
    }

    void headRemovalKeepsOrder() {
        TCommandQueues q;
        for (int i = 0; i < 4; ++i) q.AddSendCmd(static_cast<uint8_t>(i + 1), 3, 0x3000, 1, 0);
        q.CmdList.pop_front();
        QCOMPARE(q.CmdList.front()[0], 2);
        QCOMPARE(q.CmdList[2][0], 4);
        QVERIFY(q.AddSendCmd(1, 3, 0x3000, 1, 0)); // the removed request may be queued again
    }
};

QTEST_GUILESS_MAIN(TestCommandQueues)
#include "test_command_queues.moc"
