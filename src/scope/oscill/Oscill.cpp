#include "Oscill.h"

#include "app/MainCore.h"
#include "common/DriveRegisters.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/BusMonitor.h"

#include <QTime>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
const char* const Headers[PGridCol::Count] = {
    "CH▼", "Select channel▼", "Line1", "Line2", "L1-L2", "Unit", "RMS", "Max", "Min"};

uint16_t areaBase(int channel) {
    return static_cast<uint16_t>(DriveReg::OsciRecordArea + channel * DriveReg::OsciAreaStride);
}

// The record area holding the register, -1 for none.
int areaOf(uint16_t reg) {
    for (int a = 0; a < TOscill::Channels; ++a)
        if (reg >= areaBase(a) && reg < areaBase(a) + DriveReg::OsciAreaLength) return a;
    return -1;
}

// Horizontal measurement and the CSV print at most four decimals.
constexpr int FourDecimals = 4;

int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TOscill::TOscill(TMainCore& core)
    : Core(core)
    , NowMs(&steadyMs) {
    for (int col = 0; col < PGridCol::Count; ++col) PGrid[0][col] = QString::fromUtf8(Headers[col]);
    for (int c = 0; c < Channels; ++c) {
        PGrid[c + 1][PGridCol::Mark] = OsciMarkText(c + 1, true);
        Curves[c].reserve(MaxPoints);
    }
    // A deleted drive ends its recording; the curves already taken stay to be measured and
    // saved.
    if (Core.DevList) {
        TReplyEvents events;
        events.OnReply = [this](TDeviceClass* dev, uint16_t reg, uint32_t) {
            if (!startTime) RecPro(dev, reg);
        };
        FOwner = Core.DevList->NewReplyOwner(std::move(events));
        FRemovalWatch = Core.DevList->WatchRemoval([this](TDeviceClass* dev) {
            if (dev != D2) return;
            stopRecording();
            D2 = nullptr;
            touch();
            if (OnDeviceChanged) OnDeviceChanged();
        });
        // Another address or series is another drive: what records stops (the capture's
        // reads were dropped with the drive's requests).
        FChangeWatch =
            Core.DevList->WatchChanges([this](TDeviceClass* dev, const TDevChangeInfo& c) {
                if (dev != D2) return;
                if (c.What & (DevChange::Address | DevChange::Series)) stopRecording();
                touch();
                if (OnDeviceChanged) OnDeviceChanged();
            });
    }
}

TOscill::~TOscill() {
    if (Core.DevList && Core.DevList->PollOnly && RecordWave) Core.DevList->PollOnly = 0;
}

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

bool TOscill::ShowWouldClear() const {
    if (!Core.CurDevice || Core.CurDevice == D2) return false;
    for (const auto& curve : Curves)
        if (!curve.empty()) return true;
    return false;
}

