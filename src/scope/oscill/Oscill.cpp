/*
 * Records one drive's channels as curves, live or from a triggered capture, and measures, scales,
 * saves and reopens them. Live, a watch on the drive's replies feeds RecPro, which adds a sample
 * per refreshed monitor block. A triggered capture sends its set-up writes one by one, polls a
 * status register on the timer, then reads sample blocks in a chain where each answer leads to the
 * next request. RecordWave tells whether either is running and startTime, set only for live, tells
 * which. stopRecording ends both but keeps the curves and FBlocks, so that blocks lost on the way
 * can be read again.
 */
#include "Oscill.h"

#include "CurvesCsv.h"

#include "app/MainCore.h"
#include "common/DriveRegisters.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/BusMonitor.h"

#include "link/ModbusException.h"

#include <QTime>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// The order must follow the PGridCol column numbers, because the constructor copies these texts by
// index into row 0 of the table. Curve c has its cells in row c + 1.
const char* const Headers[PGridCol::Count] = {
    "CH▼", "Select channel▼", "Line1", "Line2", "L1-L2", "Unit", "RMS", "Max", "Min"};

uint16_t areaBase(int channel) {
    return static_cast<uint16_t>(DriveReg::OsciRecordArea + channel * DriveReg::OsciAreaStride);
}

// Horizontal measurement prints at most four decimals.
constexpr int FourDecimals = 4;

// A steady clock does not jump when the system time is set, so the difference of two readings is a
// true duration. A single reading means nothing by itself.
int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Sets up the table and the callbacks. Requests sent through FOwner report back to ownReply or
// ownFailure, while the removal and change watches guard D2, which is a plain pointer to a drive
// owned elsewhere.
TOscill::TOscill(TMainCore& core)
    : Core(core)
    , NowMs(&steadyMs) {
    for (int col = 0; col < PGridCol::Count; ++col) PGrid[0][col] = QString::fromUtf8(Headers[col]);
    for (int c = 0; c < Channels; ++c) {
        PGrid[c + 1][PGridCol::Mark] = OsciMarkText(c + 1, true);
        // AppendPoint and liveSample both stop at MaxPoints, so a curve never outgrows this
        // reservation and recording does not reallocate.
        Curves[c].reserve(MaxPoints);
    }
    // A deleted drive ends its recording; the curves already taken stay to be measured and
    // saved.
    if (Core.DevList) {
        TReplyEvents events;
        events.OnReply = [this](TDeviceClass* dev, const TReply& reply) { ownReply(dev, reply); };
        events.OnException = [this](uint32_t id, uint8_t code) { ownFailure(id, code); };
        events.OnTimeout = [this](uint32_t id, const TCmdEntry&) { ownFailure(id, {}); };
        events.Source = LangText(Core.English, "示波器触发设置", "oscilloscope trigger");
        FOwner = Core.DevList->NewReplyOwner(std::move(events));
        FRemovalWatch = Core.DevList->WatchRemoval([this](TDeviceClass* dev) {
            if (dev != D2) return;
            stopRecording();
            // From here on the pointer would refer to a deleted drive. With null, RecPro,
            // Timer1Tick and requestBlock return at once and CanReadAgain is false.
            D2 = nullptr;
            FBlocks.Clear();
            touch();
            if (OnDeviceChanged) OnDeviceChanged();
        });
        // Another address or series is another drive: what records stops (the capture's
        // reads were dropped with the drive's requests).
        FChangeWatch =
            Core.DevList->WatchChanges([this](TDeviceClass* dev, const TDevChangeInfo& c) {
                if (dev != D2) return;
                if (c.What & (DevChange::Address | DevChange::Series)) {
                    stopRecording();
                    // Without this, ReadAgain would ask the drive now behind D2 for the missing
                    // blocks of another drive's capture and join them to the same curves.
                    FBlocks.Clear();
                }
                touch();
                if (OnDeviceChanged) OnDeviceChanged();
            });
    }
}

// PollOnly belongs to the device list, so a value set by a running recording would remain there
// after this object is gone.
TOscill::~TOscill() {
    if (Core.DevList && Core.DevList->PollOnly && RecordWave) Core.DevList->PollOnly = 0;
}

// Restores the stored channels and marks; a setting that is absent leaves the present value. The
// channel definitions must be loaded before showNames, which looks the names up in them.
void TOscill::FirstShow(const TWindowLayout& layout, int chartWidth, int chartHeight) {
    OsciChannels.Load(TOsciChannels::FileName(Core.AppDir), Core.Comm);
    if (layout.ChannelIndexes) Item_I = *layout.ChannelIndexes;
    if (layout.ChannelMarks)
        for (int c = 0; c < Channels; ++c) {
            Marked[c] = OsciMarkShown((*layout.ChannelMarks)[c]);
            PGrid[c + 1][PGridCol::Mark] = OsciMarkText(c + 1, Marked[c]);
        }
    showNames();
    XIndex = 0;
    Axes.ResetLeft();
    Cursors.PlaceLines(chartWidth, chartHeight);
    Lab_X.clear();
    Lab_Y.clear();
    flashBottomAxis(1000, 0);
}

// Tells beforehand whether Show would discard points. It tests the same condition as Show, a
// current device other than D2, so the two must be changed together.
bool TOscill::ShowWouldClear() const {
    if (!Core.CurDevice || Core.CurDevice == D2) return false;
    for (const auto& curve : Curves)
        if (!curve.empty()) return true;
    return false;
}

void TOscill::Show() {
    // With no current device, or the same one as before, the curves and measured values stay. A
    // switch stops the old recording first, since stopping measures the curves and would otherwise
    // write values after the table was emptied.
    if (Core.CurDevice && Core.CurDevice != D2) {
        stopRecording();
        D2 = Core.CurDevice;
        FBlocks.Clear();
        for (int c = 0; c < Channels; ++c) ClearCurve(c);
        clearValues();
        if (OnDeviceChanged) OnDeviceChanged();
    }
    setButOK(false);
    RecordWave = false;
    Cursors.b_cursor = TScopeCursors::Vertical;
    VerticalSelected = true;
    Cursors.SelFlag = 0;
    touch();
}

