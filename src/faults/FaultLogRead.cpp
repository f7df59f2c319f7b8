/*
 * Steps through a drive's fault log by counting the records already stored: that count selects
 * both the next registers to read and the code a reply belongs to. The caller alternates Next()
 * and Take() until Done().
 */
#include "FaultLogRead.h"

#include "common/DriveRegisters.h"

#include <algorithm>

TFaultLogRead::TRequest TFaultLogRead::Next() const {
    using namespace DriveReg;
    switch (FRecords.size()) {
    case 0:
        return {FaultLogFirst, FirstReadCount};
    case 1:
        return {FaultLogSecond, EntryReadCount};
    default:
        return {FaultLogThird, EntryReadCount};
    }
}

bool TFaultLogRead::Take(const std::vector<uint16_t>& words) {
    if (FDone || words.size() < Next().Count) return false;
    const size_t entry = FRecords.size();
    auto data = words.begin();
    if (entry == 0) {
        // The drive keeps the codes oldest first, ahead of entry A's data.
        for (int k = 0; k < EntryCount; ++k)
            FCodes[k] = static_cast<uint16_t>(words[EntryCount - 1 - k] & 0xFF);
        data += EntryCount;
        if (FCodes[0] == 0) {
            FDone = true;
            return true;
        }
    }
    TRecord record{};
    std::copy(data, data + EntryReadCount, record.begin());
    record[EntryReadCount] = FCodes[entry];
    FRecords.push_back(record);
    // With codes 5, 3, 0 the second record finishes the log, because FCodes[2] is 0. The size test
    // comes first so a third record does not index past the codes.
    FDone = FRecords.size() == EntryCount || FCodes[FRecords.size()] == 0;
    return true;
}
