// Recording: live samples from the recorded drive's monitor data, the point limit, the
// triggered capture's status poll and block reads against the simulated drive, and what
// happens when a drive answers wrongly, not at all, or never finishes.

#include "ScopeRig.h"

#include "ModbusFrames.h"
#include "SamplePaths.h"
#include "common/DriveRegisters.h"

#include <QTest>

namespace {
using TMarks = std::array<bool, 4>;

QByteArray sampleChannels() {
    return ReadFile(SampleLst(QStringLiteral("OscillRec.dll")));
}

// A reply of the device to a read of count registers at reg, handed to the oscilloscope as
// the receive path would: the request in SendBuf, the reply in ReceBuf.
void deliver(TScopeRig& r, TDeviceClass* dev, uint16_t reg, uint16_t count,
             const QList<uint16_t>& words, uint8_t code = 2) {
    TCommLayer& c = r.Core->Comm;
    c.SendBuf = {
        dev->DevID(), 3, uint8_t(reg >> 8), uint8_t(reg), uint8_t(count >> 8), uint8_t(count), 0, 0,
        code,         8};
    const QByteArray reply = ReadReply(dev->DevID(), words);
    std::copy(reply.begin(), reply.end(), c.ReceBuf.begin());
    c.ReceBuf[ReceLenByte] = static_cast<uint8_t>(reply.size());
    r.Osc->RecPro(dev, ReplyInBuffers(c.SendBuf, c.ReceBuf));
}

QList<uint16_t> block(uint16_t first) {
    QList<uint16_t> words;
    for (int i = 0; i < 100; ++i) words << static_cast<uint16_t>(first + i);
    return words;
}

// A device whose first monitor block is 0x7000, its words as given.
TDeviceClass* monitoredDevice(TScopeRig& r, uint8_t address, const std::vector<uint16_t>& words) {
    TDeviceClass* dev =
        r.Core->DevList->AddDevice(QStringLiteral("M"), QString::asprintf("%02X00", address));
    dev->addBufIndex(0x7000, static_cast<uint8_t>(words.size()));
    std::copy(words.begin(), words.end(), dev->MonitBuf.begin());
    return dev;
}

int requestsTo(const TSilencingPort& port, uint8_t address, uint16_t reg, int from = 0) {
    int n = 0;
    for (int i = from; i < port.Requests.size(); ++i) {
        const QByteArray& f = port.Requests[i];
        n += uint8_t(f[0]) == address && (uint8_t(f[2]) << 8 | uint8_t(f[3])) == reg;
    }
    return n;
}
} // namespace

class TestOscillCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void liveRecordingFollowsTheRampingDrive() {
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = r.AddDrive(1);
        r.Run(100);
        QVERIFY(r.Port->Bus.Drive(1)->Preset(DriveReg::CommandWord, 1, nullptr)); // run
        r.Record(dev);
        r.Osc->Item_I = {4, TOscill::SkipChannel, 4, 200}; // 运行频率, skipped, again, none
        r.Osc->ButOKClick();
        QVERIFY(r.Osc->RecordWave && r.Osc->ButOKStops);
        r.Run(1500);

        const std::vector<double>& hz = r.Osc->Curves[0];
        QVERIFY2(hz.size() > 50, qPrintable(QString::number(hz.size())));
        QCOMPARE(int(hz.size()), r.Osc->XIndex);
        QVERIFY(hz.front() < 1.0);
        QVERIFY(hz.back() > 9.9 && hz.back() < 10.1); // at the set 10 Hz after a second
        for (size_t i = 1; i < hz.size(); ++i) QVERIFY(hz[i] >= hz[i - 1]);
        QVERIFY(r.Osc->Curves[2] == hz);
        QVERIFY(r.Osc->Curves[1].empty() && r.Osc->Curves[3].empty());
        QCOMPARE(r.Osc->DurationMs, 1500);
        QCOMPARE(r.Osc->Lab_Y, QStringLiteral("1.5 s"));
        QCOMPARE(r.Osc->MsPerPoint, 1500.0 / hz.size());