void TOscill::Close() {
    stopRecording();
    Core.DevList->SetTimeEnable(true);
}

void TOscill::StoreSettings(TSettings& s) const {
    s.OsciCB_CH = Marked;
    s.Osci_Val = Item_I;
}

// The flag decides what the next ButOKClick does: true makes it stop the recording, false makes it
// start a live one.
void TOscill::setButOK(bool stops) {
    ButOKStops = stops;
    touch();
}

// The timer itself is run by whoever set OnTimer1. Timer1Tick tests Timer1Enabled as well, so a
// tick that still arrives after switching off does nothing.
void TOscill::setTimer1(bool on) {
    Timer1Enabled = on;
    if (OnTimer1) OnTimer1(on);
}

void TOscill::listenLive(bool on) {
    if (!on) {
        // This can run inside the watch's own callback: liveSample calls stopRecording when a
        // curve is full, and that leads here.
        FLiveWatch.Reset();
        return;
    }
    // Every reply of the drive reaches the recording, whichever window asks the bus for
    // what meanwhile: no other window can starve it.
    if (!FLiveWatch.Active())
        FLiveWatch = Core.DevList->WatchReplies(
            [this](TDeviceClass* sender, const TReply& reply) { RecPro(sender, reply); });
}

// Stops a recording of either kind, but starts only a live one; a triggered capture begins in
// StartTriggeredCapture.
void TOscill::ButOKClick() {
    if (ButOKStops) {
        stopRecording();
        return;
    }
    if (!D2) {
        if (OnMessage)
            OnMessage(LangText(Core.English, "请先在设备列表中选择要录波的变频器！",
                               "Select the drive to record in the device list first!"));
        return;
    }
    startLive();
}

void TOscill::clearValues() {
    // Nothing of an earlier recording stays: its time base and its measured values.
    d_RMS = {};
    MsPerPoint = 0;
    DurationMs = 0;
    Lab_X.clear();
    Lab_Y.clear();
    // The loop starts at Line1, so marks and names stay. The unit stays too, as it comes from the
    // channel definition and not from the samples.
    for (int c = 1; c <= Channels; ++c)
        for (int col = PGridCol::Line1; col < PGridCol::Count; ++col)
            if (col != PGridCol::Unit) PGrid[c][col].clear();
    touch();
}

// Starts from empty curves and an axis of ShowLen_X points. D2 must be set, which ButOKClick
// checks before the call.
void TOscill::startLive() {
    setButOK(true);
    RecordWave = true;
    // A value here is what makes the recording a live one: ownReply, RecPro and refreshTimeBase
    // test it. Triggered reading resets it.
    startTime = NowMs();
    XIndex = 0;
    TrigLevelRaw = 0;
    wStatr = 0;
    // The curves about to be filled no longer belong to a capture in the drive, so ReadAgain must
    // not find blocks to continue with.
    FBlocks.Clear();
    for (int c = 0; c < Channels; ++c) ClearCurve(c);
    clearValues();
    Axes.Bottom = {0, double(Axes.ShowLen_X), false};
    Axes.RebuildLabels();
    if (PollOnlyRecorded) Core.DevList->PollOnly = D2->DevID();
    listenLive(true);
    touch();
}

// Can be called when nothing records; PollOnly is then left alone and no measuring takes place.
// The curves, FBlocks and FAppended are kept, because endReading reports from them afterwards and
// ReadAgain continues from them.
void TOscill::stopRecording() {
    const bool was = RecordWave;
    setButOK(false);
    RecordWave = false;
    setTimer1(false);
    wStatr = 0;
    // With the queue empty, the ids 0 and the block position -1, a late answer or failure matches
    // no request of the ended recording.
    FArming.clear();
    FStatusId = 0;
    FBlockId = 0;
    FBlockArea = FBlockIndex = -1;
    if (was && Core.DevList->PollOnly) Core.DevList->PollOnly = 0;
    listenLive(false);
    // Measured last, when the curves no longer grow, so that the table describes the whole
    // recording.
    if (was) Measure();
}

// Takes the set-up writes in the order they must reach the drive. An empty list skips straight to
// beginCapture and waits for the drive's status without setting anything.
void TOscill::StartTriggeredCapture(const std::vector<TArmWrite>& arming) {
    if (RecordWave) stopRecording(); // a live recording ends first
    setButOK(true);
    RecordWave = true;
    startTime.reset();
    XIndex = 0;
    OsciRecState = 0;
    wStatr = 0;
    wOffset = 0;
    listenLive(false);
    // The ticks may start now although the writes are still under way, since Timer1Tick returns
    // while FArming holds an entry.
    setTimer1(true);
    // The drive's status means this capture only once it took every set-up write: before,
    // it still reports the capture it finished earlier. One write at a time, so that after
    // a refusal none of the rest (the channel, which arms) goes out.
    if (!arming.empty()) FBlocks.Clear();
    for (const TArmWrite& w : arming) FArming.push_back({w, 0});
    sendArming();
    touch();
}

// Sends the write at the front of the queue, or begins the capture when none is left. It is called
// once at the start and again by ownReply after each accepted write.
void TOscill::sendArming() {
    if (FArming.empty()) {
        beginCapture();
        return;
    }
    // A copy, because armingFailed clears FArming through stopRecording and then still needs the
    // register for its message.
    const TArmWrite write = FArming.front().Write;
    // Function 6 writes a single Modbus register. A missing drive gives id 0 just as a refusing
    // queue does, so both end in armingFailed.
    FArming.front().Id = D2 ? FOwner.Send(D2->DevID(), 6, write.Reg, write.Value, 2) : 0;
    if (!FArming.front().Id)
        armingFailed(write, LangText(Core.English, "未能发出（发送队列已满）",
                                     "could not be queued (the send queue is full)"));
}

