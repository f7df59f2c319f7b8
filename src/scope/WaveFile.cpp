/*
 * Turns recorded curves into INI-style text and back. Saving runs WaveFileText, which packs each
 * curve through EncodeWaveChunks, and hands the bytes to SaveWholeFile. Reading takes two passes
 * inside ParseWaveFile: the first goes through the lines and collects the SYS keys and the decoded
 * chunks by number, the second joins each curve's chunks from key 1 upward and notes why a curve
 * stopped. Sizes are limited while collecting, so the second pass works on bounded data.
 */
#include "WaveFile.h"

#include "common/HexText.h"
#include "common/SaveFile.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {
const QString Sys = QStringLiteral("SYS");

// Sets saturated when the value is clamped but never clears it, so one flag can gather the result
// of a whole curve. 40.0 becomes 40000 and is returned as 32767.
int16_t thousandths(double y, bool& saturated) {
    const double t = std::nearbyint(y * 1000.0); // halves to even
    // Written as a negated range test so that NaN, which fails every comparison, also lands here
    // instead of reaching the cast; it comes out as -32768.
    if (!(t >= -32768.0 && t <= 32767.0)) {
        saturated = true;
        return t > 0 ? 32767 : -32768;
    }
    return static_cast<int16_t>(t);
}

// A line of at most limit bytes; the rest of a longer line is read past and dropped.
QByteArray boundedLine(QIODevice& in, qint64 limit) {
    QByteArray line = in.readLine(limit + 1);
    // A missing newline means the line was cut or is the last one. Without skipping the tail, the
    // next call would return it as a line of its own.
    if (!line.endsWith('\n'))
        while (!in.atEnd() && !in.readLine(64 * 1024).endsWith('\n')) {
        }
    return line;
}

// One Record section as read: its chunks by key.
struct TChunkText {
    std::vector<double> Samples;
    int Length = 0;
    bool Bad = false;
};
struct TSection {
    std::map<int, TChunkText> Chunks;
    size_t Stored = 0;
};
} // namespace

QStringList EncodeWaveChunks(const std::vector<double>& samples, bool* saturated) {
    QStringList chunks;
    bool over = false;
    QString chunk;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Going through uint16_t keeps a negative value at four digits: -0.001 is -1, then 65535,
        // written as FFFF.
        const auto word = static_cast<uint16_t>(thousandths(samples[i], over));
        chunk += QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
        // A chunk closes after each position that is a positive multiple of 500.
        if (i > 0 && i % WaveFile::Chunk == 0) chunks << std::exchange(chunk, QString());
    }
    // Keeps the samples after the last closed chunk: 502 samples give chunks of 501 and 1, while
    // exactly 501 leave nothing here. No samples give an empty list.
    if (!chunk.isEmpty()) chunks << chunk;
    if (saturated) *saturated = over;
    return chunks;
}

QByteArray WaveFileText(const TWaveSave& save, std::array<bool, WaveFile::Curves>* saturated) {
    QString text = QStringLiteral("[SYS]\r\nModeType=") + save.ModeType +
                   QStringLiteral("\r\nIntervalMs=") + QString::number(save.IntervalMs) +
                   QStringLiteral("\r\n");
    for (int n = 0; n < WaveFile::Curves; ++n)
        if (save.IndCH[n]) text += QStringLiteral("IndCH%1=%2\r\n").arg(n + 1).arg(*save.IndCH[n]);
    for (int n = 0; n < WaveFile::Curves; ++n) {
        bool over = false;
        // A curve needs both a channel definition and samples to get a Record section; otherwise
        // its saturated entry is false.
        if (save.IndCH[n] && !save.Samples[n].empty()) {
            text += QStringLiteral("[Record%1]\r\n").arg(n + 1);
            const QStringList chunks = EncodeWaveChunks(save.Samples[n], &over);
            for (int k = 0; k < chunks.size(); ++k)
                text +=
                    QString::number(k + 1) + QLatin1Char('=') + chunks[k] + QStringLiteral("\r\n");
        }
        if (saturated) (*saturated)[n] = over;
    }
    return text.toUtf8();
}

TResult SaveWaveFile(const QString& path, const TWaveSave& save,
                     std::array<bool, WaveFile::Curves>* saturated) {
    // The text is built before the write starts, so saturated is filled in even when the save
    // fails.
    return SaveWholeFile(path, WaveFileText(save, saturated));
}

bool DecodeWaveChunk(QStringView text, std::vector<double>& out, size_t room) {
    text = text.left(WaveFile::MaxChunkChars);
    // The whole text is checked before the first push_back, which is what keeps out unchanged on
    // failure. Characters past the cut are not looked at.
    for (QChar c : text)
        if (HexDigitValue(c) < 0) return false;
    for (qsizetype i = 0; i + 4 <= text.size() && room > 0; i += 4, --room) {
        const int word = HexDigitValue(text[i]) << 12 | HexDigitValue(text[i + 1]) << 8 |
                         HexDigitValue(text[i + 2]) << 4 | HexDigitValue(text[i + 3]);
        // The cast to int16_t restores the sign: FFFF is 65535 as an int, -1 after the cast and
        // -0.001 as a sample.
        out.push_back(static_cast<int16_t>(word) / 1000.0);
    }
    return true;
}

