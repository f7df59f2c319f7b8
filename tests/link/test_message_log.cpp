#include "link/MessageLog.h"

#include <QTest>

namespace {
// A clock the test moves by hand.
struct TManualClock {
    QDateTime t = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    TMessLog::TNow fn() {
        return [this] { return t; };
    }
};
} // namespace

class TestMessageLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyTextAddsNothingAndSameMessageRefreshes() {
        TManualClock clock;
        TMessLog log(clock.fn());
        log.AddMess(QString(), QStringLiteral("Creat"), 0, 100);
        QVERIFY(log.MessList.empty());

        log.AddMess(QStringLiteral("01 83 02 "), QStringLiteral("ReceiveErr"), 0, 15);
        const QDateTime first = clock.t;
        clock.t = clock.t.addSecs(30);
        log.MessList[0].ISShow = false;
        log.MessList[0].bType = 3;
        log.AddMess(QStringLiteral("01 83 02 "), QStringLiteral("ReceiveErr"), 0, 15);
        QCOMPARE(log.MessList.size(), size_t(1));
        const TMess& m = log.MessList[0];
        QCOMPARE(m.dTime, first);
        QCOMPARE(m.eTime, clock.t);
        QCOMPARE(m.bType, 15);
        QVERIFY(m.ISShow);

        log.AddMess(QStringLiteral("01 83 02 "), QStringLiteral("CRCErr"), 0, 100); // other source
        log.AddMess(QStringLiteral("01 83 02 "), QStringLiteral("ReceiveErr"), 7,
                    15); // other fault
        QCOMPARE(log.MessList.size(), size_t(3));
    }

    void limitEmptiesTheListAndDropsTheNewMessage() {
        TMessLog log;
        for (int i = 0; i < 999; ++i) log.AddMess(QString::number(i), QString(), 0, 100);
        QCOMPARE(log.MessList.size(), size_t(999));
        log.AddMess(QStringLiteral("one too many"), QString(), 0, 100);
        QVERIFY(log.MessList.empty());
        log.AddMess(QStringLiteral("again"), QString(), 0, 100);
        QCOMPARE(log.MessList.size(), size_t(1));
    }

    void bannerAlternatesUntilTheCountedMessageIsUsedUp() {
        TMessLog log;
        log.AddMess(QStringLiteral("always"), QString(), 0, 100);
        log.AddMess(QStringLiteral("fifteen"), QString(), 0, 15);
        int shownCounted = 0;
        QStringList order;
        for (int tick = 0; tick < 40; ++tick) {
            QVERIFY(log.NextShowMess());
            const QString text = log.GetMess(log.MessShowIndex)->sInfo;
            order << text;
            if (text == QLatin1String("fifteen")) ++shownCounted;
        }
        QCOMPARE(shownCounted, 15);
        QCOMPARE(log.MessList.size(), size_t(1));
        // Alternating at first: the index starts at 0, so the second message comes first.
        QCOMPARE(order.mid(0, 4), (QStringList{"fifteen", "always", "fifteen", "always"}));
    }

    void hiddenMessagesAreSkippedAndZeroCountsRemoved() {
        TMessLog log;
        QVERIFY(!log.NextShowMess());
        log.AddMess(QStringLiteral("hidden"), QString(), 0, 100);
        log.MessList[0].ISShow = false;
        QVERIFY(!log.NextShowMess());
        log.AddMess(QStringLiteral("once"), QString(), 0, 1);
        QVERIFY(log.NextShowMess());
        QCOMPARE(log.MessShowIndex, 1);
        QVERIFY(!log.NextShowMess()); // shown out: removed, only the hidden one is left
        QCOMPARE(log.MessList.size(), size_t(1));
        QCOMPARE(log.GetMess(1), nullptr);
        QVERIFY(log.ClearMess());
        QVERIFY(!log.ClearMess());
    }
};

QTEST_GUILESS_MAIN(TestMessageLog)
#include "test_message_log.moc"