        r.Osc->ButOKClick();
        QVERIFY(!r.Osc->RecordWave && !r.Osc->ButOKStops);
        const size_t stopped = hz.size();
        r.Run(300);
        QCOMPARE(hz.size(), stopped);
    }

    // One point per polling cycle of the recorded drive: the other drive's replies add none.
    // With the option, the other drive's cyclic reads pause while recording and resume after.
    void samplesOnlyTheRecordedDriveAndCanPollItAlone() {
        TScopeRig r(sampleChannels());
        r.AddDrive(1);
        TDeviceClass* two = r.AddDrive(2);
        r.Run(100);
        r.Record(two);
        r.Osc->Item_I = {4, 4, 4, 4};
        int from = r.Port->Requests.size();
        r.Osc->ButOKClick();
        r.Run(1000);
        const int polls = requestsTo(*r.Port, 2, 0x7000, from);
        QVERIFY(std::abs(int(r.Osc->Curves[0].size()) - polls) <= 1);
        QVERIFY(requestsTo(*r.Port, 1, 0x7000, from) > 10);
        r.Osc->ButOKClick();

        r.Osc->PollOnlyRecorded = true;
        from = r.Port->Requests.size();
        r.Osc->ButOKClick();
        r.Run(1000);
        QCOMPARE(requestsTo(*r.Port, 1, 0x7000, from), 0);
        const int alone = requestsTo(*r.Port, 2, 0x7000, from);
        QVERIFY2(alone > polls * 3 / 2, qPrintable(QStringLiteral("%1 %2").arg(alone).arg(polls)));
        r.Osc->ButOKClick();
        QCOMPARE(r.Core->DevList->PollOnly, uint8_t(0));
        from = r.Port->Requests.size();
        r.Run(300);
        QVERIFY(requestsTo(*r.Port, 1, 0x7000, from) > 2);
    }

    // Other windows asking the bus meanwhile (a parameter list reading groups, a fault read)
    // take no sample away: the curve gets a point for every monitor reply of its drive.
    void otherWindowsDoNotStarveALiveRecording() {
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = r.AddDrive(1);
        r.AddDrive(2);
        r.Run(100);
        r.Record(dev);
        r.Osc->Item_I = {4, 4, 4, 4};
        int replies = 0;
        const TSubscription count =
            r.Core->DevList->WatchReplies([&](TDeviceClass* d, const TReply& reply) {
                const uint16_t reg = reply.Register;
                if (d == dev && reg == 0x7000 && r.Core->Comm.SendBuf[SendCodeByte] >= 90)
                    ++replies;
            });
        r.Osc->ButOKClick();
        TReplyOwner other = r.Core->DevList->NewReplyOwner({});
        for (int t = 0; t < 20; ++t) {
            other.Send(1, 3, static_cast<uint16_t>(0xF000 + t), 4); // another window's reads
            other.Send(2, 3, static_cast<uint16_t>(0xF100 + t), 4);
            r.Run(50);
        }
        QVERIFY(replies > 10);
        QCOMPARE(int(r.Osc->Curves[0].size()), replies);
        QCOMPARE(r.Osc->XIndex, replies);
    }

    void fullCurveStopsTheRecording() {
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = monitoredDevice(r, 5, std::vector<uint16_t>(32, 1234));
        r.Record(dev);
        r.Osc->Item_I = {4, 5, 6, 7};
        r.Osc->ButOKClick();
        for (int i = 0; i <= TOscill::MaxPoints; ++i) deliver(r, dev, 0x7000, 32, {}, 90);
        for (const std::vector<double>& curve : r.Osc->Curves)
            QCOMPARE(int(curve.size()), TOscill::MaxPoints);
        QCOMPARE(r.Osc->XIndex, TOscill::MaxPoints);
        QVERIFY(!r.Osc->RecordWave && !r.Osc->ButOKStops);
    }

    // Live samples: a word beyond the monitor data gives no point, a scale of 0 counts as 1,
    // an analog input is taken in volts; the X window grows past 1000 passes.
    void liveSampleConversions() {
        TScopeRig r("{\"Devs\":[{\"name1\":\"far\",\"unit1\":\"\",\"dot\":0,\"Addr\":200,"
                    "\"scale\":1},{\"name1\":\"zero\",\"unit1\":\"\",\"dot\":0,\"Addr\":3,"
                    "\"scale\":0},{\"name1\":\"FIV\",\"unit1\":\"V\",\"dot\":3,\"Addr\":15,"
                    "\"scale\":7}]}");
        std::vector<uint16_t> words(32, 0);
        words[3] = 500;
        words[15] = 2790;
        TDeviceClass* dev = monitoredDevice(r, 5, words);
        r.Record(dev);
        r.Osc->Item_I = {0, 1, 2, 2};
        // What an earlier recording left.
        r.Osc->MsPerPoint = 3;
        r.Osc->DurationMs = 4500;
        r.Osc->Lab_Y = QStringLiteral("4.5 s");
        r.Osc->PGrid[2][PGridCol::Line1] = QStringLiteral("7 ");
        r.Osc->ButOKClick();
        QVERIFY(r.Osc->PGrid[2][PGridCol::Line1].isEmpty());
        for (int i = 0; i < 1001; ++i) deliver(r, dev, 0x7000, 32, {}, 90);
        QVERIFY(r.Osc->Curves[0].empty());
        QCOMPARE(r.Osc->Curves[1].back(), 500.0);
        QCOMPARE(r.Osc->Curves[2].back(), 2790.0 / r.Core->Scale.Kp - r.Core->Scale.KpOffset);
        QCOMPARE(r.Osc->Axes.ShowLen_X, 1001);
        QCOMPARE(r.Osc->Axes.Bottom, (TAxisRange{100, 1101, false}));
        // CH1 drives the time base: with it empty there is none, not the one before.
        QCOMPARE(r.Osc->MsPerPoint, 0.0);
        QCOMPARE(r.Osc->DurationMs, 0);
        QVERIFY(r.Osc->Lab_Y.isEmpty());
        // A reply of another block does not sample.
        deliver(r, dev, 0xF002, 12, {}, 0);
        QCOMPARE(int(r.Osc->Curves[1].size()), 1001);
    }

    void startWithoutADeviceRecordsNothing() {
        TScopeRig r(sampleChannels());
        r.Osc->Show();
        r.Osc->ButOKClick();
        QCOMPARE(r.Messages.size(), 1);
        QVERIFY(!r.Osc->RecordWave && !r.Osc->ButOKStops);
    }

    void triggeredCaptureReadsTheDrivesTraces() {
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = r.AddDrive(1, QStringLiteral("KM52J"));
        r.Record(dev);
        r.Osc->DurationMs = 7000; // of a live recording before
        r.Core->Comm.AddSendCmd(1, 6, DriveReg::OsciChannel, 0x1301, 2); // trigger on CH3
        r.Osc->StartTriggeredCapture();
        QVERIFY(r.Osc->Timer1Enabled && r.Osc->ButOKStops);
        QCOMPARE(r.Osc->Item_I, (std::array<uint8_t, 4>{0, 1, 2, 3}));
        QCOMPARE(r.Osc->PGrid[4][PGridCol::Name], QStringLiteral("电机转速"));
        QVERIFY(r.RunUntilStopped(5000));

        QList<uint16_t> expected;
        for (uint16_t base : {0x2010, 0x2410, 0x2810, 0x2C10})
            for (int offset = 0; offset < 1000; offset += 100) expected << base + offset;
        QCOMPARE(r.Port->BlockReads(), expected);
        QVERIFY(requestsTo(*r.Port, 1, DriveReg::OsciState) >= 2);
        const TScopeCapture& traces = r.Port->Bus.Drive(1)->Scope();
        const TValueScale& k = r.Core->Scale;
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(int(r.Osc->Curves[c].size()), 1000);
            for (int i = 0; i < 1000; ++i) {
                const double raw = *traces.Read(uint16_t(0x2010 + 0x400 * c + i));
                QCOMPARE(r.Osc->Curves[c][i], c < 3 ? raw / k.Kp - k.KpOffset : raw / 1);
            }
        }
        QVERIFY(!r.Osc->Timer1Enabled && !r.Osc->ButOKStops);
        QCOMPARE(r.Osc->MsPerPoint, 0.1);
        QCOMPARE(r.Osc->DurationMs, 100); // 1000 samples of 0.1 ms, not an earlier recording's
        QVERIFY(r.Messages.isEmpty());
    }

    void onlyMarkedCurvesAreRead_data() {
        QTest::addColumn<TMarks>("marks");
        QTest::addColumn<QList<uint16_t>>("reads");
        QList<uint16_t> ch3;
        for (int offset = 0; offset < 1000; offset += 100) ch3 << 0x2810 + offset;
        QTest::newRow("CH3") << TMarks{false, false, true, false} << ch3;
        QTest::newRow("none") << TMarks{} << QList<uint16_t>{};
    }
    void onlyMarkedCurvesAreRead() {
        QFETCH(TMarks, marks);
        QFETCH(QList<uint16_t>, reads);
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = r.AddDrive(1, QStringLiteral("KM52J"));
        r.Record(dev);
        r.Osc->Marked = marks;
        r.Core->Comm.AddSendCmd(1, 6, DriveReg::OsciChannel, 0x1101, 2);
        r.Osc->StartTriggeredCapture();
        QVERIFY(r.RunUntilStopped(5000));
        QCOMPARE(r.Port->BlockReads(), reads);
        for (int c = 0; c < 4; ++c) QCOMPARE(int(r.Osc->Curves[c].size()), marks[c] ? 1000 : 0);
    }

    void statusLowByteDecides_data() {
        QTest::addColumn<QList<uint16_t>>("words");
        QTest::addColumn<int>("state");
        QTest::newRow("0x0001") << QList<uint16_t>{0x0001} << int(TOscill::StateComplete);
        QTest::newRow("0x0101") << QList<uint16_t>{0x0101} << int(TOscill::StateComplete);
        QTest::newRow("0x0100") << QList<uint16_t>{0x0100} << int(TOscill::StateWaiting);
        QTest::newRow("two words") << QList<uint16_t>{0x0001, 0} << int(TOscill::StateWaiting);
    }
    void statusLowByteDecides() {
        QFETCH(QList<uint16_t>, words);
        QFETCH(int, state);
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = monitoredDevice(r, 1, std::vector<uint16_t>(32, 0));
        r.Record(dev);
        r.Osc->StartTriggeredCapture();
        deliver(r, dev, DriveReg::OsciState, uint16_t(words.size()), words, 0);
        QCOMPARE(int(r.Osc->OsciRecState), state);
        // Complete: the first block of CH1 is asked for at once.
        QCOMPARE(r.Core->Comm.CmdList.size(), state == TOscill::StateComplete ? 1 : 0);
    }

    // During a capture only the recorded drive's answer to a block read of the area being
    // read is block data.
    void otherRepliesAreNotDrawn() {
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = monitoredDevice(r, 1, std::vector<uint16_t>(32, 0));
        TDeviceClass* other = monitoredDevice(r, 2, std::vector<uint16_t>(32, 0));
        r.Record(dev);
        r.Osc->StartTriggeredCapture();
        deliver(r, dev, DriveReg::OsciState, 1, {1}, 0);
        deliver(r, other, 0x2010, 100, block(2000));         // another drive
        deliver(r, dev, 0x7000, 100, block(2000));           // another read of 100 registers
        deliver(r, dev, 0x2810, 100, block(2000));           // an area not being read
        deliver(r, dev, 0x2010, 50, block(2000).mid(0, 50)); // a shorter read
        QVERIFY(r.Osc->Curves[0].empty() && r.Osc->Curves[2].empty());
        deliver(r, dev, 0x2010, 100, block(2000));
        QCOMPARE(int(r.Osc->Curves[0].size()), 100);
        QCOMPARE(r.Osc->OsciRecState, uint16_t(0x2010));
        QCOMPARE(r.Osc->Curves[0][99], 2099.0 / r.Core->Scale.Kp - r.Core->Scale.KpOffset);
    }

    // The drive falls silent while the blocks are read: what arrived is kept, the user is
    // told what is missing, the time base is that of the points held, and "read again" reads
    // just the missing blocks from the drive's memory, without arming it again.
    void lostBlocksAreReadAgainWithoutRearming() {
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = r.AddDrive(1, QStringLiteral("KM52J"));
        r.Record(dev);
        r.Port->BlocksAnswered = 13; // CH1 whole, three blocks of CH2
        r.Osc->StartTriggeredCapture({{DriveReg::OsciChannel, 0x1101}});
        QVERIFY(r.RunUntilStopped(8000));
        QVERIFY(!r.Osc->Timer1Enabled && !r.Osc->ButOKStops);
        QCOMPARE(int(r.Osc->Curves[0].size()), 1000);
        QCOMPARE(int(r.Osc->Curves[1].size()), 300); // no hole: nothing after the gap
        QVERIFY(r.Osc->Curves[2].empty() && r.Osc->Curves[3].empty());
        // Each unanswered block went out as often as its request code allows; after two in
        // a row the drive counts as gone for now.
        QCOMPARE(r.Port->BlockReads().count(0x2410 + 300), 3);
        QCOMPARE(r.Port->BlockReads().count(0x2410 + 400), 3);
        QCOMPARE(r.Port->BlockReads().count(0x2410 + 500), 0);
        QCOMPARE(r.Messages,
                 QStringList{QStringLiteral(
                     "CH2：缺少采样 300..999；曲线显示 0..299。\n"
                     "CH3：缺少采样 0..999；曲线为空。\n"
                     "CH4：缺少采样 0..999；曲线为空。\n"
                     "变频器中的录波数据仍在：点“重读缺失”读取缺少的数据块，无需重新触发。")});
        // The time base of the points held: a file saved now reopens with 0.1 ms a point.
        QCOMPARE(r.Osc->DurationMs, 100);
        r.Osc->ToggleMark(1); // CH1 hidden: the file's first curve is CH2
        QCOMPARE(r.Osc->WaveToSave().IntervalMs, 30);
        r.Osc->ToggleMark(1);

        QVERIFY(r.Osc->CanReadAgain());
        r.Port->Silent = false;
        r.Port->BlocksAnswered = -1;
        const int from = r.Port->Requests.size();
        r.Osc->ReadAgain();
        QVERIFY(r.Osc->ButOKStops);
        QVERIFY(r.RunUntilStopped(8000));
        QVERIFY(!r.Osc->CanReadAgain());
        QCOMPARE(r.Messages.size(), 1);
        const TScopeCapture& traces = r.Port->Bus.Drive(1)->Scope();
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(int(r.Osc->Curves[c].size()), 1000);
            QCOMPARE(r.Osc->Curves[c][999],
                     c < 3 ? double(*traces.Read(uint16_t(0x2010 + 0x400 * c + 999))) /
                                     r.Core->Scale.Kp -
                                 r.Core->Scale.KpOffset
                           : double(*traces.Read(uint16_t(0x2C10 + 999))));
        }
        // Only the 27 missing blocks were read, and the drive was not armed again.
        int blocks = 0;
        for (int i = from; i < r.Port->Requests.size(); ++i) {
            const QByteArray& f = r.Port->Requests[i];
            QVERIFY(!(f[1] == 6 && uint8_t(f[2]) == 0x11));
            blocks += f.size() == 8 && f[1] == 3 && uint8_t(f[5]) == 100 && uint8_t(f[2]) >= 0x20;
        }
        QCOMPARE(blocks, 27);
        QCOMPARE(r.Osc->DurationMs, 100);
    }

    // The drive refuses a set-up write, or answers none: no capture starts, the user is told
    // which write failed, and the capture shown stays. The drive's memory still holds the
    // earlier capture and reads "complete": nothing of it is taken as a new one.
    void failedArmingStartsNoCapture_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused")
            << false
            << "触发设置未生效：写入 0x1101 被变频器拒绝（异常码 4 从站设备故障），未开始录波。";
        QTest::newRow("silent") << true << "触发设置未生效：写入 0x1102 无应答，未开始录波。";
    }
    void failedArmingStartsNoCapture() {
        QFETCH(bool, silent);
        QFETCH(QString, message);
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = r.AddDrive(1, QStringLiteral("KM52J"));
        r.Record(dev);
        const std::vector<TArmWrite> arming{{DriveReg::OsciLevel, 2790},
                                            {DriveReg::OsciChannel, 0x1101}};
        r.Osc->StartTriggeredCapture(arming);
        QVERIFY(r.RunUntilStopped(8000));
        QVERIFY(r.Messages.isEmpty());
        const auto before = r.Osc->Curves;
        const qsizetype reads = r.Port->BlockReads().size();
        if (silent)
            r.Port->Silent = true;
        else
            r.Port->Bus.Drive(1)->RefuseWrites(DriveReg::OsciChannel, 4);
        r.Osc->StartTriggeredCapture(arming);
        QVERIFY(r.Osc->Arming());
        QVERIFY(r.RunUntilStopped(8000));
        QCOMPARE(r.Messages, QStringList{message});
        QCOMPARE(r.Port->BlockReads().size(), reads);
        QVERIFY(r.Osc->Curves == before);
        QVERIFY(!r.Osc->Timer1Enabled && !r.Osc->ButOKStops && !r.Osc->CanReadAgain());
    }

    void stopEndsTheWaitForADriveThatNeverCompletes() {
        TScopeRig r(sampleChannels());
        TDeviceClass* dev = r.AddDrive(1, QStringLiteral("KM52J"));
        r.Record(dev);
        r.Osc->StartTriggeredCapture(); // the drive was never armed
        r.Run(1000);
        QVERIFY(requestsTo(*r.Port, 1, DriveReg::OsciState) >= 8);
        QVERIFY(r.Osc->RecordWave);
        r.Osc->ButOKClick();
        QVERIFY(!r.Osc->RecordWave && !r.Osc->Timer1Enabled);
        const int from = r.Port->Requests.size();
        r.Run(500);
        // At most the poll that was queued already goes out.
        QVERIFY(requestsTo(*r.Port, 1, DriveReg::OsciState, from) <= 1);
    }

    // The recorded drive is deleted, live (polled alone) and during a capture: recording
    // ends, polling of the rest resumes, the curves stay, and nothing asks the deleted drive.
    void deletingTheRecordedDriveEndsTheRecording() {
        TScopeRig r(sampleChannels());
        r.AddDrive(1);
        TDeviceClass* two = r.AddDrive(2, QStringLiteral("KM52J"));
        r.Run(100);
        r.Record(two);
        r.Osc->Item_I = {4, 4, 4, 4};
        r.Osc->PollOnlyRecorded = true;
        r.Osc->ButOKClick();
        r.Run(500);
        const size_t taken = r.Osc->Curves[0].size();
        QVERIFY(taken > 0);
        QVERIFY(r.Core->DevList->DeleDeviceInd(2));
        QVERIFY(!r.Osc->RecordWave);
        QCOMPARE(r.Osc->D2, nullptr);
        QCOMPARE(r.Core->DevList->PollOnly, uint8_t(0));
        QCOMPARE(r.Osc->Curves[0].size(), taken);
        int from = r.Port->Requests.size();
        r.Run(300);
        QVERIFY(requestsTo(*r.Port, 1, 0x7000, from) > 2);
        QCOMPARE(requestsTo(*r.Port, 2, 0x7000, from), 0);

        TDeviceClass* three = r.AddDrive(3, QStringLiteral("KM52J"));
        r.Record(three);
        r.Osc->StartTriggeredCapture();
        r.Run(300);
        QVERIFY(r.Core->DevList->DeleDeviceInd(3));
        QVERIFY(!r.Osc->RecordWave && !r.Osc->Timer1Enabled);
        from = r.Port->Requests.size();
        r.Run(500);
        QCOMPARE(requestsTo(*r.Port, 3, DriveReg::OsciState, from), 0);
        r.Osc->ButOKClick();
        QVERIFY(!r.Osc->RecordWave);
        QCOMPARE(r.Messages.last(), QStringLiteral("请先在设备列表中选择要录波的变频器！"));
    }
};

QTEST_GUILESS_MAIN(TestOscillCapture)
#include "test_oscill_capture.moc"
