/*
 * Keeps the state behind a trend chart: the archive being read, the curves picked from it, the
 * time range on screen, the cursor and whether the view follows the recording's end. Open fills
 * the drive list that AddCurve picks from; Reload later refreshes it and the drive copies the
 * curves hold. Zooming, panning and following all end in SetRange, which alone writes FFrom and
 * FTo and keeps them inside the recording. Curves, events and the export are then read from the
 * archive for that range. Times are milliseconds since the epoch.
 */
#include "TrendViewer.h"

#include "common/LangText.h"
#include "common/SaveFile.h"
#include "common/ValueFormat.h"
#include "params/ParamText.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

// The archive exists from the start, so FArchive is never null and bounds() can be called before a
// recording is open.
TTrendViewer::TTrendViewer(bool english)
    : FEnglish(english)
    , FArchive(std::make_unique<TTrendArchive>()) {}

TTrendViewer::~TTrendViewer() = default;

TResult TTrendViewer::Open(const QString& path) {
    // A fresh archive, so that a recording that cannot be read leaves the one shown intact.
    auto archive = std::make_unique<TTrendArchive>();
    if (!archive->Open(path)) {
        const QString why = archive->LastError();
        return TResult::Failure(why.isEmpty() ? LangText(FEnglish, "无法打开趋势记录：",
                                                         "Cannot open the trend recording: ") +
                                                    path
                                              : why);
    }
    FArchive = std::move(archive);
    // Set before ZoomAll, because SetRange fits a range to the recording only while FOpen is true.
    FOpen = true;
    FDrives = FArchive->Drives();
    FShown.clear();
    FCursor.reset();
    ZoomAll();
    return TResult::Success();
}

// Opens the same archive object again on its own path. On failure it returns before the drive
// list, the curves or the range are touched. A curve whose drive is no longer listed keeps its old
// copy of the drive.
TResult TTrendViewer::Reload() {
    if (!FOpen)
        return TResult::Failure(LangText(FEnglish, "没有打开的趋势记录", "No recording open"));
    if (!FArchive->Open(FArchive->Path())) return TResult::Failure(FArchive->LastError());
    FDrives = FArchive->Drives();
    // The curves keep their drives' identities from before; the drives only gain values.
    for (TTrendShown& s : FShown)
        if (const TTrendDrive* d = DriveOf(s.Curve.DriveKey)) s.Curve.Drive = *d;
    // The width shown is kept. When following, the window slides to the new end: 40000 to 100000
    // becomes 42000 to 102000 once the recording reaches 102000. Otherwise the same range is set
    // again, to be fitted to the bounds just read.
    const int64_t span = FTo - FFrom;
    if (FFollow) {
        const int64_t last = bounds().second;
        SetRange(last - span, last);
    } else {
        SetRange(FFrom, FTo);
    }
    return TResult::Success();
}

QString TTrendViewer::Path() const {
    return FOpen ? FArchive->Path() : QString();
}

QStringList TTrendViewer::Problems() const {
    return FOpen ? FArchive->Problems() : QStringList();
}

QStringList TTrendViewer::Notes() const {
    return FOpen ? FArchive->Notes() : QStringList();
}

// The pointer leads into FDrives and must not be kept across Open or Reload, which assign that
// list anew. Null when no drive has the key.
const TTrendDrive* TTrendViewer::DriveOf(const QString& driveKey) const {
    const auto it =
        std::ranges::find_if(FDrives, [&](const TTrendDrive& d) { return d.Key() == driveKey; });
    return it == FDrives.end() ? nullptr : &*it;
}

QString TTrendViewer::ValueText(const TTrendValue& value) {
    return value.Unit.isEmpty() ? value.Name
                                : value.Name + QStringLiteral(" (") + value.Unit + QLatin1Char(')');
}