// Gives up the whole capture: stopRecording empties FArming, so the writes after the failed one
// are not sent.
void TOscill::armingFailed(const TArmWrite& write, const QString& why) {
    stopRecording();
    OsciRecState = 0;
    if (OnMessage)
        OnMessage((Core.English ? QStringLiteral("The trigger was not set: the write of %1 %2. "
                                                 "No capture started.")
                                : QStringLiteral("触发设置未生效：写入 %1 %2，未开始录波。"))
                      .arg(QStringLiteral("0x") + QString::number(write.Reg, 16).toUpper())
                      .arg(why));
}

// Prepares the display for the samples to come. Reached only after the last set-up write was
// accepted, so a refused trigger leaves the earlier curves on the screen.
void TOscill::beginCapture() {
    FBlocks.Clear();
    // The recorded signals are fixed, so the user's channel choice is replaced by the first four
    // definitions, which also give appendArea's speed its divisor.
    Item_I = {0, 1, 2, 3};
    showNames();
    for (int c = 0; c < Channels; ++c) ClearCurve(c);
    clearValues();
    if (Axes.ShowLen_X != DriveReg::OsciAreaLength) flashBottomAxis(DriveReg::OsciAreaLength, 0);
    // Must follow clearValues, which sets the time base to zero. TrigInterval counts microseconds:
    // 500 gives 0.5 ms per point, and an area of 2000 samples would then last 1000 ms, shown as
    // 1.0 s.
    MsPerPoint = TrigInterval / 1000.0;
    // The capture's own duration, so that a waveform file saved from it keeps its time base
    // rather than that of an earlier live recording.
    DurationMs = static_cast<int>(std::lround(MsPerPoint * DriveReg::OsciAreaLength));
    Lab_Y = QString::asprintf("%.1f s", DurationMs / 1000.0);
    Core.ShowInfoLine(QStringLiteral("sampling ") + QString::number(TrigLevelRaw));
    touch();
}

void TOscill::ownReply(TDeviceClass* dev, const TReply& reply) {
    // The id ties the answer to the one write under way. Removing it before sendArming moves the
    // next write to the front.
    if (!FArming.empty() && FArming.front().Id == reply.Id) {
        FArming.erase(FArming.begin());
        sendArming();
        return;
    }
    // A live recording already gets the drive's replies through its watch; passing them on here
    // too could take the same refresh as two samples.
    if (!startTime) RecPro(dev, reply);
}

// Handles refusals, which carry an exception code, and timeouts, which carry none. A failed status
// read needs no action here, since Timer1Tick asks again once that request is no longer waiting.
void TOscill::ownFailure(uint32_t id, std::optional<uint8_t> exception) {
    if (!FArming.empty() && FArming.front().Id == id) {
        const TArmWrite write = FArming.front().Write;
        armingFailed(write, exception ? (Core.English ? QStringLiteral("was refused by the drive "
                                                                       "(exception %1)")
                                                      : QStringLiteral("被变频器拒绝（异常码 %1）"))
                                            .arg(ModbusExceptionText(*exception, Core.English))
                                      : LangText(Core.English, "无应答", "was not answered"));
        return;
    }
    // FBlockId is 0 while no block read is under way, so id 0 must not count as a match.
    if (id == 0 || id != FBlockId) return;
    // The drive keeps the block; the reading goes on with the next, and the block can be
    // read again later. Two reads in a row unanswered: the drive is gone for now.
    FBlocks.Lose(FBlockArea, FBlockIndex);
    FBlockId = 0;
    // A refusal is still an answer and sets the count back to 0. Timeout, refusal, timeout
    // therefore goes on with a count of 1, while two timeouts in succession end the reading.
    FSilentBlocks = exception ? 0 : FSilentBlocks + 1;
    if (FSilentBlocks >= 2) {
        endReading();
        return;
    }
    requestBlock();
}

// The epoch rises with each clearing and not with appending, so a curve cleared and refilled to
// the same length can be told from an unchanged one. The callers here also clear FBlocks, as
// FAppended would no longer match the curve.
void TOscill::ClearCurve(int c) {
    Curves[c].clear();
    ++FEpoch[c];
    touch();
}

// Returns false and drops the value once the curve holds MaxPoints. The callers in this class
// ignore the result, so surplus samples of a file or capture are cut off at the end.
bool TOscill::AppendPoint(int c, double value) {
    if (static_cast<int>(Curves[c].size()) >= MaxPoints) return false;
    Curves[c].push_back(value);
    touch();
    return true;
}

// Entry for replies of both kinds of recording. Replies of drives other than D2 are ignored, which
// matters for the live watch, as it hears the replies to other windows' requests too.
void TOscill::RecPro(TDeviceClass* Sender, const TReply& reply) {
    if (!RecordWave || !D2 || Sender != D2) return;
    if (!startTime) {
        // A triggered capture takes only the status and the blocks it asked the drive for.
        if (reply.Function != 3) return;
        if (reply.Register == DriveReg::OsciState)
            statusReply(reply);
        else
            blockReply(reply);
        return;
    }
    // Live: one sample each time the drive's first monitor block is refreshed, so a curve
    // gets one point per polling cycle of the drive.
    if (reply.Code < MonitorCodeFirst || D2->cmdLst.empty() ||
        reply.Register != D2->cmdLst.front().Register)
        return;
    liveSample();
}

