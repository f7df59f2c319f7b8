/*
 * Turns replies and aggregates into compressed byte strings and back. Fields are written one after
 * another in little-endian order without padding, so the pack and unpack functions must agree on
 * order and sizes. Both decoders go through unpack, which checks the size prefix before
 * decompressing, and return nothing at all on a mismatch. Aggregates can be merged, which lets
 * stored ranges be combined into longer ones.
 */
#include "TrendBlob.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {
// Drive, start, count, time offset.
constexpr int ReplyHead = 2 + 2 + 1 + 4;
// Ind, dot, count, min, max, sum.
constexpr int AggregateSize = 1 + 1 + 4 + 3 * 8;
// Neither kind of block is ever larger: a commit holds at most a few seconds of replies.
constexpr int MaxRawSize = 64 * 1024 * 1024;

template <class T> void put(QByteArray& out, T v) {
    char b[sizeof(T)];
    qToLittleEndian(v, b);
    out.append(b, sizeof(T));
}

template <class T> T get(const char* p) {
    return qFromLittleEndian<T>(p);
}

// qUncompress trusts the size in the data's first four bytes: checked first, so that a
// damaged block can never ask for more than its row says.
std::optional<QByteArray> unpack(const QByteArray& data, int rawSize) {
    // qCompress puts the unpacked length in front as four big-endian bytes; shorter data cannot
    // hold it.
    if (rawSize < 0 || rawSize > MaxRawSize || data.size() < 4) return std::nullopt;
    if (qFromBigEndian<quint32>(data.constData()) != static_cast<quint32>(rawSize))
        return std::nullopt;
    // qUncompress returns an empty array on failure too, so a truly empty block is answered before
    // the call. After it, an empty result fails the size comparison.
    if (rawSize == 0) return QByteArray();
    QByteArray raw = qUncompress(data);
    if (raw.size() != rawSize) return std::nullopt;
    return raw;
}
} // namespace

TTrendPacked PackTrendBlock(const TTrendBlock& block, int64_t t0) {
    QByteArray raw;
    raw.reserve(static_cast<qsizetype>(block.Replies.size() * ReplyHead + block.Words.size() * 2));
    for (const TTrendReply& r : block.Replies) {
        put<quint16>(raw, r.Drive);
        put<quint16>(raw, r.Start);
        put<quint8>(raw, r.Count);
        // The time is kept as a 32-bit offset from t0, so unpacking needs the same t0 to restore
        // it.
        put<quint32>(raw, static_cast<quint32>(r.T - t0));
        for (int i = 0; i < r.Count; ++i) put<quint16>(raw, block.Words[r.At + i]);
    }
    return {qCompress(raw, 6), static_cast<int>(raw.size())};
}

std::optional<TTrendBlock> UnpackTrendBlock(const QByteArray& data, int rawSize, int n,
                                            int64_t t0) {
    // Bounds n before memory is reserved for it: 90 raw bytes allow at most 90 / 9 + 1 = 11. The
    // exact count is settled by the loop and the check after it.
    if (n < 0 || n > rawSize / ReplyHead + 1) return std::nullopt;
    const std::optional<QByteArray> raw = unpack(data, rawSize);
    if (!raw) return std::nullopt;
    TTrendBlock block;
    block.Replies.reserve(static_cast<size_t>(n));
    const char* p = raw->constData();
    const char* const end = p + raw->size();
    for (int k = 0; k < n; ++k) {
        if (end - p < ReplyHead) return std::nullopt;
        TTrendReply r;
        r.Drive = get<quint16>(p);
        r.Start = get<quint16>(p + 2);
        r.Count = get<quint8>(p + 4);
        r.T = t0 + get<quint32>(p + 5);
        p += ReplyHead;
        // Count comes from the data itself, so its words must fit in the bytes left before they
        // are read.
        if (end - p < 2 * r.Count) return std::nullopt;
        r.At = static_cast<uint32_t>(block.Words.size());
        for (int i = 0; i < r.Count; ++i, p += 2) block.Words.push_back(get<quint16>(p));
        block.Replies.push_back(r);
    }
    // Bytes left over mean that n and the content disagree, and the block is refused.
    if (p != end) return std::nullopt;
    return block;
}

void TTrendAggregate::Add(double v) {
    // With Count 0 the stored zeros are no values yet; the first one replaces them, otherwise a
    // lone 5 would give a minimum of 0.
    Min = Count ? std::min(Min, v) : v;
    Max = Count ? std::max(Max, v) : v;
    Sum += v;
    ++Count;
}

// Sums and counts are added rather than means averaged: two replies summing to 10 and one of 2
// give 12 / 3 = 4. Ind and Dot are not compared, so the caller must match them.
void TTrendAggregate::Merge(const TTrendAggregate& o) {
    if (!o.Count) return;
    Min = Count ? std::min(Min, o.Min) : o.Min;
    Max = Count ? std::max(Max, o.Max) : o.Max;
    Sum += o.Sum;
    Count += o.Count;
}

QByteArray PackTrendAggregates(const std::vector<TTrendAggregate>& values) {
    QByteArray raw;
    raw.reserve(static_cast<qsizetype>(values.size() * AggregateSize));
    for (const TTrendAggregate& a : values) {
        put<quint8>(raw, a.Ind);
        put<quint8>(raw, a.Dot);
        put<quint32>(raw, a.Count);
        for (double d : {a.Min, a.Max, a.Sum}) {
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            put<quint64>(raw, bits);
        }
    }
    QByteArray out = qCompress(raw, 6);
    return out;
}

std::optional<std::vector<TTrendAggregate>> UnpackTrendAggregates(const QByteArray& data) {
    if (data.size() < 4) return std::nullopt;
    // No separate size is handed in, so the data's own prefix serves, and the limits on the next
    // line bound it: whole records of 30 bytes, at most 4096 of them. A prefix too large for int
    // turns negative and is refused here or in unpack.
    const int rawSize = static_cast<int>(qFromBigEndian<quint32>(data.constData()));
    if (rawSize % AggregateSize != 0 || rawSize > 256 * AggregateSize * 16) return std::nullopt;
    const std::optional<QByteArray> raw = unpack(data, rawSize);
    if (!raw) return std::nullopt;
    std::vector<TTrendAggregate> values;
    for (const char* p = raw->constData(); p < raw->constData() + raw->size(); p += AggregateSize) {
        TTrendAggregate a;
        a.Ind = get<quint8>(p);
        a.Dot = get<quint8>(p + 1);
        a.Count = get<quint32>(p + 2);
        double* fields[3] = {&a.Min, &a.Max, &a.Sum};
        for (int i = 0; i < 3; ++i) {
            // The doubles follow the six bytes of Ind, Dot and Count, at offsets 6, 14 and 22, as
            // bit patterns in the order minimum, maximum, sum.
            const quint64 bits = get<quint64>(p + 6 + 8 * i);
            std::memcpy(fields[i], &bits, sizeof bits);
        }
        values.push_back(a);
    }
    return values;
}
