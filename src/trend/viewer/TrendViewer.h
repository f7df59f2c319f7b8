#pragma once
// What the trend window does, apart from drawing: it opens a recording, offers its drives and
// their values, keeps the curves chosen and the stretch of time shown, fetches the points to
// draw for a width in pixels, the events on show, the values at the cursor, and exports the
// shown curves as CSV. TTrendF shows it; tests drive it headless.

#include "common/Result.h"
#include "trend/TrendArchive.h"
#include "trend/TrendCsv.h"
#include "trend/TrendTypes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A curve on show and the colour it is drawn in (an index into the window's palette).
struct TTrendShown {
    TTrendCurve Curve;
    int Colour = 0;
};

class TTrendViewer {
public:
    // Shown curves take the colours 0 .. Colours - 1, the lowest free one first.
    static constexpr int Colours = 8;
    // The narrowest stretch shown: single replies stand apart at a few seconds.
    static constexpr int64_t MinSpanMs = 5000;
    // A curve is broken, and has no value at the cursor, where its drive was silent for
    // longer than this or three of its poll cycles, whichever is longer (a drive on a full
    // slow bus is polled every few seconds).
    static constexpr int64_t MinGapMs = 5000;

    explicit TTrendViewer(bool english);
    ~TTrendViewer();
    TTrendViewer(const TTrendViewer&) = delete;
    TTrendViewer& operator=(const TTrendViewer&) = delete;

    // A recording folder or one file of it. On success the drives are those of the new
    // recording, no curve is shown and the whole recording is in view; on failure what was
    // open stays open.
    TResult Open(const QString& path);
    // Reads again what has been recorded since; the curves stay. Following, the newest time
    // comes into view at the right edge, the width of the view kept.
    TResult Reload();
    bool IsOpen() const { return FOpen; }
    QString Path() const;
    // What could not be read, and why: files, and damaged parts of files (found as they
    // are read).
    QStringList Problems() const;
    // What a reader should know of what is shown (the default scale of old files).
    QStringList Notes() const;
    const TTrendArchive& Archive() const { return *FArchive; }

    // Choosing: the drives in address order, "name (地址 N)", and their values,
    // "运行频率 (Hz)".
    const std::vector<TTrendDrive>& Drives() const { return FDrives; }
    const TTrendDrive* DriveOf(const QString& driveKey) const;
    QString DriveText(const TTrendDrive& drive) const { return drive.Text(FEnglish); }
    static QString ValueText(const TTrendValue& value);

    // The curves on show, in the order they were added. A value is named by its position
    // and dot code within its drive. Adding answers false for a value the drive has not or
    // a curve already shown.
    const std::vector<TTrendShown>& Shown() const { return FShown; }
    bool AddCurve(const QString& driveKey, uint8_t ind, uint8_t dot);
    void RemoveCurve(const QString& driveKey, uint8_t ind, uint8_t dot);
    bool IsShown(const QString& driveKey, uint8_t ind, uint8_t dot) const;
    // "Fan (地址 1) 运行频率".
    QString CurveText(const TTrendShown& shown) const;

    // The stretch of time in view, ms since the epoch. It is kept at least MinSpanMs wide,
    // no wider than the recording and within it (a recording shorter than MinSpanMs is
    // centred).
    int64_t From() const { return FFrom; }
    int64_t To() const { return FTo; }
    void SetRange(int64_t from, int64_t to);
    void ZoomAll();
    // factor < 1 narrows the view, > 1 widens it; the time at stays where it is on screen.
    // Following, the right edge stays at the newest time.
    void Zoom(double factor, int64_t at);
    // Moves the view by a fraction of its width, positive towards later times.
    void Pan(double fraction);
    // Following keeps the newest time at the right edge through every Reload; moving the
    // view away from it ends following.
    bool Following() const { return FFollow; }
    void SetFollow(bool on);

    // For each shown curve (in Shown() order) the points over the view for a chart widthPx
    // pixels wide: every reply when there are few, else ranges of replies, about one a pixel.
    std::vector<std::vector<TTrendPoint>> Curves(int widthPx) const;
    // The longest silence of a shown curve's drive that is no gap, around the view: by the
    // drive's own poll cycle there.
    int64_t MaxGapMs(size_t shown) const;
    // Whether a curve is broken between two neighbouring points: the drive was silent for
    // longer than maxGapMs between them.
    static bool Gap(const TTrendPoint& before, const TTrendPoint& after, int64_t maxGapMs);
    // The events in view, and the short text a mark of one carries: "故障停机 Fan".
    std::vector<TTrendEvent> Events() const;
    QString EventLabel(const TTrendEvent& event) const;

    // The cursor: a time, and each shown curve's value there ("—" for none).
    std::optional<int64_t> Cursor() const { return FCursor; }
    void SetCursor(int64_t t) { FCursor = t; }
    void ClearCursor() { FCursor.reset(); }
    std::vector<QString> CursorValues() const;
    // The read-out: the cursor's time, then a line a shown curve, "Fan (地址 1) 运行频率:
    // 12.34 Hz"; empty without a cursor.
    QString CursorText() const;

    // The shown curves over the view as CSV (UTF-8 with a byte-order mark, so that
    // spreadsheets read the names); a file that could not be written fails with the reason.
    TResult ExportCsv(const QString& fileName) const;
    std::vector<TTrendCurve> ShownCurves() const;

    // The axis labels' format for a view of span ms, from "yyyy-MM-dd" for weeks down to
    // "hh:mm:ss.zzz" for seconds; with the date when the view crosses midnight.
    static QString TimeFormat(int64_t from, int64_t to);
    // A value as the monitor panel prints it, by its dot code.
    static QString ValueNumberText(double value, uint8_t dot);
    // The cursor's time as it reads, local: "yyyy-MM-dd hh:mm:ss.zzz".
    static QString TimeText(int64_t t);

private:
    // The recording's first and last time, widened around its middle to MinSpanMs.
    std::pair<int64_t, int64_t> bounds() const;
    void afterRead();
    int freeColour() const;

    bool FEnglish;
    std::unique_ptr<TTrendArchive> FArchive;
    bool FOpen = false;
    std::vector<TTrendDrive> FDrives;
    std::vector<TTrendShown> FShown;
    int64_t FFrom = 0;
    int64_t FTo = 0;
    bool FFollow = false;
    std::optional<int64_t> FCursor;
};