// Adds one point to each curve that has a channel. Marks are not consulted, so a channel marked
// later shows its points from the start of the recording.
void TOscill::liveSample() {
    const TValueScale& k = Core.Scale;
    for (int c = 0; c < Channels; ++c) {
        if (Item_I[c] >= SkipChannel) continue;
        const TOsc_Rec* d = ChannelOf(c);
        if (!d || d->Addr >= D2->MonitBuf.size()) continue; // no such word: no point
        // One full curve ends the recording for the others as well. stopRecording then measures
        // what was taken.
        if (static_cast<int>(Curves[c].size()) >= MaxPoints) {
            stopRecording();
            return;
        }
        const double raw = D2->MonitBuf[d->Addr];
        // For an analog input, raw 500 with Kp 10 and KpOffset 5 becomes 500 / 10 - 5 = 45.
        // Another channel with divisor 100 turns raw 5000 into 50.
        Curves[c].push_back(d->IsAnalogInput() ? raw / k.Kp - k.KpOffset : raw / d->Divisor());
    }
    ++XIndex;
    if (XIndex > Axes.Bottom.Max) flashBottomAxis(XIndex, 1);
    refreshTimeBase();
    touch();
}

// Derives the mean spacing from the elapsed time, since live samples come at the pace of polling:
// 200 points of CH1 after 10000 ms give 50 ms per point. Under 2 ms the spacing is set to 0, which
// the time readouts take as unknown.
void TOscill::refreshTimeBase() {
    if (Curves[0].empty() || !startTime) return;
    DurationMs = static_cast<int>(NowMs() - *startTime);
    if (DurationMs >= 2) {
        Lab_Y = QString::asprintf("%.1f s", DurationMs / 1000.0);
        MsPerPoint = double(DurationMs) / Curves[0].size();
    } else {
        MsPerPoint = 0;
    }
}

void TOscill::Timer1Tick() {
    // Whatever window has the focus: the user may start the drive from the main window.
    if (!RecordWave || !Timer1Enabled || !D2 || !FArming.empty()) return;
    if (OsciRecState <= StateWaiting) {
        // Only one status read is outstanding at a time; a drive answering more slowly than the
        // timer ticks would otherwise gather a queue of them.
        if (!FStatusId || !FOwner.Waiting(FStatusId))
            FStatusId = FOwner.Send(D2->DevID(), 3, DriveReg::OsciState, 1, 0);
        return;
    }
    if (wStatr == Finished) {
        finishCapture();
        return;
    }
    // A read the queue refused is asked again.
    requestBlock();
}

// Decides whether the capture is finished. An answer of one word with low byte 1 starts the
// reading of blocks; anything else keeps the timer asking.
void TOscill::statusReply(const TReply& reply) {
    if (OsciRecState > StateWaiting) return; // a late answer once the reading has begun
    if (reply.Words.size() != 1 || reply.LowByte(0) != 1) {
        OsciRecState = StateWaiting;
        return;
    }
    OsciRecState = StateComplete;
    Core.ShowInfoLine(QStringLiteral("OsciRecState=1106"));
    FBlocks.Start(Marked);
    // beginCapture emptied the curves, so appending starts at sample 0 in every area.
    FAppended = {};
    FSilentBlocks = 0;
    // The blocks are read at the bus's pace from here, not one a tick.
    requestBlock();
}

// Asks for the next wanted block, or ends the reading when there is none. Called from replies,
// failures and the timer alike, it returns while a read is still waiting, so at most one is under
// way.
void TOscill::requestBlock() {
    if (!RecordWave || !D2 || (FBlockId && FOwner.Waiting(FBlockId))) return;
    const std::optional<std::pair<int, int>> next = FBlocks.Next();
    if (!next) {
        endReading();
        return;
    }
    const auto [area, block] = *next;
    wStatr = areaBase(area);
    wOffset = static_cast<uint16_t>((block + 1) * DriveReg::OsciBlockLength);
    // A refusal of the queue (full, or the same read queued) is tried again next tick.
    FBlockId = FOwner.Send(D2->DevID(), 3,
                           static_cast<uint16_t>(wStatr + block * DriveReg::OsciBlockLength),
                           DriveReg::OsciBlockLength, 2);
    FBlockArea = area;
    FBlockIndex = block;
}

// Stores one block, extends its curve and asks for the next. A reply that fits neither the awaited
// register nor the full block length is ignored, so FBlockId stays as it is.
void TOscill::blockReply(const TReply& reply) {
    const uint16_t SendAdd = reply.Register;
    // Only the answer to the block read under way is block data.
    if (FBlockArea < 0 || SendAdd != areaBase(FBlockArea) + FBlockIndex * DriveReg::OsciBlockLength)
        return;
    if (reply.Words.size() != DriveReg::OsciBlockLength ||
        reply.Count != DriveReg::OsciBlockLength || reply.Frame.size() < 3)
        return;
    // In a Modbus function 3 reply the register data follows three bytes: address, function and
    // byte count.
    FBlocks.Take(FBlockArea, FBlockIndex, reply.Frame.data() + 3);
    FBlockId = 0;
    FSilentBlocks = 0;
    OsciRecState = SendAdd;
    if (Core.Monitor->Visible && Core.Monitor->AddLine)
        Core.Monitor->AddLine(QTime::currentTime().toString(QStringLiteral("s:zzz ")) +
                              QString::asprintf(" CMD:%x ", SendAdd) +
                              BytesToHexText(reply.Frame.data(), 10));
    // Must come before requestBlock: after the last block that call ends the reading and measures
    // the curves, which need these samples by then.
    appendArea(FBlockArea);
    requestBlock();
}

// Appends only as far as the area is contiguous, so a gap is never closed up and a point's index
// remains its sample number. FAppended remembers the position, so when a lost block arrives later,
// the blocks held behind it follow in the same pass.
void TOscill::appendArea(int area) {
    // The drive records CH1..CH3 as analog inputs and CH4 as the speed; the speed is scaled
    // by the definition CH4 shows at a capture (the fourth).
    const TValueScale& k = Core.Scale;
    const TOsc_Rec* speed = OsciChannels.At(3);
    const double divisor = speed ? speed->Divisor() : 1.0;
    const int upTo = FBlocks.Contiguous(area);
    for (int& i = FAppended[area]; i < upTo; ++i) {
        const double raw = FBlocks.Raw(area, i);
        AppendPoint(area, area < 3 ? raw / k.Kp - k.KpOffset : raw / divisor);
    }
    touch();
}