// Refuses an unknown drive, a value the drive does not have and a curve already shown, so key, Ind
// and Dot together identify one entry of FShown.
bool TTrendViewer::AddCurve(const QString& driveKey, uint8_t ind, uint8_t dot) {
    const TTrendDrive* drive = DriveOf(driveKey);
    if (!drive || IsShown(driveKey, ind, dot)) return false;
    const auto value = std::ranges::find_if(
        drive->Values, [&](const TTrendValue& v) { return v.Ind == ind && v.Dot == dot; });
    if (value == drive->Values.end()) return false;
    FShown.push_back({{driveKey, *drive, *value}, freeColour()});
    return true;
}

// Removing a curve moves the later ones down, so indexes into FShown, as MaxGapMs takes them,
// change. Its colour becomes free for the next curve.
void TTrendViewer::RemoveCurve(const QString& driveKey, uint8_t ind, uint8_t dot) {
    std::erase_if(FShown, [&](const TTrendShown& s) {
        return s.Curve.DriveKey == driveKey && s.Curve.Value.Ind == ind && s.Curve.Value.Dot == dot;
    });
}

bool TTrendViewer::IsShown(const QString& driveKey, uint8_t ind, uint8_t dot) const {
    return std::ranges::any_of(FShown, [&](const TTrendShown& s) {
        return s.Curve.DriveKey == driveKey && s.Curve.Value.Ind == ind && s.Curve.Value.Dot == dot;
    });
}

// The lowest colour not in use, so a removed curve's colour is given out again first. With all of
// them taken, colours repeat by the number of curves.
int TTrendViewer::freeColour() const {
    for (int c = 0; c < Colours; ++c)
        if (std::ranges::none_of(FShown, [c](const TTrendShown& s) { return s.Colour == c; }))
            return c;
    return static_cast<int>(FShown.size() % Colours);
}

QString TTrendViewer::CurveText(const TTrendShown& shown) const {
    return shown.Curve.Drive.Text(FEnglish) + QLatin1Char(' ') + shown.Curve.Value.Name;
}

// A recording shorter than MinSpanMs is widened about its middle: were MinSpanMs 1000, 5000 to
// 5200 would give 4600 to 5600. The result is thus never narrower than MinSpanMs, which SetRange
// needs for its limits to agree.
std::pair<int64_t, int64_t> TTrendViewer::bounds() const {
    auto [first, last] = FArchive->Span();
    if (last - first < MinSpanMs) {
        first = (first + last) / 2 - MinSpanMs / 2;
        last = first + MinSpanMs;
    }
    return {first, last};
}

// Settles the width first, then the place. In a recording from 0 to 10000, asking for 8000 to
// 12000 gives 6000 to 10000: the range is pushed back inside with its width kept, not cut off.
void TTrendViewer::SetRange(int64_t from, int64_t to) {
    if (to < from) std::swap(from, to);
    int64_t span = std::max(to - from, MinSpanMs);
    if (FOpen) {
        const auto [first, last] = bounds();
        span = std::min(span, last - first);
    }
    // A span clamped keeps its middle.
    if (span != to - from) from = from + (to - from) / 2 - span / 2;
    // The width was capped to the bounds above, so last - span is not below first, as std::clamp
    // requires. A range ending before the recording's end stops following; one that reaches the
    // end does not start it again.
    if (FOpen) {
        const auto [first, last] = bounds();
        from = std::clamp(from, first, last - span);
        if (from + span < last) FFollow = false;
    }
    FFrom = from;
    FTo = from + span;
}

void TTrendViewer::ZoomAll() {
    const auto [first, last] = bounds();
    SetRange(first, last);
}

// A factor below 1 shows less time, one above 1 shows more.
void TTrendViewer::Zoom(double factor, int64_t at) {
    const int64_t span = FTo - FFrom;
    // The width is limited here, before the scale is taken from it; otherwise the time under the
    // mouse would drift once a limit is reached.
    int64_t wanted = std::llround(static_cast<double>(span) * factor);
    wanted = std::max(wanted, MinSpanMs);
    if (FOpen) {
        const auto [first, last] = bounds();
        wanted = std::min(wanted, last - first);
    }
    // When following, the right edge is held instead of the mouse position, since a range ending
    // earlier would make SetRange drop the following.
    if (FFollow) {
        SetRange(FTo - wanted, FTo);
        return;
    }
    // The time under the mouse keeps its place on screen.
    const double scale = span > 0 ? static_cast<double>(wanted) / static_cast<double>(span) : 1;
    // From 0 to 10000 with factor 0.5 at 2000, the scale is 0.5 and the new range 1000 to 6000:
    // 2000 is still a fifth of the way in.
    const int64_t from = at - std::llround(static_cast<double>(at - FFrom) * scale);
    SetRange(from, from + wanted);
}

