/*
 * Runs short scripts of Modbus commands against the send queues and compares the order that
 * results. Step turns a line of text into an AddSendCmd call, and the queue is read back in the
 * same notation, so a table row shows input and outcome alike. Nothing is sent: a test plays the
 * wire by putting an entry's id into InFlightId, which keeps that entry from being replaced,
 * overtaken or withdrawn. Each test builds its own queue, so none relies on another having run.
 */
#include "link/CommLayer.h"

#include "QueueText.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// One step: "Q", "N" or "F" (queue, newest, first) and "ADDR:FN:REG=VALUE/CODE" with REG in
// hex, or "W": the head goes on the wire.
bool Step(TCommLayer& q, const QString& step) {
    if (step == QLatin1String("W")) {
        // Only the id is noted and the entry stays at the head, so a step that queues something
        // has to come first.
        q.InFlightId = q.CmdList.TagAt(0).Id;
        return true;
    }
    // mid(2) drops the place letter and the blank: "N 1:6:2000=1/2" gives the fields 1, 6, 2000, 1
    // and 2.
    const QStringList f = step.mid(2).split(QRegularExpression(QStringLiteral("[:=/]")));
    const TCmdPlace place = step[0] == u'N'   ? TCmdPlace::Newest
                            : step[0] == u'F' ? TCmdPlace::First
                                              : TCmdPlace::Queue;
    // Only the register is read as hex, so "7000=32/0" means register 0x7000, value 32, code 0.
    return q.AddSendCmd(static_cast<uint8_t>(f[0].toInt()), static_cast<uint8_t>(f[1].toInt()),
                        static_cast<uint16_t>(f[2].toInt(nullptr, 16)),
                        static_cast<uint16_t>(f[3].toInt()), static_cast<uint8_t>(f[4].toInt()), 0,
                        nullptr, place);
}

// The inverse of Step's notation. The register comes out in upper case without leading zeros, so
// 0x000A reads "A" and the rows must spell it that way.
QString EntryText(const TCmdEntry& e) {
    return QStringLiteral("%1:%2:%3=%4/%5")
        .arg(e[0])
        .arg(e[1])
        .arg(QString::number(EntryRegister(e), 16).toUpper())
        .arg(EntryValue(e))
        .arg(e[6]);
}
} // namespace