// Reached when no block is left to ask for or after two silent ones. The capture is closed first,
// then the duration is corrected and any missing samples are reported.
void TOscill::endReading() {
    wStatr = Finished;
    finishCapture();
    // The duration of the samples the curves hold, not of a whole capture.
    const auto first = std::find(Marked.begin(), Marked.end(), true);
    if (first != Marked.end() && !Curves[first - Marked.begin()].empty()) {
        // At 0.5 ms per point, 1200 samples received give 600 ms, even if the full area would last
        // longer.
        DurationMs = static_cast<int>(
            std::lround(MsPerPoint * double(Curves[first - Marked.begin()].size())));
        Lab_Y = QString::asprintf("%.1f s", DurationMs / 1000.0);
    }
    if (!FBlocks.Missing()) return;
    QStringList lines;
    for (int c = 0; c < Channels; ++c) {
        const auto ranges = FBlocks.MissingRanges(c);
        if (ranges.empty()) continue;
        QStringList parts;
        for (const auto& [from, to] : ranges) parts << QStringLiteral("%1..%2").arg(from).arg(to);
        const int shown = int(Curves[c].size());
        // Sample numbers count from 0, so a curve of 150 points is reported as 0..149.
        const QString curve = shown == 0 ? LangText(Core.English, "曲线为空", "the curve is empty")
                                         : (Core.English ? QStringLiteral("the curve shows 0..%1")
                                                         : QStringLiteral("曲线显示 0..%1"))
                                               .arg(shown - 1);
        lines << (Core.English ? QStringLiteral("CH%1: samples %2 missing; %3.")
                               : QStringLiteral("CH%1：缺少采样 %2；%3。"))
                     .arg(c + 1)
                     .arg(parts.join(Core.English ? QStringLiteral(", ") : QStringLiteral("、")))
                     .arg(curve);
    }
    lines << LangText(Core.English,
                      "变频器中的录波数据仍在：点“重读缺失”读取缺少的数据块，无需重新触发。",
                      "The drive still holds the capture: \"Read missing\" reads the missing "
                      "blocks again without re-arming.");
    if (OnMessage) OnMessage(lines.join(QLatin1Char('\n')));
}

void TOscill::finishCapture() {
    stopRecording();
    OsciRecState = 0;
}

// The drive must be known and idle here, and FBlocks must still hold an incomplete capture.
// Starting another recording, opening a file or changing the drive clears FBlocks and so ends this
// possibility.
bool TOscill::CanReadAgain() const {
    return D2 && !RecordWave && FBlocks.Held() && FBlocks.Missing();
}

// Continues the earlier capture: curves and FAppended are left as they are, so newly read samples
// join on at the end of each curve.
void TOscill::ReadAgain() {
    if (!CanReadAgain()) return;
    FBlocks.WantLostAgain();
    setButOK(true);
    RecordWave = true;
    startTime.reset();
    // Skips the status polling, as the capture is known to be complete. This and RecordWave must
    // be set before requestBlock, which does nothing while RecordWave is false.
    OsciRecState = StateComplete;
    FSilentBlocks = 0;
    setTimer1(true);
    requestBlock();
    touch();
}

// Places the cursors at one and two thirds of the axis, in whole samples: a ShowLen_X of 1000
// gives 333 and 667. The length is read after the axis call, which may have changed it.
void TOscill::flashBottomAxis(int x_Val, int fix) {
    Axes.flashBottomAxis(x_Val, fix, XIndex);
    Cursors.CurIdx1 = Axes.ShowLen_X / 3;
    Cursors.CurIdx2 = Axes.ShowLen_X - Axes.ShowLen_X / 3;
    touch();
}

// For an automatic axis, spans the longest marked curve from index 0 to its last: 500 points give
// 0..499. Empty or single-point curves give 0..1, so the range never has zero length.
TAxisRange TOscill::ShownBottom() const {
    if (!Axes.Bottom.Automatic) return Axes.Bottom;
    size_t count = 0;
    for (int c = 0; c < Channels; ++c)
        if (Marked[c]) count = std::max(count, Curves[c].size());
    return {0, std::max(1.0, double(count) - 1), true};
}

// For an automatic axis, joins the ranges of the marked curves, or takes the default limits when
// they have no points. A flat curve at 50 gets 49..51, as a range of no height could not be drawn
// or zoomed.
TAxisRange TOscill::ShownLeft() const {
    if (!Axes.Left.Automatic) return Axes.Left;
    std::optional<TCurveSpan> all;
    for (int c = 0; c < Channels; ++c) {
        if (!Marked[c]) continue;
        if (const auto span = SpanOf(Curves[c]))
            all = all ? TCurveSpan{std::min(all->Min, span->Min), std::max(all->Max, span->Max)}
                      : *span;
    }
    if (!all) return {TScopeAxes::LeftMin, TScopeAxes::LeftMax, true};
    if (all->Max - all->Min < 1e-9) return {all->Min - 1, all->Max + 1, true};
    return {all->Min, all->Max, true};
}

// Raises the upper limit by a tenth of the visible height, 0..100 becoming 0..110. Starting from
// ShownLeft fixes an automatic axis at what is on the screen.
void TOscill::UpClick() {
    if (Curves[0].empty()) return;
    const TAxisRange r = ShownLeft();
    Axes.Left = {r.Min, r.Max + r.Length() / 10, false};
    touch();
}