// The fraction is of the width shown, positive towards later times: 0.25 of 8000 ms moves by 2000
// ms. At either end of the recording SetRange stops the move without narrowing the range.
void TTrendViewer::Pan(double fraction) {
    const int64_t shift = std::llround(static_cast<double>(FTo - FFrom) * fraction);
    SetRange(FFrom + shift, FTo + shift);
}

// The wish is remembered even with nothing open. Otherwise the window moves to the end of the
// recording at its present width.
void TTrendViewer::SetFollow(bool on) {
    FFollow = on;
    if (!on || !FOpen) return;
    const int64_t last = bounds().second;
    const int64_t span = FTo - FFrom;
    SetRange(last - span, last);
}

std::vector<std::vector<TTrendPoint>> TTrendViewer::Curves(int widthPx) const {
    if (!FOpen) return std::vector<std::vector<TTrendPoint>>(FShown.size());
    // All curves in one reading of the recording.
    std::vector<TTrendArchive::TCurveKey> keys;
    for (const TTrendShown& s : FShown)
        keys.push_back({s.Curve.DriveKey, s.Curve.Value.Ind, s.Curve.Value.Dot});
    // A chart not yet laid out may report no width, so at least one pixel is asked for.
    return FArchive->Series(keys, FFrom, FTo, std::max(widthPx, 1));
}

// Three cycles may pass before a curve counts as interrupted, but never less than MinGapMs: a
// cycle of 2000 ms allows 6000 if that is the larger. The cycle is asked for the range shown, so
// the limit can change with it.
int64_t TTrendViewer::MaxGapMs(size_t shown) const {
    if (!FOpen || shown >= FShown.size()) return MinGapMs;
    const TTrendValue& v = FShown[shown].Curve.Value;
    const int64_t cycle = FArchive->CycleMs(FShown[shown].Curve.DriveKey, v.Ind, v.Dot, FFrom, FTo);
    return std::max(MinGapMs, 3 * cycle);
}

// A point covers Span from its time on, so the gap counts from its end: T 1000 with Span 500 and a
// next point at 4000 leave 2500, which is no gap at a limit of 2500.
bool TTrendViewer::Gap(const TTrendPoint& before, const TTrendPoint& after, int64_t maxGapMs) {
    return after.T - (before.T + before.Span) > maxGapMs;
}

std::vector<TTrendEvent> TTrendViewer::Events() const {
    return FOpen ? FArchive->Events(FFrom, FTo) : std::vector<TTrendEvent>();
}

