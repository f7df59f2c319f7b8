// A recording file's packed blocks under arbitrary bytes, as a damaged file would hand them
// over: nothing may crash, hang or allocate beyond what the row says; what unpacks packs back
// to the same block.

#include "trend/TrendBlob.h"

#include <QtEndian>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // The row's columns from the first bytes, the block's data from the rest.
    const int n = qFromLittleEndian<quint16>(data);
    const int rawSize = static_cast<int>(qFromLittleEndian<quint32>(data + 2) % (1 << 20));
    const QByteArray blob(reinterpret_cast<const char*>(data + 6),
                          static_cast<qsizetype>(size - 6));
    if (const auto block = UnpackTrendBlock(blob, rawSize, n, 1000)) {
        if (static_cast<int>(block->Replies.size()) != n) __builtin_trap();
        for (const TTrendReply& r : block->Replies)
            if (r.At + r.Count > block->Words.size()) __builtin_trap();
        const TTrendPacked again = PackTrendBlock(*block, 1000);
        const auto back = UnpackTrendBlock(again.Data, again.RawSize, n, 1000);
        if (!back || back->Words != block->Words) __builtin_trap();
    }
    if (const auto aggs = UnpackTrendAggregates(blob)) {
        const auto back = UnpackTrendAggregates(PackTrendAggregates(*aggs));
        if (!back || back->size() != aggs->size()) __builtin_trap();
    }
    return 0;
}