void TOscill::DownClick() {
    if (Curves[0].empty()) return;
    const TAxisRange r = ShownLeft();
    Axes.Left = {r.Min - r.Length() / 10, r.Max, false};
    touch();
}

QString TOscill::AddClick() {
    if (Curves[0].empty()) return {};
    Axes.ZoomPercent(105, ShownBottom(), ShownLeft());
    touch();
    return QString::asprintf("Min=%.1f Max=%.1f ", Axes.Bottom.Min, Axes.Bottom.Max);
}

// Zooms out while CH1 has more points than are visible: 1000 points with 0..400 shown is such a
// case. Once the whole curve fits, it goes back to the default ranges, unless the upper limit is
// already the default after rounding.
QString TOscill::DecClick() {
    const int count = static_cast<int>(Curves[0].size());
    if (count > 0) {
        const TAxisRange bottom = ShownBottom();
        if (count > std::lround(bottom.Length())) {
            Axes.ZoomPercent(96, bottom, ShownLeft());
        } else if (std::lround(ShownLeft().Max) != std::lround(TScopeAxes::LeftMax)) {
            if (count < Axes.ShowLen_X) {
                Axes.Bottom = {0, double(Axes.ShowLen_X), false};
                Axes.RebuildLabels();
            } else {
                flashBottomAxis(count, 0);
            }
            Axes.ResetLeft();
        }
        touch();
    }
    const TAxisRange shown = ShownBottom();
    return QString::asprintf("SeriesCount= %d Min=%.1f Max=%.1f ", count, shown.Min, shown.Max);
}

void TOscill::LeftClick() {
    Axes.ShiftLeft();
    touch();
}

void TOscill::RightClick() {
    Axes.ShiftRight(XIndex);
    touch();
}

// Works as a switch: the first click fits the axes to the curves, the next restores the default
// left axis and leaves the bottom one. Without points in CH1 it only restores.
void TOscill::AutoScaleClick() {
    const int count = static_cast<int>(Curves[0].size());
    if (AutoScaleTag == 0 && count > 0) {
        Axes.Left.Automatic = true;
        // A short recording keeps the full ShowLen_X width instead of being stretched across the
        // chart.
        if (count < Axes.ShowLen_X)
            Axes.Bottom = {0, double(Axes.ShowLen_X), false};
        else
            Axes.Bottom.Automatic = true;
        AutoScaleTag = 1;
    } else {
        Axes.ResetLeft();
        AutoScaleTag = 0;
    }
    touch();
}

void TOscill::DragZoomed(const TAxisRange& bottom, const TAxisRange& left) {
    Axes.Bottom = {bottom.Min, bottom.Max, false};
    Axes.Left = {left.Min, left.Max, false};
    touch();
}

// VerticalSelected outlasts hiding the panel, so showing it again brings back the cursor kind last
// chosen.
void TOscill::CursorButtonClick() {
    PanelVisible = !PanelVisible;
    Cursors.b_cursor = !PanelVisible      ? TScopeCursors::None
                       : VerticalSelected ? TScopeCursors::Vertical
                                          : TScopeCursors::Horizontal;
    touch();
}

void TOscill::CloseMeasurePanel() {
    PanelVisible = false;
    touch();
}

void TOscill::SelectVertical(bool vertical) {
    VerticalSelected = vertical;
    Cursors.b_cursor = vertical ? TScopeCursors::Vertical : TScopeCursors::Horizontal;
    touch();
}

bool TOscill::MousePress(int x, int y) {
    return Cursors.Press(x, y);
}

// Moves the dragged line and measures the marked curves again. Returns the status text, which is
// empty when nothing is dragged or the mouse is outside.
QString TOscill::MouseMove(int x, int y, double bottomValue, double leftValue, bool inside) {
    TScopeCursors& k = Cursors;
    if (!k.Dragging() || !inside) return {};
    QString status;
    if (k.b_cursor == TScopeCursors::Vertical) {
        (k.Sel_Line == 1 ? k.X1 : k.X2) = x;
        if (k.X2 < k.X1) {
            // Line 1 stays the left one: the lines trade places, indexes and the drag with
            // them, so each line keeps measuring the sample under it.
            std::swap(k.X1, k.X2);
            std::swap(k.CurIdx1, k.CurIdx2);
            // Turns 1 into 2 and 2 into 1, so the drag stays with the line under the mouse after
            // the exchange.
            k.Sel_Line = 3 - k.Sel_Line;
        }
        if (bottomValue > -1) {
            const int idx = static_cast<int>(std::nearbyint(bottomValue));
            (k.Sel_Line == 1 ? k.CurIdx1 : k.CurIdx2) = idx;
            status = QString::number(idx);
            for (int c = 0; c < Channels; ++c)
                if (Marked[c]) measureVertical(c);
            // Needs a known time base. Lines at samples 100 and 300 with 0.5 ms per point give 200
            // * 0.5 / 1000 = 0.100 s.
            if (MsPerPoint > 0.001)
                Lab_X = QString::asprintf("△t=%.3f s", (k.CurIdx2 - k.CurIdx1) * MsPerPoint / 1000);
        }
    } else if (k.b_cursor == TScopeCursors::Horizontal) {
        (k.Sel_Line == 1 ? k.Y1 : k.Y2) = y;
        if (leftValue > -1) {
            (k.Sel_Line == 1 ? k.CurLevel1 : k.CurLevel2) = leftValue;
            status = QString::asprintf("Y =%.3f", leftValue);
            for (int c = 0; c < Channels; ++c)
                if (Marked[c]) measureHorizontal(c);
        }
    }
    touch();
    return status;
}

