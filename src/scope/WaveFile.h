#pragma once
// Waveform files: the oscilloscope's shown curves kept as INI-style text in Data/, so that a
// recording can be measured later or sent to a colleague. Section SYS holds the drive's series
// (ModeType), the recording's duration (IntervalMs) and each curve's channel definition
// (IndCH1..IndCH4); section Record<n> holds curve n's samples in chunks under the keys 1, 2,
// ...: the first 501 samples, then 500 a chunk, each sample four hex digits of its value in
// thousandths as a 16-bit two's-complement number.

#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class QIODevice;

namespace WaveFile {
constexpr int Curves = 4;
constexpr int FirstChunk = 501;
constexpr int Chunk = 500;
// Characters of a chunk decoded; a longer chunk is cut there.
constexpr int MaxChunkChars = 20000;
// What four hex digits of thousandths hold.
constexpr double Lowest = -32.768;
constexpr double Highest = 32.767;
} // namespace WaveFile

// What a save writes.
struct TWaveSave {
    QString ModeType;
    int IntervalMs = 0;
    // The shown curves: channel-definition index and samples; absent for hidden curves.
    std::array<std::optional<int>, WaveFile::Curves> IndCH;
    std::array<std::vector<double>, WaveFile::Curves> Samples;
};

// The chunks of a curve. A value outside Lowest..Highest is stored at that limit rather than
// wrapped; saturated tells whether one was.
QStringList EncodeWaveChunks(const std::vector<double>& samples, bool* saturated = nullptr);
// The whole file's text; saturated[n] tells whether curve n + 1 held a value out of range.
QByteArray WaveFileText(const TWaveSave& save,
                        std::array<bool, WaveFile::Curves>* saturated = nullptr);
// Writes the file through a temporary file renamed over the target, so a failed save never
// leaves half a recording in place of a good one.
TResult SaveWaveFile(const QString& path, const TWaveSave& save,
                     std::array<bool, WaveFile::Curves>* saturated = nullptr);

// What an open found.
struct TWaveRead {
    // The file has a SYS section with ModeType, IntervalMs or an IndCH key.
    bool IsWave = false;
    QString ModeType;
    std::optional<int> IntervalMs;
    std::array<std::optional<int>, WaveFile::Curves> IndCH;
    // Each curve's samples, chunk after chunk from key 1 up to the first missing or empty key
    // or a chunk that is not hex text, at most maxPoints.
    std::array<std::vector<double>, WaveFile::Curves> Samples;
    // Characters of the last chunk text read for each curve (0 when reading ended at a missing
    // key).
    std::array<int, WaveFile::Curves> LastTextLength{};
    // Why a curve's samples end early, empty when they do not: a chunk that is not hex text,
    // or more samples than a curve holds.
    std::array<QString, WaveFile::Curves> Problem;
};

// Decodes a chunk: pairs of hex digits (either case), two bytes to a sample, at most
// MaxChunkChars characters; an odd trailing digit or byte is ignored. Appends at most room
// samples; false, appending nothing, when the text holds a character that is no hex digit.
bool DecodeWaveChunk(QStringView text, std::vector<double>& out, size_t room);

// Reads a waveform file. Memory stays bounded whatever the file holds: lines are read up to
// the chunk limit, and a curve keeps at most maxPoints samples. Fails only when the file
// cannot be read; a file of other content answers IsWave false.
TResult ReadWaveFile(const QString& path, int maxPoints, TWaveRead& read);
void ParseWaveFile(QIODevice& in, int maxPoints, TWaveRead& read);
