#pragma once
// The drive's log of its last three faults: entry A (newest), B and C, each a fault code
// and eight data words, at 0xF90E..0xF92C.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TFaultLog {
public:
    static constexpr uint16_t First = 0xF90E;
    static constexpr uint16_t Last = 0xF92C;
    static constexpr int Entries = 3;

    // Data words of an entry: frequency 0.01 Hz, current 0.1 A, bus voltage 0.1 V, input
    // and output terminals, running state, power-on time (min), running time (0.1 min).
    using TWords = std::array<uint16_t, 8>;

    // Fills the log, newest first; codes beyond the third are ignored, missing entries
    // read as zero.
    void Set(const std::vector<uint8_t>& newestFirst);
    uint8_t Code(int entry) const { return FCodes[entry]; }
    const TWords& Words(int entry) const { return FWords[entry]; }

    static bool Owns(uint16_t reg) { return reg >= First && reg <= Last; }
    std::optional<uint16_t> Read(uint16_t reg) const;

private:
    std::array<uint8_t, Entries> FCodes{};
    std::array<TWords, Entries> FWords{};
};
