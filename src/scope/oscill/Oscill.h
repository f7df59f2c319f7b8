#pragma once
// What the oscilloscope window does, apart from drawing: it records up to four curves of one
// drive, live from the drive's polled monitor data or as a capture the drive records on a
// trigger and the window reads back in blocks, keeps the X window and Y range of the chart,
// the cursors and the measurement grid. TOscillF shows it; tests drive it headless.

#include "CaptureBlocks.h"
#include "ScopeAxes.h"
#include "ScopeMeasure.h"
#include "devices/DevListClass.h"
#include "scope/OsciChannels.h"
#include "scope/WaveFile.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TDeviceClass;
struct TCsvRead;
class TMainCore;
struct TSettings;
struct TWindowLayout;

// One write of the trigger set-up: the capture waits until the drive took every one.
struct TArmWrite {
    uint16_t Reg = 0;
    uint16_t Value = 0;
};

class TOscill {
public:
    static constexpr int Channels = 4;
    static constexpr int MaxPoints = 13800; // a curve holds at most this many points
    static constexpr int Timer1Ms = 100;    // status poll of a triggered capture
    // A curve whose channel index is at or above this takes no samples.
    static constexpr uint8_t SkipChannel = 127;
    // Channel indexes below this are measured and restored from waveform files.
    static constexpr int MeasuredChannels = 19;
    static constexpr uint16_t StateWaiting = 0x1105;
    static constexpr uint16_t StateComplete = 0x1106;
    static constexpr uint16_t Finished = 6; // wStatr once every marked area is read

    explicit TOscill(TMainCore& core);
    ~TOscill();
    TOscill(const TOscill&) = delete;
    TOscill& operator=(const TOscill&) = delete;

    TMainCore& Core;
    TOsciChannels OsciChannels;

    // Acquisition.
    TDeviceClass* D2 = nullptr; // the drive recorded
    bool RecordWave = false;
    std::optional<int64_t> startTime;       // NowMs at a live start; none for a triggered capture
    int XIndex = 0;                         // live sampling passes since the start
    uint16_t OsciRecState = 0;              // progress of a triggered capture
    uint16_t wStatr = 0;                    // record area being read; Finished; 0 when idle
    uint16_t wOffset = 0;                   // offset of the next block to request in the area
    std::array<uint8_t, Channels> Item_I{}; // channel definition of CH1..CH4
    std::array<double, Channels> d_RMS{};   // root mean square shown in the grid
    uint16_t TrigLevelRaw = 0;
    uint16_t TrigInterval = 100;
    double MsPerPoint = 1.0;
    int DurationMs = 0;
    bool Timer1Enabled = false;
    bool ButOKStops = false; // But_OK reads "停止" / "Stop"
    // While a live recording runs, only the recorded drive is polled.
    bool PollOnlyRecorded = false;

    // The curves and whether each is marked (shown).
    std::array<std::vector<double>, Channels> Curves;
    std::array<bool, Channels> Marked{true, true, true, true};

    // Display and measurement.
    TScopeAxes Axes;
    TScopeCursors Cursors;
    TMeasureGrid PGrid;
    bool PanelVisible = true;     // Panel2, the measurement panel
    bool VerticalSelected = true; // RadioButton1 rather than RadioButton2
    int AutoScaleTag = 0;         // Button2: 1 while the axes follow the data
    QString Lab_X;                // time between the vertical cursors
    QString Lab_Y;                // duration of the recording

    // RMS, Max and Min over the samples between the vertical cursors rather than the whole
    // curve.
    bool MeasureBetween = true;

    // Told when the recorded drive changed (another drive, or its name or address).
    std::function<void()> OnDeviceChanged;
    // The window: the clock, messages to show the user (outside the reply handler), and
    // Timer1.
    std::function<int64_t()> NowMs;
    std::function<void(const QString&)> OnMessage;
    std::function<void(bool on)> OnTimer1;

    // Changes whenever something the window shows changed; the window redraws on a change.
    uint64_t Revision() const { return FRevision; }
    // Changes when a curve was emptied or replaced rather than appended to.
    uint64_t CurveEpoch(int c) const { return FEpoch[c]; }

    // First show: the channel file, the stored layout (channel indexes and marks), the grid
    // headers and the start window of 1000 samples. chartWidth and chartHeight place the
    // cursors.
    void FirstShow(const TWindowLayout& layout, int chartWidth, int chartHeight);
    // Every show: the current device becomes the recorded one; nothing records. Curves of
    // another drive go: nothing on show belongs to a drive other than D2.
    void Show();
    // Whether a show would change the recorded drive while curves are held.
    bool ShowWouldClear() const;
    // The window closes: recording and the capture stop, polling runs again.
    void Close();
    // The main window's close: the oscilloscope's keys into the settings.
    void StoreSettings(TSettings& s) const;

