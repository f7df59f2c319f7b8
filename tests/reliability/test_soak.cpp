// The link for minutes against a faulty bus, in simulated time: drives of both families behind
// drivesim's slave core, the line dropping, corrupting and splitting replies, or answering
// later than the timeout. Whatever the line does, the counters add up, every enabled drive is
// asked in turn all along, no reply is taken for another request, nothing piles up, and once
// the line is clean again each drive's monitor values are the simulator's. bench/soak_bench
// runs the same against the drivesim program for minutes of real time.

#include "BatchTally.h"
#include "BusCore.h"
#include "BusInstallation.h"
#include "LinkAudit.h"
#include "RecordingPrompt.h"
#include "SimulatedBusPort.h"
#include "TestFiles.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "paramtools/batchwrite/BatchWrite.h"

#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <map>

namespace {
constexpr int Drives = 6; // addresses 1..6, hex and decimal taking turns
constexpr int DisabledAddress = 7;

struct TSoak : TBusCore {
    std::unique_ptr<TLinkAudit> Audit;
    // The replies each request got from the drives, intact as they left them (the last few).
    std::map<QByteArray, std::deque<QByteArray>> Intact;
    // The same, only of the requests the drives took once Clean is set.
    std::map<QByteArray, std::deque<QByteArray>> Fresh;
    bool Clean = false;
    long SimRequests = 0;
    QStringList Faults;

    explicit TSoak(const TBusOptions& options, int timeMs) {
        std::vector<TBusDrive> drives = AlternatingDrives(Drives);
        drives.push_back({DisabledAddress, false, false});
        // Each drive holds the parameters of its series, so that a batch write has registers
        // to write.
        if (!MakeBus(drives, options, timeMs)) return;
        // Two drives run, so their values move; the others stand.
        Port->Bus.Drive(1)->Preset(0x2000, 1, nullptr);
        Port->Bus.Drive(2)->Preset(0x2000, 10, nullptr);
        Port->Bus.OnRequest = [this](const QByteArray&) { ++SimRequests; };
        Port->Bus.OnAnswer = [this](const QByteArray& request, const QByteArray& reply,
                                    TSlaveBus::TFate fate) {
            if (fate != TSlaveBus::TFate::Sent) return;
            std::deque<QByteArray>& replies = Intact[request.left(6)];
            replies.push_back(reply);
            if (replies.size() > 8) replies.pop_front();
            if (Clean) Fresh[request.left(6)].push_back(reply);
        };
        StartCore();
        Audit = std::make_unique<TLinkAudit>(*Core->DevList, [this] { return Now; });
        Core->DevList->OnReceiveMainEvent = [this](TDeviceClass* dev, const TReply& reply) {
            const uint16_t reg = reply.Register;
            checkReply(dev, reg);
        };
    }

    // A reply the link took must be one the drive gave to the request in flight, and what the
    // device stored of it must be its registers.
    void checkReply(TDeviceClass* dev, uint16_t reg) {
        const TCommLayer& c = Core->Comm;
        const QByteArray frame(reinterpret_cast<const char*>(c.ReceBuf.data()), c.ReceLength());
        const QByteArray request(reinterpret_cast<const char*>(c.SendBuf.data()), 6);
        const auto& given = Intact[request];
        if (std::find(given.begin(), given.end(), frame) == given.end())
            Faults << QStringLiteral("%1 taken for %2").arg(frame.toHex(' '), request.toHex(' '));
        if (c.SendBuf[SendCodeByte] < MonitorCodeFirst || frame[1] != 3) return;
        for (const TMonitSlice& s : dev->cmdLst) {
            if (s.Register != reg) continue;
            for (int k = 0; k < s.Length; ++k)
                if (dev->MonitBuf.at(s.Start + k) !=
                    (uint8_t(frame[3 + 2 * k]) << 8 | uint8_t(frame[4 + 2 * k])))
                    Faults << QStringLiteral("drive %1 block %2 word %3 not stored")
                                  .arg(dev->DevID())
                                  .arg(reg)
                                  .arg(k);
        }
    }

    // Simulated time in milliseconds, whole ticks of the scheduler.
    void run(int64_t ms) { Run((ms + TDevList::TickMs - 1) / TDevList::TickMs * TDevList::TickMs); }

