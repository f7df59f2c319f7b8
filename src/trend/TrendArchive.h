#pragma once
// Reading a trend recording: a folder of day files as the recorder writes them, or one such
// file copied from another machine. What cannot be read is skipped and named in Problems(),
// the rest is read: a file that is no recording (or of an unknown format) is skipped whole;
// in a damaged file every block of replies that can be read is, and a damaged page costs
// only what was stored in it. Damage inside a file is found as its parts are read, so
// Problems() may name more after a question than before it.

#include "TrendTypes.h"
#include "common/ValueFormat.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TTrendArchive {
public:
    TTrendArchive();
    ~TTrendArchive();
    TTrendArchive(const TTrendArchive&) = delete;
    TTrendArchive& operator=(const TTrendArchive&) = delete;

    // A folder (every recording file in it) or one file. False with LastError() when nothing
    // in it can be read; true when at least one file could be, with Problems() naming the
    // others. Reopening reads what has been recorded since.
    bool Open(const QString& path);
    QString LastError() const;
    // What could not be read: files skipped, and in the files read, blocks of replies and
    // other rows lost to damaged pages.
    QStringList Problems() const;
    // What a reader should know of what was read: analog inputs of files recorded before the
    // scaling was kept in them are shown with the default scale.
    QStringList Notes() const;
    QString Path() const;

    // Every drive of the recording, merged across files by Key(), in address order; a
    // drive's values are the union of those recorded for it.
    std::vector<TTrendDrive> Drives() const;
    // First and last time recorded; {0, 0} when empty.
    std::pair<int64_t, int64_t> Span() const;

    // The value (drive key, position, dot code) in [from, to]: every reply when they are no
    // more than maxPoints, else ranges of replies: the file's ranges of ten seconds or of a
    // minute when they give at least an eighth of maxPoints, else ranges gathered from the
    // replies; never more than 2 * maxPoints points. In time order. Values are as the
    // monitor panel showed them, with the scaling they were recorded with.
    std::vector<TTrendPoint> Series(const QString& driveKey, uint8_t ind, uint8_t dot, int64_t from,
                                    int64_t to, int maxPoints) const;
    // A value of a drive, for asking for several at once.
    struct TCurveKey {
        QString DriveKey;
        uint8_t Ind = 0;
        uint8_t Dot = 0;
    };
    // Series of each curve, reading the recording once for all of them (a chart's redraw).
    std::vector<std::vector<TTrendPoint>> Series(const std::vector<TCurveKey>& curves, int64_t from,
                                                 int64_t to, int maxPoints) const;
    // Every reply in [from, to] that holds one of the curves' values, in time order within
    // each file: the curve, the time, the register words from the value's position (count of
    // them) and the scaling the reply was recorded with.
    using TReplyFn = std::function<void(size_t curve, int64_t t, const uint16_t* words, int count,
                                        const TValueScale& scale)>;
    void Replies(const std::vector<TCurveKey>& curves, int64_t from, int64_t to,
                 const TReplyFn& fn) const;
    // The value at time t: the last reply at or before t, none before the first or when the
    // drive was silent for more than maxGapMs before t.
    std::optional<double> ValueAt(const QString& driveKey, uint8_t ind, uint8_t dot, int64_t t,
                                  int64_t maxGapMs = 5000) const;
    // How often the value was replied around [from, to]: the time between replies in the
    // minute around it that had the most of them; 0 when none are recorded there.
    int64_t CycleMs(const QString& driveKey, uint8_t ind, uint8_t dot, int64_t from,
                    int64_t to) const;
    // Events in [from, to], in time order.
    std::vector<TTrendEvent> Events(int64_t from, int64_t to) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