    // But_OK: starts a live recording, or stops whatever records.
    void ButOKClick();
    // A triggered capture: the set-up writes go to the drive, and once the drive has taken
    // every one the curves are emptied, CH1..CH4 take definitions 0..3 and the status poll
    // starts. A write refused or not answered ends it with a message naming the write; the
    // curves shown stay as they were. Without writes the drive was armed already.
    void StartTriggeredCapture(const std::vector<TArmWrite>& arming = {});
    // The set-up writes still wait for the drive.
    bool Arming() const { return !FArming.empty(); }
    // A capture whose reading ended with blocks missing: the drive still holds them, and
    // ReadAgain reads just those, without arming it again.
    bool CanReadAgain() const;
    void ReadAgain();
    // A reply of a drive (every reply while a live recording runs, the answers to the
    // capture's own reads otherwise); SendAdd is the register its request started at.
    void RecPro(TDeviceClass* Sender, const TReply& reply);
    // Timer1, every 100 ms while a triggered capture runs.
    void Timer1Tick();

    // Re-windows the X axis (the window length x_Val, fix divisions of lead past the newest
    // sample) and puts the cursor indexes at its thirds.
    void flashBottomAxis(int x_Val, int fix);
    // The ranges the chart shows: an automatic axis spans the data.
    TAxisRange ShownBottom() const;
    TAxisRange ShownLeft() const;

    // Buttons on the chart; each answers the status-panel text, empty for none.
    void UpClick();
    void DownClick();
    QString AddClick();
    QString DecClick();
    void LeftClick();
    void RightClick();
    void AutoScaleClick();
    // The user zoomed by dragging a rectangle: the chart's new ranges.
    void DragZoomed(const TAxisRange& bottom, const TAxisRange& left);

    // Measurement panel.
    void CursorButtonClick();
    void CloseMeasurePanel();
    void SelectVertical(bool vertical);
    // Mouse on the chart: pixel position; the axis values at it; inside the plotting area.
    // Press answers whether a line was caught (the drag zoom is then off).
    bool MousePress(int x, int y);
    // Answers the status-panel text, empty for none.
    QString MouseMove(int x, int y, double bottomValue, double leftValue, bool inside);
    void MouseRelease() { Cursors.Release(); }
    // Runs the measurement of the current cursor mode for every shown curve.
    void Measure();
    // RMS, Max and Min between the cursors, or over the whole curve.
    void SetMeasureBetween(bool between);

    // Grid double-clicks.
    void ToggleMark(int row);
    void SetChannel(int row, int index);
    // The grid's header row was resized.
    void GridResized();

    // Waveform files: what a save writes (the shown curves with their channels, the drive's
    // series and the duration), and taking an opened file: each curve the file names below
    // MeasuredChannels is marked, assigned and replaced; the others keep theirs. Answers what
    // the user should be told about curves read short.
    TWaveSave WaveToSave() const;
    QStringList OpenWave(const TWaveRead& read);

    // The shown curves as comma-separated text (UTF-8 with a byte-order mark, so that
    // spreadsheets read the names): sample, time when known, then a column a shown curve in
    // the units the grid prints.
    QByteArray CurvesCsv() const;
    // Taking such a text again: each curve it holds whose channel this installation knows is
    // marked, assigned and replaced, with the file's time base; the others keep theirs.
    // Answers what the user should be told.
    QStringList OpenCurvesCsv(const TCsvRead& read);

    // The owner of the oscilloscope's requests (status and block reads, trigger writes).
    const TReplyOwner& Owner() const { return FOwner; }

    // The definition curve c shows, nullptr when its index names none.
    const TOsc_Rec* ChannelOf(int c) const { return OsciChannels.At(Item_I[c]); }
    // Empties curve c.
    void ClearCurve(int c);
    // Appends a value to curve c; false when the curve is full.
    bool AppendPoint(int c, double value);

private:
    void touch() { ++FRevision; }
    void setButOK(bool stops);
    void startLive();
    void stopRecording();
    // The live recording hears every reply of every drive while it runs.
    void listenLive(bool on);
    void liveSample();
    void refreshTimeBase();
    void ownReply(TDeviceClass* dev, const TReply& reply);
    void ownFailure(uint32_t id, std::optional<uint8_t> exception);
    void sendArming();
    void armingFailed(const TArmWrite& write, const QString& why);
    void beginCapture();
    void statusReply(const TReply& reply);
    void blockReply(const TReply& reply);
    void requestBlock();
    void appendArea(int area);
    void endReading();
    void finishCapture();
    void clearValues();
    void setTimer1(bool on);
    void measureVertical(int c);
    void measureHorizontal(int c);
    void writeTail(int c, const TOsc_Rec& d, std::optional<int> clampDot);
    void showNames();
    // The samples RMS, Max and Min cover: first and last index.
    std::pair<int, int> spanOf(int c) const;

    uint64_t FRevision = 1;
    std::array<uint64_t, Channels> FEpoch{};
    TReplyOwner FOwner;
    TSubscription FLiveWatch;
    TDeviceRemovalWatch FRemovalWatch;
    TSubscription FChangeWatch;
    // The set-up writes waiting for the drive, by request.
    struct TArming {
        TArmWrite Write;
        uint32_t Id = 0;
    };
    std::vector<TArming> FArming;
    uint32_t FStatusId = 0;
    // The capture's blocks, how many samples of each area are on its curve, the block whose
    // read is under way, and reads in a row that went unanswered.
    TCaptureBlocks FBlocks;
    std::array<int, Channels> FAppended{};
    uint32_t FBlockId = 0;
    int FBlockArea = -1;
    int FBlockIndex = -1;
    int FSilentBlocks = 0;
};