class TestCommandQueues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicateOneShotIsRefusedAndFirstValueWins() {
        TCommandQueues q;
        QVERIFY(q.AddSendCmd(1, 3, 0xF002, 12, 0));
        QVERIFY(!q.AddSendCmd(1, 3, 0xF002, 12, 0));
        QVERIFY(q.AddSendCmd(1, 6, 0x2000, 1, 2));
        // Address, function and register make a duplicate; neither the value nor the code counts.
        QVERIFY(!q.AddSendCmd(1, 6, 0x2000, 6, 1)); // another value, same register (a plain write)
        QVERIFY(q.AddSendCmd(2, 6, 0x2000, 6, 1));  // another device
        QCOMPARE(q.CmdList.size(), 3);
        // The layout is address, function, register high and low byte, value high and low byte,
        // code. Value 1 and code 2 show that the refused call changed nothing in the waiting
        // entry.
        const TCmdEntry expected{1, 6, 0x20, 0x00, 0x00, 0x01, 2};
        QCOMPARE(q.CmdList[1], expected);
    }

    void oneShotListIsCappedAtNineButCyclicIsNot() {
        TCommandQueues q;
        // The registers 0x100 to 0x108 all differ, as does 0x200 below, so only the cap can refuse
        // the tenth call.
        for (int i = 0; i < 9; ++i)
            QVERIFY(q.AddSendCmd(1, 3, static_cast<uint16_t>(0x100 + i), 1, 0));
        QVERIFY(!q.AddSendCmd(1, 3, 0x200, 1, 0));
        QCOMPARE(q.CmdList.size(), 9);
        // Code 90 leads to IdleCmdList, which takes entries even while CmdList is full.
        QVERIFY(q.AddSendCmd(1, 3, 0x7000, 10, 90));
        QVERIFY(q.AddSendCmd(1, 3, 0x7000, 10, 90)); // cyclic entries may duplicate
        QCOMPARE(q.IdleCmdList.size(), size_t(2));
    }

    void codeChoosesTheList_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("oneShot");
        QTest::newRow("0") << 0 << true;
        // 88 is the last code that makes a one-shot and 89 the first that makes a cyclic entry.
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

    // Drive commands: the newest value of a register wins, a stop goes first; reads and
    // parameter writes keep the first one queued.
    void commandsTakeTheirPlace_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("lastTaken");
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QStringList>("replaced");
        QTest::newRow("stop replaces a waiting run and goes first")
            << QStringList{"Q 2:3:7000=32/0", "N 1:6:2000=1/2", "F 1:6:2000=6/2"} << true
            << "1:6:2000=6/2 2:3:7000=32/0" << QStringList{"1:6:2000=1/2"};
        // The read at the head is on the wire, so the stop gets the second place, still ahead of
        // the other waiting read.
        QTest::newRow("stop behind the request on the wire")
            << QStringList{"Q 2:3:7000=32/0", "W", "Q 3:3:3000=1/0", "F 1:6:2000=6/2"} << true
            << "2:3:7000=32/0 1:6:2000=6/2 3:3:3000=1/0" << QStringList{};
        // The run is still awaiting its reply, so it stays at the head and is not told as
        // replaced. Its code drops from 2 to 0, which takes away its retries.
        QTest::newRow("a run on the wire is not tried again after a stop")
            << QStringList{"N 1:6:2000=1/2", "W", "F 1:6:2000=6/2"} << true
            << "1:6:2000=1/0 1:6:2000=6/2" << QStringList{};
        // A later stop goes behind the stops already waiting, but ahead of everything else.
        QTest::newRow("stops keep their order")
            << QStringList{"Q 3:3:3000=1/0", "F 1:6:2000=6/2", "F 2:6:2000=5/0"} << true
            << "1:6:2000=6/2 2:6:2000=5/0 3:3:3000=1/0" << QStringList{};
        QTest::newRow("a run after a waiting stop replaces it")
            << QStringList{"Q 3:3:3000=1/0", "F 1:6:2000=6/2", "N 1:6:2000=1/2"} << true
            << "1:6:2000=1/2 3:3:3000=1/0" << QStringList{"1:6:2000=6/2"};
        // The new value takes over the old entry's second place rather than joining the end;
        // register A is 10 in decimal.
        QTest::newRow("a newer set-point replaces the waiting one in its place")
            << QStringList{"Q 1:3:7000=32/0", "N 1:6:A=700/0", "Q 2:3:3000=1/0", "N 1:6:A=2000/0"}
            << true << "1:3:7000=32/0 1:6:A=2000/0 2:3:3000=1/0" << QStringList{"1:6:A=700/0"};
        QTest::newRow("another drive's command stays")
            << QStringList{"N 1:6:2000=1/2", "N 2:6:2000=1/2"} << true
            << "1:6:2000=1/2 2:6:2000=1/2" << QStringList{};
        QTest::newRow("a parameter write keeps the first value")
            << QStringList{"Q 1:6:F00F=80/0", "Q 1:6:F00F=60/0"} << false << "1:6:F00F=80/0"
            << QStringList{};
        // With function 3 even Newest and First act like a plain duplicate: the call returns false
        // and nothing is told.
        QTest::newRow("a read keeps the first one, whatever its place")
            << QStringList{"N 1:3:F002=12/0", "F 1:3:F002=12/0"} << false << "1:3:F002=12/0"
            << QStringList{};
    }
    void commandsTakeTheirPlace() {
        QFETCH(QStringList, steps);
        QFETCH(bool, lastTaken);
        QFETCH(QString, queue);
        QFETCH(QStringList, replaced);
        TCommLayer q;
        QStringList told;
        // Set before the first step, because a replaced entry is told during the AddSendCmd call
        // that displaces it.
        q.OnReplaced = [&told](const TCmdEntry& e, const TCmdTag&) { told << EntryText(e); };
        bool taken = false;
        // Only the last step's result is kept; a refusal earlier in the script would show in the
        // queue text alone.
        for (const QString& step : steps) taken = Step(q, step);
        QCOMPARE(taken, lastTaken);
        QCOMPARE(QueuedText(q), queue);
        QCOMPARE(told, replaced);
    }

    void aStopHasRoomInAFullList() {
        TCommLayer q;
        for (int i = 0; i < TCmdList::Capacity; ++i)
            QVERIFY(q.AddSendCmd(1, 3, static_cast<uint16_t>(0x100 + i), 1, 0));
        // No write to 0x2000 is waiting that this one could replace, so it would need a free place
        // and is refused.
        QVERIFY(!q.AddSendCmd(1, 6, 0x2000, 1, 2, 0, nullptr, TCmdPlace::Newest));
        // First may exceed the capacity, here by two entries for two drives.
        QVERIFY(q.AddSendCmd(1, 6, 0x2000, 6, 2, 0, nullptr, TCmdPlace::First));
        QVERIFY(q.AddSendCmd(2, 6, 0x2000, 5, 0, 0, nullptr, TCmdPlace::First));
        QCOMPARE(q.CmdList.size(), TCmdList::Capacity + 2);
        QCOMPARE(EntryText(q.CmdList[0]), QStringLiteral("1:6:2000=6/2"));
        QCOMPARE(EntryText(q.CmdList[1]), QStringLiteral("2:6:2000=5/0"));
        QVERIFY(!q.AddSendCmd(3, 3, 0x3000, 1, 0)); // the others still wait for room
    }

    // A request on the wire that times out goes again behind the stops that came meanwhile;
    // a waiting request can be taken back, the one on the wire not.
    void retriesAndWithdrawals() {
        TCommLayer q;
        uint32_t read = 0, stop = 0, later = 0;
        // The id handed back through the pointer is what InFlightId and Withdraw work with.
        QVERIFY(q.AddSendCmd(2, 3, 0xF002, 12, 2, 0, &read));
        q.InFlightId = read;
        QVERIFY(q.AddSendCmd(1, 6, 0x2000, 6, 2, 0, &stop, TCmdPlace::First));
        QVERIFY(q.AddSendCmd(3, 3, 0x3000, 1, 0, 0, &later));
        q.InFlightId = 0;
        // The read moves behind the stop but stays ahead of the later read, and its code goes from
        // 2 to 1: one retry is used.
        q.CmdList.RetryHead();
        QCOMPARE(QueuedText(q), QStringLiteral("1:6:2000=6/2 2:3:F002=12/1 3:3:3000=1/0"));
        q.InFlightId = stop;
        QVERIFY(!q.Withdraw(stop));
        QVERIFY(q.Withdraw(later));
        // The entry is gone after the first withdrawal, so its id matches nothing any more.
        QVERIFY(!q.Withdraw(later));
        QCOMPARE(QueuedText(q), QStringLiteral("1:6:2000=6/2 2:3:F002=12/1"));
    }

    void headRemovalKeepsOrder() {
        TCommandQueues q;
        for (int i = 0; i < 4; ++i) q.AddSendCmd(static_cast<uint8_t>(i + 1), 3, 0x3000, 1, 0);
        q.CmdList.pop_front();
        QCOMPARE(q.CmdList.front()[0], 2);
        QCOMPARE(q.CmdList[2][0], 4);
        // Same address, function and register as the entry popped above: only entries still in the
        // list count as duplicates.
        QVERIFY(q.AddSendCmd(1, 3, 0x3000, 1, 0)); // the removed request may be queued again
    }
};

QTEST_GUILESS_MAIN(TestCommandQueues)
#include "test_command_queues.moc"