void TOscill::Show() {
    if (Core.CurDevice && Core.CurDevice != D2) {
        stopRecording();
        D2 = Core.CurDevice;
        for (int c = 0; c < Channels; ++c) ClearCurve(c);
        d_RMS = {};
        Lab_X.clear();
        Lab_Y.clear();
        for (int c = 1; c <= Channels; ++c)
            for (int col = PGridCol::Line1; col < PGridCol::Count; ++col)
                if (col != PGridCol::Unit) PGrid[c][col].clear();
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

void TOscill::setButOK(bool stops) {
    ButOKStops = stops;
    touch();
}

void TOscill::setTimer1(bool on) {
    Timer1Enabled = on;
    if (OnTimer1) OnTimer1(on);
}

void TOscill::listenLive(bool on) {
    if (!on) {
        FLiveWatch.Reset();
        return;
    }
    // Every reply of the drive reaches the recording, whichever window asks the bus for
    // what meanwhile: no other window can starve it.
    if (!FLiveWatch.Active())
        FLiveWatch = Core.DevList->WatchReplies(
            [this](TDeviceClass* sender, uint16_t sendAdd) { RecPro(sender, sendAdd); });
}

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

void TOscill::startLive() {
    setButOK(true);
    RecordWave = true;
    startTime = NowMs();
    XIndex = 0;
    TrigLevelRaw = 0;
    wStatr = 0;
    for (int c = 0; c < Channels; ++c) ClearCurve(c);
    d_RMS = {};
    Axes.Bottom = {0, double(Axes.ShowLen_X), false};
    Axes.RebuildLabels();
    if (PollOnlyRecorded) Core.DevList->PollOnly = D2->DevID();
    listenLive(true);
    touch();
}

void TOscill::stopRecording() {
    const bool was = RecordWave;
    setButOK(false);
    RecordWave = false;
    setTimer1(false);
    wStatr = 0;
    FArea = -1;
    FRequested = -1;
    if (was && Core.DevList->PollOnly) Core.DevList->PollOnly = 0;
    listenLive(false);
    if (was) Measure();
}

void TOscill::StartTriggeredCapture() {
    if (RecordWave) stopRecording(); // a live recording ends first
    setButOK(true);
    RecordWave = true;
    startTime.reset();
    XIndex = 0;
    OsciRecState = 0;
    wStatr = 0;
    wOffset = 0;
    FArea = -1;
    FRequested = -1;
    Item_I = {0, 1, 2, 3};
    showNames();
    d_RMS = {};
    for (int c = 0; c < Channels; ++c) ClearCurve(c);
    if (Axes.ShowLen_X != DriveReg::OsciAreaLength) flashBottomAxis(DriveReg::OsciAreaLength, 0);
    MsPerPoint = TrigInterval / 1000.0;
    // The capture's own duration, so that a waveform file saved from it keeps its time base
    // rather than that of an earlier live recording.
    DurationMs = static_cast<int>(std::lround(MsPerPoint * DriveReg::OsciAreaLength));
    Lab_Y = QString::asprintf("%.1f s", DurationMs / 1000.0);
    listenLive(false);
    setTimer1(true);
    Core.ShowInfoLine(QStringLiteral("sampling ") + QString::number(TrigLevelRaw));
    touch();
}

void TOscill::ClearCurve(int c) {
    Curves[c].clear();
    ++FEpoch[c];
    touch();
}

bool TOscill::AppendPoint(int c, double value) {
    if (static_cast<int>(Curves[c].size()) >= MaxPoints) return false;
    Curves[c].push_back(value);
    touch();
    return true;
}

void TOscill::RecPro(TDeviceClass* Sender, uint16_t SendAdd) {
    if (!RecordWave || !D2 || Sender != D2) return;
    if (!startTime) {
        // A triggered capture takes only the status and the blocks it asked the drive for.
        const TSendBuf& sb = Core.Comm.SendBuf;
        if (sb[1] != 3 || Core.Comm.ReceBuf[1] != 3) return;
        if (SendAdd == DriveReg::OsciState)
            statusReply();
        else
            blockReply(SendAdd);
        return;
    }
    // Live: one sample each time the drive's first monitor block is refreshed, so a curve
    // gets one point per polling cycle of the drive.
    if (Core.Comm.SendBuf[SendCodeByte] < MonitorCodeFirst || D2->cmdLst.empty() ||
        SendAdd != D2->cmdLst.front().Register)
        return;
    liveSample();
}

void TOscill::liveSample() {
    const TValueScale& k = Core.Scale;
    for (int c = 0; c < Channels; ++c) {
        if (Item_I[c] >= SkipChannel) continue;
        const TOsc_Rec* d = ChannelOf(c);
        if (!d || d->Addr >= D2->MonitBuf.size()) continue; // no such word: no point
        if (static_cast<int>(Curves[c].size()) >= MaxPoints) {
            stopRecording();
            return;
        }
        const double raw = D2->MonitBuf[d->Addr];
        Curves[c].push_back(d->IsAnalogInput() ? raw / k.Kp - k.KpOffset : raw / d->Divisor());
    }
    ++XIndex;
    if (XIndex > Axes.Bottom.Max) flashBottomAxis(XIndex, 1);
    refreshTimeBase();
    touch();
}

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
    if (!RecordWave || !Timer1Enabled || !D2) return;
    if (IsActive && !IsActive()) return;
    if (OsciRecState <= StateWaiting) {
        FOwner.Send(D2->DevID(), 3, DriveReg::OsciState, 1, 0);
        return;
    }
    if (wStatr == Finished) {
        finishCapture();
        return;
    }
    if (wStatr == 0) chooseArea(0);
    requestBlock();
}

void TOscill::statusReply() {
    if (OsciRecState > StateWaiting) return; // a late answer once the reading has begun
    const TReceBuf& rb = Core.Comm.ReceBuf;
    if (rb[2] != 2 || rb[4] != 1) {
        OsciRecState = StateWaiting;
        return;
    }
    OsciRecState = StateComplete;
    Core.ShowInfoLine(QStringLiteral("OsciRecState=1106"));
    // The blocks are read at the bus's pace from here, not one a tick.
    chooseArea(0);
    requestBlock();
}

void TOscill::chooseArea(int fromChannel) {
    FArea = -1;
    FRequested = -1;
    FBlockIn = {};
    FAppended = 0;
    wStatr = Finished;
    for (int c = fromChannel; c < Channels; ++c) {
        if (!Marked[c]) continue;
        FArea = c;
        wStatr = areaBase(c);
        wOffset = 0;
        return;
    }
}

bool TOscill::blockPending(int offset) const {
    const TCmdList& list = Core.Comm.CmdList;
    const uint16_t reg = static_cast<uint16_t>(wStatr + offset);
    for (int i = 0; i < list.size(); ++i) {
        const TCmdEntry& e = list[i];
        if (e[0] == D2->DevID() && e[1] == 3 && (e[2] << 8 | e[3]) == reg) return true;
    }
    return false;
}

void TOscill::requestBlock() {
    if (FArea < 0) return;
    if (FRequested >= 0) {
        if (blockPending(FRequested)) return;
        // Its request is gone without an answer: sent as often as its code allows.
        if (!FBlockIn[FRequested / DriveReg::OsciBlockLength]) {
            loseBlock(FRequested);
            return;
        }
        FRequested = -1;
    }
    const auto next = std::find(FBlockIn.begin(), FBlockIn.end(), false);
    if (next == FBlockIn.end()) return;
    const int offset = static_cast<int>(next - FBlockIn.begin()) * DriveReg::OsciBlockLength;
    // A refusal of the queue (full, or the same read queued) is tried again next tick.
    if (FOwner.Send(D2->DevID(), 3, static_cast<uint16_t>(wStatr + offset),
                    DriveReg::OsciBlockLength, 2)) {
        FRequested = offset;
        wOffset = static_cast<uint16_t>(offset + DriveReg::OsciBlockLength);
    }
}

void TOscill::blockReply(uint16_t SendAdd) {
    const TCommLayer& comm = Core.Comm;
    const TReceBuf& rb = comm.ReceBuf;
    const TSendBuf& sb = comm.SendBuf;
    // Only an answer to a block read of the area being read is block data.
    if (FArea < 0 || areaOf(SendAdd) != FArea) return;
    if (rb[2] != 2 * DriveReg::OsciBlockLength || (sb[4] << 8 | sb[5]) != DriveReg::OsciBlockLength)
        return;
    const int offset = SendAdd - wStatr;
    if (offset % DriveReg::OsciBlockLength != 0) return;
    const int block = offset / DriveReg::OsciBlockLength;
    if (FBlockIn[block]) return;
    for (int k = 0; k < DriveReg::OsciBlockLength; ++k)
        FAreaRaw[offset + k] = static_cast<uint16_t>(rb[3 + 2 * k] << 8 | rb[4 + 2 * k]);
    FBlockIn[block] = true;
    OsciRecState = SendAdd;
    if (Core.Monitor->Visible && Core.Monitor->AddLine)
        Core.Monitor->AddLine(QTime::currentTime().toString(QStringLiteral("s:zzz ")) +
                              QString::asprintf(" CMD:%x ", SendAdd) +
                              BytesToHexText(rb.data(), 10));
    appendArea();
    if (std::all_of(FBlockIn.begin(), FBlockIn.end(), [](bool in) { return in; })) {
        chooseArea(FArea + 1);
        if (wStatr == Finished) {
            finishCapture();
            return;
        }
    }
    requestBlock();
}

void TOscill::appendArea() {
    // The drive records CH1..CH3 as analog inputs and CH4 as the speed; the speed is scaled
    // by the definition CH4 shows at a capture (the fourth).
    const TValueScale& k = Core.Scale;
    const TOsc_Rec* speed = OsciChannels.At(3);
    const double divisor = speed ? speed->Divisor() : 1.0;
    while (FAppended < DriveReg::OsciAreaLength &&
           FBlockIn[FAppended / DriveReg::OsciBlockLength]) {
        const double raw = FAreaRaw[FAppended];
        AppendPoint(FArea, FArea < 3 ? raw / k.Kp - k.KpOffset : raw / divisor);
        ++FAppended;
    }
    touch();
}

void TOscill::finishCapture() {
    stopRecording();
    OsciRecState = 0;
}

void TOscill::loseBlock(int offset) {
    const int channel = FArea + 1;
    const int missing = DriveReg::OsciAreaLength - FAppended;
    finishCapture();
    if (OnMessage)
        OnMessage(Core.English
                      ? QStringLiteral("CH%1: block at sample %2 not received, %3 samples "
                                       "missing (%4..999). The capture ended early.")
                            .arg(channel)
                            .arg(offset)
                            .arg(missing)
                            .arg(DriveReg::OsciAreaLength - missing)
                      : QStringLiteral("CH%1：第 %2 个采样起的数据块未收到，缺少 %3 个采样点"
                                       "（%4..999），波形读取提前结束。")
                            .arg(channel)
                            .arg(offset)
                            .arg(missing)
                            .arg(DriveReg::OsciAreaLength - missing));
}

void TOscill::flashBottomAxis(int x_Val, int fix) {
    Axes.flashBottomAxis(x_Val, fix, XIndex);
    Cursors.CurIdx1 = Axes.ShowLen_X / 3;
    Cursors.CurIdx2 = Axes.ShowLen_X - Axes.ShowLen_X / 3;
    touch();
}

TAxisRange TOscill::ShownBottom() const {
    if (!Axes.Bottom.Automatic) return Axes.Bottom;
    size_t count = 0;
    for (int c = 0; c < Channels; ++c)
        if (Marked[c]) count = std::max(count, Curves[c].size());
    return {0, std::max(1.0, double(count) - 1), true};
}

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

void TOscill::AutoScaleClick() {
    const int count = static_cast<int>(Curves[0].size());
    if (AutoScaleTag == 0 && count > 0) {
        Axes.Left.Automatic = true;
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
            k.Sel_Line = 3 - k.Sel_Line;
        }
        if (bottomValue > -1) {
            const int idx = static_cast<int>(std::nearbyint(bottomValue));
            (k.Sel_Line == 1 ? k.CurIdx1 : k.CurIdx2) = idx;
            status = QString::number(idx);
            for (int c = 0; c < Channels; ++c)
                if (Marked[c]) measureVertical(c);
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

double TOscill::rmsOf(int c) const {
    const bool between = Cursors.b_cursor == TScopeCursors::Vertical;
    const int first = between ? std::min(Cursors.CurIdx1, Cursors.CurIdx2) : 0;
    const int last =
        between ? std::max(Cursors.CurIdx1, Cursors.CurIdx2) : int(Curves[c].size()) - 1;
    return RootMeanSquare(Curves[c], first, last).value_or(0.0);
}

void TOscill::writeTail(int c, const TOsc_Rec& d, std::optional<int> clampDot) {
    std::array<QString, PGridCol::Count>& row = PGrid[c + 1];
    row[PGridCol::Unit] = d.unit1;
    d_RMS[c] = rmsOf(c);
    row[PGridCol::Rms] = ScaledText(d_RMS[c], d, clampDot).value_or(QString());
    const std::optional<TCurveSpan> span = SpanOf(Curves[c]);
    row[PGridCol::Max] = span ? ScaledText(span->Max, d, clampDot).value_or(QString()) : QString();
    row[PGridCol::Min] = span ? ScaledText(span->Min, d, clampDot).value_or(QString()) : QString();
}

void TOscill::measureVertical(int c) {
    if (!PanelVisible || Item_I[c] >= MeasuredChannels) return;
    const TOsc_Rec* d = ChannelOf(c);
    if (!d) return;
    const std::vector<double>& curve = Curves[c];
    const int count = static_cast<int>(curve.size());
    const int i1 = Cursors.CurIdx1, i2 = Cursors.CurIdx2;
    if (i1 < 0 || i1 >= count) return;
    std::array<QString, PGridCol::Count>& row = PGrid[c + 1];
    if (d->dot > 4 && !d->IsAnalogInput()) {
        row[PGridCol::Unit] = d->unit1;
        return;
    }
    const double line1 = curve[i1];
    row[PGridCol::Line1] = *ScaledText(line1, *d);
    if (i2 >= 0 && i2 < count) {
        row[PGridCol::Line2] = *ScaledText(curve[i2], *d);
        row[PGridCol::Diff] = *ScaledText(line1 - curve[i2], *d);
    } else {
        row[PGridCol::Line2].clear();
        row[PGridCol::Diff].clear();
    }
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
    const bool timed = MsPerPoint > 0.001;
    QStringList header{QStringLiteral("Sample")};
    if (timed) header << QStringLiteral("Time (ms)");
    size_t rows = 0;
    std::vector<int> shown;
    for (int c = 0; c < Channels; ++c) {
        if (!Marked[c]) continue;
        shown.push_back(c);
        rows = std::max(rows, Curves[c].size());
        const TOsc_Rec* d = ChannelOf(c);
        QString title = QStringLiteral("CH%1").arg(c + 1);
        if (d) title += QLatin1Char(' ') + d->name1;
        if (d && !d->unit1.isEmpty()) title += QStringLiteral(" (") + d->unit1 + QLatin1Char(')');
        // A name holding the separator or a quote is quoted.
        if (title.contains(QLatin1Char(',')) || title.contains(QLatin1Char('"')))
            title = QLatin1Char('"') + title.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                    QLatin1Char('"');
        header << title;
    }
    QString out = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (size_t i = 0; i < rows; ++i) {
        QStringList line{QString::number(i)};
        if (timed) line << QString::number(i * MsPerPoint, 'f', 3);
        for (int c : shown) {
            const TOsc_Rec* d = ChannelOf(c);
            if (i >= Curves[c].size())
                line << QString();
            else if (d)
                line << ScaledText(Curves[c][i], *d, FourDecimals)->trimmed();
            else
                line << QString::number(Curves[c][i]);
        }
        out += line.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

TWaveSave TOscill::WaveToSave() const {
    TWaveSave save;
    save.ModeType = D2 ? D2->sType : QString();
    save.IntervalMs = DurationMs;
    for (int c = 0; c < Channels; ++c) {
        if (!Marked[c]) continue;
        save.IndCH[c] = Item_I[c];
        save.Samples[c] = Curves[c];
    }
    return save;
}

QStringList TOscill::OpenWave(const TWaveRead& read) {
    QStringList problems;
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
        if (XIndex > 0) MsPerPoint = double(DurationMs) / XIndex;
        Lab_Y = QString::asprintf("%.1f s", DurationMs / 1000.0);
    }
    Measure();
    return problems;
}
