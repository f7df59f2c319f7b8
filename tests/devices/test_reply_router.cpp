// The router on its own: who hears of a reply, in which order, and nobody else.

#include "devices/DeviceClass.h"
#include "devices/ReplyRouter.h"
#include "link/CommLayer.h"

#include "ModbusFrames.h"

#include <QTest>

namespace {
// The reply of drive 1 to a read of count registers at reg, asked by the owner with the token.
TReply readReply(uint16_t reg, const QList<uint16_t>& words, int owner, uint32_t id,
                 uint16_t count = 0) {
    const QByteArray asked =
        Request(1, 3, reg, count ? count : static_cast<uint16_t>(words.size()));
    TSendBuf request{};
    std::copy(asked.begin(), asked.end(), request.begin());
    const QByteArray frame = ReadReply(1, words);
    TReply r = TReply::FromFrames(request, reinterpret_cast<const uint8_t*>(frame.constData()),
                                  static_cast<int>(frame.size()));
    r.Owner = owner;
    r.Id = id;
    return r;
}
} // namespace

class TestReplyRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachReplyReachesItsOwnerAfterTheDriveAndTheListeners() {
        TCommLayer comm;
        TReplyRouter router(comm);
        TDeviceClass dev(comm, QStringLiteral("D"), QStringLiteral("01"));
        QStringList heard;
        const auto owner = [&](const QString& name) {
            TReplyEvents e;
            e.OnReply = [&heard, name, &dev](TDeviceClass*, const TReply& r) {
                heard << QStringLiteral("%1 %2 state %3").arg(name).arg(r.Id).arg(dev.State);
            };
            return router.NewOwner(std::move(e));
        };
        const TReplyOwner list = owner(QStringLiteral("list"));
        TReplyOwner editor = owner(QStringLiteral("editor"));
        const TSubscription watch = router.Watch([&heard](TDeviceClass*, const TReply& r) {
            heard << QStringLiteral("watch %1").arg(r.Id);
        });
        const TReplyRouter::TReceiveEvent main = [&heard, &dev](TDeviceClass*, const TReply&) {
            heard << QStringLiteral("main state %1").arg(dev.State);
        };

        // Queued through the router, a request carries its owner's token.
        const uint32_t id = editor.Send(1, 3, 0x3000, 1);
        QVERIFY(id != 0);
        QCOMPARE(comm.CmdList.TagAt(0).Owner, editor.Token());

        router.Route(&dev, readReply(0x3000, {3}, editor.Token(), id), main);
        // The drive took its state first; then the main window, the listener, the one owner.
        QCOMPARE(heard,
                 (QStringList{QStringLiteral("main state 3"), QStringLiteral("watch %1").arg(id),
                              QStringLiteral("editor %1 state 3").arg(id)}));

        // An owner gone hears nothing more; nobody else hears in its place.
        heard.clear();
        const int token = editor.Token();
        editor.Reset();
        router.Route(&dev, readReply(0x3000, {1}, token, 7), main);
        QCOMPARE(heard, (QStringList{QStringLiteral("main state 1"), QStringLiteral("watch 7")}));
        QVERIFY(!router.Owner(token));

        // A reply of no known drive reaches only the owner that asked.
        heard.clear();
        router.Route(nullptr, readReply(0x3000, {8}, list.Token(), 9), main);
        QCOMPARE(heard, QStringList{QStringLiteral("list 9 state 1")});
    }

    // A block read (the oscilloscope's capture memory) is no drive's state or monitor data,
    // whatever register it starts at; its listeners still get it.
    void blockReadsReachOnlyTheListeners() {
        TCommLayer comm;
        TReplyRouter router(comm);
        TDeviceClass dev(comm, QStringLiteral("D"), QStringLiteral("01"));
        int watched = 0;
        const TSubscription watch =
            router.Watch([&watched](TDeviceClass*, const TReply&) { ++watched; });
        router.Route(&dev, readReply(0x3000, QList<uint16_t>(BlockReadRegisters, 3), 0, 0), {});
        QCOMPARE(watched, 1);
        QCOMPARE(dev.State, StateNotRead);
        router.Route(&dev, readReply(0x3000, {3}, 0, 0), {});
        QCOMPARE(dev.State, 3);
    }
};

QTEST_APPLESS_MAIN(TestReplyRouter)
#include "test_reply_router.moc"