QString TTrendViewer::EventLabel(const TTrendEvent& event) const {
    const QString kind = TrendEventKindText(event.Kind, FEnglish);
    if (event.Kind == TTrendEventKind::Recording) {
        // The recorder says "start" or "stop" (and why it stopped); the mark says it in the
        // program's language.
        if (event.Code) return LangText(FEnglish, "开始记录", "recording started");
        // Skips the six characters of the prefix: "stop: disk full" gives the reason "disk full".
        // Text without the prefix gives no reason.
        const QString why =
            event.Text.startsWith(QStringLiteral("stop: ")) ? event.Text.mid(6) : QString();
        return LangText(FEnglish, "停止记录", "recording stopped") +
               (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    }
    // A negative jump brings its own minus sign, so only the plus is added: "+5 s" or "-5 s".
    if (event.Kind == TTrendEventKind::ClockJump)
        return kind + QStringLiteral(" %1%2 s")
                          .arg(event.Code > 0 ? QStringLiteral("+") : QString())
                          .arg(event.Code);
    const TTrendDrive* drive = DriveOf(event.DriveKey);
    QString label = kind;
    if (drive)
        label += QLatin1Char(' ') + (drive->Name.isEmpty() ? drive->Text(FEnglish) : drive->Name);
    // The state it was found in.
    if ((event.Kind == TTrendEventKind::StateAtStart || event.Kind == TTrendEventKind::Online) &&
        !event.Text.isEmpty())
        label += QStringLiteral(": ") + TrendStateText(event.Text, FEnglish);
    return label;
}

// One text for each shown curve, in the order of FShown, which CursorText relies on. A dash stands
// where there is no cursor or no value at it.
std::vector<QString> TTrendViewer::CursorValues() const {
    std::vector<QString> values;
    values.reserve(FShown.size());
    for (size_t i = 0; i < FShown.size(); ++i) {
        const TTrendShown& s = FShown[i];
        const TTrendValue& v = s.Curve.Value;
        const std::optional<double> at =
            FOpen && FCursor
                ? FArchive->ValueAt(s.Curve.DriveKey, v.Ind, v.Dot, *FCursor, MaxGapMs(i))
                : std::nullopt;
        values.push_back(at ? ValueNumberText(*at, v.Dot) : QStringLiteral("—"));
    }
    return values;
}

QString TTrendViewer::CursorText() const {
    if (!FCursor) return {};
    QStringList lines{TimeText(*FCursor)};
    const std::vector<QString> values = CursorValues();
    for (size_t i = 0; i < FShown.size(); ++i) {
        const QString& unit = FShown[i].Curve.Value.Unit;
        // Must be the same dash CursorValues writes, or a missing value would be given a unit.
        const bool none = values[i] == QStringLiteral("—");
        lines << CurveText(FShown[i]) + QStringLiteral(": ") + values[i] +
                     (none || unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<TTrendCurve> TTrendViewer::ShownCurves() const {
    std::vector<TTrendCurve> curves;
    curves.reserve(FShown.size());
    for (const TTrendShown& s : FShown) curves.push_back(s.Curve);
    return curves;
}

TResult TTrendViewer::ExportCsv(const QString& fileName) const {
    if (!FOpen || FShown.empty())
        return TResult::Failure(
            LangText(FEnglish, "没有显示的曲线，无可导出", "No curve is shown: nothing to export"));
    const QString text = TrendCsvText(*FArchive, ShownCurves(), FFrom, FTo, FEnglish);
    QByteArray data = text.toUtf8();
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding; without it
    // Chinese text may come out garbled. Added only if the text does not already begin with one.
    if (!text.startsWith(QChar(0xFEFF))) data.prepend("\xEF\xBB\xBF");
    return SaveWholeFile(fileName, data);
}

QString TTrendViewer::TimeFormat(int64_t from, int64_t to) {
    constexpr int64_t Second = 1000;
    constexpr int64_t Hour = 3600 * Second;
    constexpr int64_t Day = 24 * Hour;
    const int64_t span = to - from;
    if (span >= 7 * Day) return QStringLiteral("yyyy-MM-dd");
    if (span >= 3 * Day) return QStringLiteral("MM-dd\nhh:mm");
    const QString time = span < 20 * Second ? QStringLiteral("hh:mm:ss.zzz")
                         : span < 2 * Hour  ? QStringLiteral("hh:mm:ss")
                                            : QStringLiteral("hh:mm");
    // Compares local calendar days, not the width: ten minutes from 23:55 to 00:05 get the date
    // above the time, while ten minutes at noon show the time alone.
    const bool oneDay =
        QDateTime::fromMSecsSinceEpoch(from).date() == QDateTime::fromMSecsSinceEpoch(to).date();
    return oneDay ? time : QStringLiteral("MM-dd\n") + time;
}

QString TTrendViewer::ValueNumberText(double value, uint8_t dot) {
    // As the monitor panel prints the value, the analog inputs included.
    return TrendNumberText(value, dot);
}

QString TTrendViewer::TimeText(int64_t t) {
    return QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}