void ParseWaveFile(QIODevice& in, int maxPoints, TWaveRead& read) {
    read = {};
    const auto cap = static_cast<size_t>(std::max(maxPoints, 0));
    std::array<TSection, WaveFile::Curves> records;
    std::map<QString, QString> sys; // first occurrence of each key, lower case
    QString section;
    int record = -1; // index of the Record section being read, -1 for another section
    // Room for the key, '=' and a whole chunk.
    const qint64 lineLimit = WaveFile::MaxChunkChars + 64;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(boundedLine(in, lineLimit)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            record = -1;
            for (int n = 0; n < WaveFile::Curves; ++n)
                if (section.compare(QStringLiteral("Record%1").arg(n + 1), Qt::CaseInsensitive) ==
                    0)
                    record = n;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section.compare(Sys, Qt::CaseInsensitive) == 0) {
            // emplace does nothing when the key exists, so a repeated key keeps its first value.
            sys.emplace(key.toLower(), value);
            continue;
        }
        if (record < 0) continue;
        bool number = false;
        const int k = key.toInt(&number);
        // Chunks are stored by number, so their order in the file does not matter, and a repeated
        // number keeps its first chunk. The count of chunks is limited as well as the samples,
        // because empty or bad chunks add nothing to Stored.
        TSection& s = records[record];
        // Keys beyond what a curve can hold are not kept.
        if (!number || k < 1 || s.Chunks.count(k) || s.Stored > cap || s.Chunks.size() > cap)
            continue;
        TChunkText chunk;
        chunk.Length = static_cast<int>(std::min<qsizetype>(value.size(), WaveFile::MaxChunkChars));
        // Room for one sample more than the cap lets the joining pass notice that a curve is too
        // long rather than exactly full.
        chunk.Bad = !DecodeWaveChunk(value, chunk.Samples, cap + 1);
        s.Stored += chunk.Samples.size();
        s.Chunks.emplace(k, std::move(chunk));
    }

    // A key that is absent and one whose value is no int both answer nullopt.
    const auto integer = [&sys](const char* key) -> std::optional<int> {
        const auto it = sys.find(QString::fromLatin1(key).toLower());
        if (it == sys.end()) return std::nullopt;
        bool ok = false;
        const int v = it->second.toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    read.IntervalMs = integer("IntervalMs");
    if (const auto it = sys.find(QStringLiteral("modetype")); it != sys.end())
        read.ModeType = it->second;
    // Presence of a key is enough here, even when its value does not parse as a number.
    read.IsWave = sys.count(QStringLiteral("modetype")) || sys.count(QStringLiteral("intervalms"));
    for (int n = 0; n < WaveFile::Curves; ++n) {
        read.IndCH[n] = integer(qPrintable(QStringLiteral("IndCH%1").arg(n + 1)));
        read.IsWave = read.IsWave || sys.count(QStringLiteral("indch%1").arg(n + 1));
        std::vector<double>& samples = read.Samples[n];
        const TSection& s = records[n];
        for (int k = 1;; ++k) {
            const auto it = s.Chunks.find(k);
            if (it == s.Chunks.end()) {
                read.LastTextLength[n] = 0;
                break;
            }
            const TChunkText& chunk = it->second;
            read.LastTextLength[n] = chunk.Length;
            if (chunk.Bad) {
                read.Problem[n] = QStringLiteral("Record%1 key %2").arg(n + 1).arg(k);
                break;
            }
            if (chunk.Samples.empty()) break;
            // Cannot wrap below zero, since no more than room samples are added each time. With a
            // cap of 1000 and chunks of 501 and 500, the second finds room for 499, adds those and
            // reports the curve as too long.
            const size_t room = cap - samples.size();
            samples.insert(samples.end(), chunk.Samples.begin(),
                           chunk.Samples.begin() +
                               static_cast<qsizetype>(std::min(room, chunk.Samples.size())));
            if (chunk.Samples.size() > room) {
                read.Problem[n] = QStringLiteral("Record%1 beyond %2 samples").arg(n + 1).arg(cap);
                break;
            }
        }
    }
}

TResult ReadWaveFile(const QString& path, int maxPoints, TWaveRead& read) {
    QFile f(path);
    // On a failed open ParseWaveFile is not reached, so read keeps what it held before.
    if (!f.open(QIODevice::ReadOnly))
        return TResult::Failure(path + QStringLiteral(": ") + f.errorString());
    ParseWaveFile(f, maxPoints, read);
    return TResult::Success();
}
