#include "FaultLog.h"

namespace {

// Where each entry's code and data words sit: the codes C, B, A come first, then the data
// of A, B and C, each followed by two unused words.
constexpr uint16_t CodeReg[3] = {0xF910, 0xF90F, 0xF90E};
constexpr uint16_t DataReg[3] = {0xF911, 0xF91B, 0xF925};

// Plausible data for an entry: derived from the code so that different faults read
// differently, older entries lie earlier in the drive's life.
TFaultLog::TWords WordsFor(uint8_t code, int entry) {
    const unsigned c = code;
    const unsigned k = static_cast<unsigned>(entry);
    return {static_cast<uint16_t>(1500 + (c * 977 + k * 331) % 3500),
            static_cast<uint16_t>(40 + (c * 53 + k * 17) % 160),
            static_cast<uint16_t>(5000 + (c * 71 + k * 29) % 1200),
            0x0001,
            0x0000,
            static_cast<uint16_t>(1 + (c + k) % 3),
            static_cast<uint16_t>(12000 - 700 * k),
            static_cast<uint16_t>(5400 - 400 * k)};
}

} // namespace

void TFaultLog::Set(const std::vector<uint8_t>& newestFirst) {
    FCodes = {};
    FWords = {};
    for (int i = 0; i < Entries && i < static_cast<int>(newestFirst.size()); ++i) {
        FCodes[i] = newestFirst[i];
        if (newestFirst[i] != 0) FWords[i] = WordsFor(newestFirst[i], i);
    }
}

std::optional<uint16_t> TFaultLog::Read(uint16_t reg) const {
    if (!Owns(reg)) return std::nullopt;
    for (int i = 0; i < Entries; ++i) {
        if (reg == CodeReg[i]) return FCodes[i];
        if (reg >= DataReg[i] && reg < DataReg[i] + 8) return FWords[i][reg - DataReg[i]];
    }
    return 0; // the unused words between the entries
}