// Fills the table for the marked curves according to the cursor kind shown; without cursors the
// values stay as they are.
void TOscill::Measure() {
    for (int c = 0; c < Channels; ++c) {
        if (!Marked[c]) continue;
        if (Cursors.b_cursor == TScopeCursors::Vertical)
            measureVertical(c);
        else if (Cursors.b_cursor == TScopeCursors::Horizontal)
            measureHorizontal(c);
    }
    if (Cursors.b_cursor == TScopeCursors::Vertical && MsPerPoint > 0.001)
        Lab_X =
            QString::asprintf("△t=%.3f s", (Cursors.CurIdx2 - Cursors.CurIdx1) * MsPerPoint / 1000);
    touch();
}

void TOscill::SetMeasureBetween(bool between) {
    MeasureBetween = between;
    Measure();
}

// Returns first and last index, both inclusive. With 500 points, cursors at 450 and 800 give
// 450..499. An empty curve gives 0..-1 and cursors at 600 and 800 give 600..499, so first above
// last means no samples.
std::pair<int, int> TOscill::spanOf(int c) const {
    const int last = int(Curves[c].size()) - 1;
    if (!MeasureBetween || Cursors.b_cursor != TScopeCursors::Vertical) return {0, last};
    return {std::max(0, std::min(Cursors.CurIdx1, Cursors.CurIdx2)),
            std::min(last, std::max(Cursors.CurIdx1, Cursors.CurIdx2))};
}

void TOscill::writeTail(int c, const TOsc_Rec& d, std::optional<int> clampDot) {
    // RMS, Max and Min all over one span: between the cursors or the whole curve.
    std::array<QString, PGridCol::Count>& row = PGrid[c + 1];
    row[PGridCol::Unit] = d.unit1;
    const auto [first, last] = spanOf(c);
    const std::optional<double> rms = RootMeanSquare(Curves[c], first, last);
    // The number falls back to 0 when the span has no samples, while the table cell is left blank.
    d_RMS[c] = rms.value_or(0.0);
    const std::optional<TCurveSpan> span = SpanOf(Curves[c], first, last);
    const auto text = [&](std::optional<double> y) {
        return y ? ScaledText(*y, d, clampDot).value_or(QString()) : QString();
    };
    row[PGridCol::Rms] = text(rms);
    row[PGridCol::Max] = text(span ? std::optional<double>(span->Max) : std::nullopt);
    row[PGridCol::Min] = text(span ? std::optional<double>(span->Min) : std::nullopt);
}

void TOscill::measureVertical(int c) {
    // Nothing is measured while the panel is hidden, here as in measureHorizontal.
    if (!PanelVisible || Item_I[c] >= MeasuredChannels) return;
    const TOsc_Rec* d = ChannelOf(c);
    if (!d) return;
    const std::vector<double>& curve = Curves[c];
    const int count = static_cast<int>(curve.size());
    const int i1 = Cursors.CurIdx1, i2 = Cursors.CurIdx2;
    std::array<QString, PGridCol::Count>& row = PGrid[c + 1];
    if (d->dot > 4 && !d->IsAnalogInput()) {
        row[PGridCol::Unit] = d->unit1;
        return;
    }
    // A line beyond the curve reads nothing, never an earlier value.
    const auto at = [&](int i) -> std::optional<double> {
        return i >= 0 && i < count ? std::optional<double>(curve[i]) : std::nullopt;
    };
    const std::optional<double> line1 = at(i1), line2 = at(i2);
    row[PGridCol::Line1] = line1 ? *ScaledText(*line1, *d) : QString();
    row[PGridCol::Line2] = line2 ? *ScaledText(*line2, *d) : QString();
    row[PGridCol::Diff] = line1 && line2 ? *ScaledText(*line1 - *line2, *d) : QString();
    writeTail(c, *d, {});
}

void TOscill::measureHorizontal(int c) {
    if (!PanelVisible) return;
    const TOsc_Rec* d = ChannelOf(c);
    const std::optional<TCurveSpan> span = SpanOf(Curves[c]);
    if (!d || !span) return;
    const bool show1 = span->Max >= Cursors.CurLevel1;
    const bool show2 = span->Min <= Cursors.CurLevel2;
    if (!show1 && !show2) return;
    const auto text = [d](double y) { return *ScaledText(y, *d, FourDecimals); };
    std::array<QString, PGridCol::Count>& row = PGrid[c + 1];
    row[PGridCol::Line1] = show1 ? text(Cursors.CurLevel1) : QString();
    row[PGridCol::Line2] = show2 ? text(Cursors.CurLevel2) : QString();
    row[PGridCol::Diff] = show1 && show2 ? text(Cursors.CurLevel1 - Cursors.CurLevel2) : QString();
    writeTail(c, *d, FourDecimals);
}

// Takes the table row, so 0 is the heading and is refused. An unmarked curve keeps its points but
// drops out of measuring, automatic axes and saving.
void TOscill::ToggleMark(int row) {
    if (row < 1 || row > Channels) return;
    const int c = row - 1;
    Marked[c] = !Marked[c];
    PGrid[row][PGridCol::Mark] = OsciMarkText(row, Marked[c]);
    Core.ChangeFlags |= ChangeFlag::Osci;
    touch();
}

void TOscill::SetChannel(int row, int index) {
    if (row < 1 || row > Channels) return;
    Item_I[row - 1] = static_cast<uint8_t>(index);
    const TOsc_Rec* d = OsciChannels.At(index);
    PGrid[row][PGridCol::Name] = d ? d->name1 : QString();
    Core.ChangeFlags |= ChangeFlag::Osci;
    touch();
}

void TOscill::GridResized() {
    Core.ChangeFlags |= ChangeFlag::Osci;
}

void TOscill::showNames() {
    for (int c = 0; c < Channels; ++c) {
        const TOsc_Rec* d = ChannelOf(c);
        PGrid[c + 1][PGridCol::Name] = d ? d->name1 : QString();
    }
    touch();
}

QByteArray TOscill::CurvesCsv() const {
    std::vector<TCsvCurve> curves;
    for (int c = 0; c < Channels; ++c)
        if (Marked[c]) curves.push_back({c, ChannelOf(c), Curves[c]});
    return CurvesCsvText(curves, MsPerPoint);
}