    // What could grow: more than the two polled blocks of a drive (32 registers and one or
    // two) would be slices made for replies to other requests.
    QString grown() const {
        QStringList s;
        for (const auto& dev : Core->DevList->FDeviceDatas)
            if (dev->cmdLst.size() > 2 || dev->MonitBuf.size() > 34)
                s << QStringLiteral("drive %1: %2 words in %3 blocks")
                         .arg(dev->DevID())
                         .arg(dev->MonitBuf.size())
                         .arg(dev->cmdLst.size());
        return s.join(QLatin1Char('\n'));
    }
};
} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faultyBusForMinutes_data() {
        QTest::addColumn<double>("drop");
        QTest::addColumn<double>("badCrc");
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("timeMs");
        QTest::addColumn<double>("rightFrom"); // share of the requests answered right
        QTest::addColumn<double>("rightTo");
        QTest::newRow("dropped, corrupted, split") << 0.1 << 0.1 << true << 0 << 80 << 0.6 << 0.9;
        // The link waits SendMs (80) or, when longer, the reply's own time on the wire: about
        // 100 ms for the 32 monitor words at 9600 baud, so 250 ms is late for every request
        // and 90 ms late for the short ones only.
        QTest::newRow("replies after the timeout")
            << 0.0 << 0.0 << false << 250 << 80 << 0.0 << 0.05;
        QTest::newRow("replies around the timeout")
            << 0.05 << 0.05 << true << 90 << 80 << 0.1 << 0.9;
    }
    void faultyBusForMinutes() {
        QFETCH(double, drop);
        QFETCH(double, badCrc);
        QFETCH(bool, split);
        QFETCH(int, delayMs);
        QFETCH(int, timeMs);
        QFETCH(double, rightFrom);
        QFETCH(double, rightTo);
        TBusOptions faulty;
        faulty.DropShare = drop;
        faulty.BadCrcShare = badCrc;
        faulty.SplitReplies = split;
        faulty.ReplyDelayMs = delayMs;
        faulty.Seed = 19;
        TSoak soak(faulty, timeMs);
        QVERIFY(soak.Core && soak.Core->Port->IsOpen());
        TCommLayer& comm = soak.Core->Comm;

        const size_t cyclic = comm.IdleCmdList.size();
        for (int minute = 0; minute < 3; ++minute) {
            soak.run(60'000);
            QVERIFY2(soak.Faults.isEmpty(), qPrintable(soak.Faults.mid(0, 5).join('\n')));
            QVERIFY2(TLinkAudit::CountersAddUp(comm, soak.Core->DevList->b_SerialBusy).isEmpty(),
                     qPrintable(TLinkAudit::Counters(comm)));
            // Nothing piles up: the same cyclic requests and monitor blocks, a short
            // one-shot list, a bounded event log.
            QVERIFY2(soak.grown().isEmpty(), qPrintable(soak.grown()));
            QCOMPARE(comm.IdleCmdList.size(), cyclic);
            QVERIFY(comm.CmdList.size() < TCmdList::Capacity);
            QVERIFY(comm.MessList.size() <= size_t(TMessLog::MaxMess));
        }
        qInfo().noquote() << TLinkAudit::Counters(comm);
        // Every request reached the bus whole, and each enabled drive was asked in turn.
        QCOMPARE(long(comm.SendCount), soak.SimRequests % 65536);
        for (int a = 1; a <= Drives; ++a)
            QVERIFY2(
                soak.Audit->MaxGapMs(a) < 2000,
                qPrintable(
                    QStringLiteral("drive %1 silent %2 ms").arg(a).arg(soak.Audit->MaxGapMs(a))));
        QVERIFY(!soak.Audit->Sends.count(DisabledAddress));
        const double right = double(comm.RightCount) / comm.SendCount;
        QVERIFY2(right >= rightFrom && right <= rightTo, qPrintable(TLinkAudit::Counters(comm)));
        QVERIFY(comm.OutTimeCount > 0);
        if (badCrc > 0) QVERIFY(comm.CrcErrCount > 0);
        if (delayMs > 0) QVERIFY(comm.DropCount > 0);

        // The line is clean again: within two seconds each drive shows what it last sent for
        // each block polled meanwhile (a block polled every tenth cycle may not come round).
        soak.Port->Bus.SetOptions({});
        soak.Clean = true;
        soak.run(2000);
        for (int i = 0; i < 10 && soak.Core->DevList->b_SerialBusy; ++i) soak.run(10);
        QVERIFY2(soak.Faults.isEmpty(), qPrintable(soak.Faults.mid(0, 5).join('\n')));
        for (const auto& dev : soak.Core->DevList->FDeviceDatas) {
            if (!dev->IsEnabled()) continue;
            const TSimDrive* sim = soak.Port->Bus.Drive(dev->DevID());
            QCOMPARE(uint16_t(dev->State), sim->StateCode());
            QCOMPARE(dev->Fault, sim->FaultCode());
            QVERIFY(!dev->cmdLst.empty());
            int checked = 0;
            for (const TMonitSlice& s : dev->cmdLst) {
                const uint8_t request[6] = {dev->DevID(),        3, uint8_t(s.Register >> 8),
                                            uint8_t(s.Register), 0, s.Length};
                const auto& given =
                    soak.Fresh[QByteArray(reinterpret_cast<const char*>(request), 6)];
                if (given.empty()) continue;
                ++checked;
                const QByteArray& last = given.back();
                for (int k = 0; k < s.Length; ++k)
                    QVERIFY2(dev->MonitBuf.at(s.Start + k) ==
                                 uint16_t(uint8_t(last[3 + 2 * k]) << 8 | uint8_t(last[4 + 2 * k])),
                             qPrintable(QStringLiteral("drive %1 block %2 word %3: %4, sent %5")
                                            .arg(dev->DevID())
                                            .arg(s.Register)
                                            .arg(k)
                                            .arg(dev->MonitBuf.at(s.Start + k))
                                            .arg(last.toHex(' '))));
            }
            QVERIFY(checked > 0); // the monitor block comes round every cycle
        }
        QVERIFY(TLinkAudit::CountersAddUp(comm, soak.Core->DevList->b_SerialBusy).isEmpty());
    }

    // A batch write under the same faults, to a running drive of each family: every row is
    // either "OK" with the drive's register holding its value, or not "OK" (a lost request, a
    // lost or spoilt echo, a parameter the drive refuses while it runs). The run ends by
    // itself, and polling goes on beside it.
    void batchWriteOnAFaultyBus() {
        TBusOptions faulty;
        faulty.DropShare = 0.1;
        faulty.BadCrcShare = 0.1;
        faulty.SplitReplies = true;
        faulty.Seed = 1919;
        TSoak soak(faulty, 80);
        QVERIFY(soak.Core && soak.Core->Port->IsOpen());
        TRecordingPrompt prompt;
        int ok = 0, notOk = 0;
        for (int address : {1, 2}) {
            TSimDrive* drive = soak.Port->Bus.Drive(uint8_t(address));
            // Up to 60 parameters the drive lets a user change, each to a value it does not
            // hold yet.
            std::map<uint16_t, uint16_t> written;
            const QByteArray text = ChangedParamSet(*drive, 60, written);
            QVERIFY(written.size() >= 20);
            const QString file = soak.Dir.filePath(QStringLiteral("set%1.txt").arg(address));
            WriteFile(file, text);

            soak.Core->CurDevice = soak.Core->DevList->GetDeviceInd(address);
            TBatchWrite bw(*soak.Core, prompt, false);
            bw.FormShow();
            bw.LoadFile(file);
            QCOMPARE(bw.Rows.size(), written.size() + 1);
            // The window's own step interval, which leaves the polling its turns.
            QCOMPARE(bw.IntervalText, QStringLiteral("400"));
            bool ended = false;
            bw.OnRunEnd = [&ended] { ended = true; };
            bw.Execute();
            QVERIFY(bw.Running());
            for (int ms = 0; !ended && ms < 120'000; ms += bw.IntervalMs) {
                soak.run(bw.IntervalMs);
                if (bw.TimerActive()) bw.Timer1Timer();
            }
            QVERIFY(ended);
            QVERIFY(!bw.Running());
            const TBatchTally tally = TallyBatchRows(
                bw.Rows, written, [drive](uint16_t reg) { return drive->ParamValue(reg); });
            QVERIFY2(tally.Mismatches.isEmpty(),
                     qPrintable(QStringLiteral("drive %1: ").arg(address) +
                                tally.Mismatches.join(u'\n')));
            ok += tally.Ok;
            notOk += tally.NotOk;
            QVERIFY2(soak.Faults.isEmpty(), qPrintable(soak.Faults.mid(0, 5).join('\n')));
            QVERIFY(TLinkAudit::CountersAddUp(soak.Core->Comm, soak.Core->DevList->b_SerialBusy)
                        .isEmpty());
        }
        qInfo().noquote() << QStringLiteral("batch rows: %1 OK, %2 not OK").arg(ok).arg(notOk);
        // The faults hit some rows, most went through.
        QVERIFY(notOk > 0);
        QVERIFY(ok > notOk);
        // Polling went on beside the writes.
        for (int a = 1; a <= Drives; ++a)
            QVERIFY2(
                soak.Audit->MaxGapMs(a) < 3000,
                qPrintable(
                    QStringLiteral("drive %1 silent %2 ms").arg(a).arg(soak.Audit->MaxGapMs(a))));
        QVERIFY(prompt.Messages.isEmpty());
    }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
