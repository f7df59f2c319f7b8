#pragma once
// How a recording file packs its data: the replies of one commit in one compressed block, and
// the range and mean of each value of a drive over a minute. Decoding checks every length
// against what the row says, so a damaged block is refused whole rather than misread.

#include "TrendTypes.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

// One reply as it was recorded: Count words of the drive's monitor data from position Start.
struct TTrendReply {
    uint16_t Drive = 0; // the drive's id in its file
    uint16_t Start = 0;
    uint8_t Count = 0;
    int64_t T = 0;
    uint32_t At = 0; // where its words begin in TTrendBlock::Words
};

struct TTrendBlock {
    std::vector<TTrendReply> Replies;
    std::vector<uint16_t> Words;
};

// A block's bytes before compression: RawSize, and the compressed data.
struct TTrendPacked {
    QByteArray Data;
    int RawSize = 0;
};

// The replies, with times at or after t0 (and less than 2^32 ms after it).
TTrendPacked PackTrendBlock(const TTrendBlock& block, int64_t t0);
// None when the data is not n replies packed from t0 whose unpacked size is rawSize.
std::optional<TTrendBlock> UnpackTrendBlock(const QByteArray& data, int rawSize, int n, int64_t t0);

// A value's replies over a stretch of time.
struct TTrendAggregate {
    uint8_t Ind = 0;
    uint8_t Dot = 0;
    uint32_t Count = 0;
    double Min = 0;
    double Max = 0;
    double Sum = 0;

    void Add(double v);
    void Merge(const TTrendAggregate& other);
};

QByteArray PackTrendAggregates(const std::vector<TTrendAggregate>& values);
// None when the data is not a packed list of aggregates.
std::optional<std::vector<TTrendAggregate>> UnpackTrendAggregates(const QByteArray& data);