// Finds channels by name, as their position in the list may differ between installations. Curves
// the file does not hold keep their points. col.Channel must lie in 0..Channels-1, since it
// indexes the arrays directly. Returns one text per difficulty found.
QStringList TOscill::OpenCurvesCsv(const TCsvRead& read) {
    QStringList problems;
    FBlocks.Clear();
    std::optional<int> first; // the first curve opened sets the time base's point count
    for (const TCsvColumn& col : read.Columns) {
        const int c = col.Channel;
        const int index = OsciChannels.FindByName(col.Name);
        if (index < 0 || index >= MeasuredChannels) {
            problems << (Core.English ? QStringLiteral("CH%1: the channel \"%2\" is not in this "
                                                       "installation's channel list; not opened.")
                                      : QStringLiteral("CH%1：本机通道表中没有通道“%2”，未打开。"))
                            .arg(c + 1)
                            .arg(col.Name);
            continue;
        }
        const TOsc_Rec* d = OsciChannels.At(index);
        // A differing unit is only reported; the curve is still opened with this installation's
        // definition.
        if (!col.Unit.isEmpty() && col.Unit != d->unit1)
            problems << (Core.English
                             ? QStringLiteral("CH%1: the file's unit is %2, the "
                                              "channel's %3.")
                             : QStringLiteral("CH%1：文件中的单位是 %2，通道的单位是 %3。"))
                            .arg(c + 1)
                            .arg(col.Unit, d->unit1);
        Marked[c] = true;
        PGrid[c + 1][PGridCol::Mark] = OsciMarkText(c + 1, true);
        Item_I[c] = static_cast<uint8_t>(index);
        ClearCurve(c);
        // The file holds printed values, which are converted back to curve values; results that
        // are not finite are left out.
        for (double v : col.Printed)
            if (const double y = CurveValueOf(v, d); std::isfinite(y)) AppendPoint(c, y);
        if (!first || c < *first) first = c;
    }
    showNames();
    // Has to come before the file's time base is taken over, because it sets MsPerPoint and
    // DurationMs to zero.
    clearValues();
    MsPerPoint = read.MsPerPoint;
    // The opened curve with the lowest channel number counts, whatever the column order: 2000
    // points at 0.5 ms give 1000 ms.
    DurationMs =
        first ? static_cast<int>(std::lround(MsPerPoint * double(Curves[*first].size()))) : 0;
    XIndex = first ? int(Curves[*first].size()) : XIndex;
    Lab_Y = DurationMs > 1 ? QString::asprintf("%.1f s", DurationMs / 1000.0) : QString();
    Measure();
    return problems;
}

// Collects the marked curves with their channel indexes. Unmarked ones get no index, which
// OpenWave takes as a curve to leave alone.
TWaveSave TOscill::WaveToSave() const {
    TWaveSave save;
    save.ModeType = D2 ? D2->sType : QString();
    save.IntervalMs = DurationMs;
    for (int c = 0; c < Channels; ++c) {
        if (!Marked[c]) continue;
        save.IndCH[c] = Item_I[c];
        save.Samples[c] = Curves[c];
    }
    // The duration of the points saved, as an open divides it by the first curve's count:
    // a capture cut short keeps its time base.
    for (int c = 0; c < Channels; ++c) {
        // Channels at or beyond MeasuredChannels are passed over, as OpenWave does not open them
        // and so could not divide by their count.
        if (!save.IndCH[c] || *save.IndCH[c] >= MeasuredChannels) continue;
        if (MsPerPoint > 0 && !Curves[c].empty())
            save.IntervalMs = static_cast<int>(std::lround(MsPerPoint * double(Curves[c].size())));
        break;
    }
    return save;
}

// Replaces the curves the file names and returns a text for each that could be read only in part;
// the samples before the break are kept.
QStringList TOscill::OpenWave(const TWaveRead& read) {
    QStringList problems;
    FBlocks.Clear(); // the curves are no longer those of the capture the drive holds
    for (int c = 0; c < Channels; ++c) {
        const std::optional<int> index = read.IndCH[c];
        // A curve the file does not name (or names beyond the definitions measured) keeps its
        // points, mark and channel.
        if (!index || *index < 0 || *index >= MeasuredChannels) continue;
        Marked[c] = true;
        PGrid[c + 1][PGridCol::Mark] = OsciMarkText(c + 1, true);
        Item_I[c] = static_cast<uint8_t>(*index);
        ClearCurve(c);
        for (double v : read.Samples[c]) AppendPoint(c, v);
        if (c == 0)
            Core.ShowInfoLine(QStringLiteral("CH1 Str Length=%1").arg(read.LastTextLength[0]));
        if (!read.Problem[c].isEmpty())
            problems << (Core.English ? QStringLiteral("CH%1: read up to %2, %3 samples.")
                                      : QStringLiteral("CH%1：读到 %2 为止，共 %3 个采样点。"))
                            .arg(c + 1)
                            .arg(read.Problem[c])
                            .arg(Curves[c].size());
    }
    showNames();
    DurationMs = read.IntervalMs.value_or(0);
    if (DurationMs > 1) {
        const auto first = std::find(Marked.begin(), Marked.end(), true);
        XIndex = first == Marked.end() ? 0 : int(Curves[first - Marked.begin()].size());
        // The reverse of WaveToSave: 750 ms over 1500 points gives 0.5 ms per point. The test
        // avoids a division by zero when the first marked curve is empty.
        if (XIndex > 0) MsPerPoint = double(DurationMs) / XIndex;
        Lab_Y = QString::asprintf("%.1f s", DurationMs / 1000.0);
    }
    // Comes last, since the time between the cursors depends on the spacing just set.
    Measure();
    return problems;
}
