#pragma once
// The blocks of a triggered capture as they are read from the drive's memory: which of the
// four record areas are wanted, which blocks arrived and their raw samples, and which were
// lost on the way. A lost block is still in the drive until it is armed again, so what was
// read is kept and only the missing blocks need reading again.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class TCaptureBlocks {
public:
    static constexpr int Areas = 4;
    static constexpr int Blocks = 10;
    static constexpr int BlockLength = 100;
    static constexpr int AreaLength = Blocks * BlockLength;

    enum class TBlock : uint8_t { NotRead, Wanted, In, Lost };

    // A new capture: every block of the marked areas wanted, nothing held.
    void Start(const std::array<bool, Areas>& marked);
    // Nothing held any more (another recording took the curves).
    void Clear() { *this = TCaptureBlocks(); }
    bool Held() const { return FHeld; }

    // The first wanted block, area by area: (area, block).
    std::optional<std::pair<int, int>> Next() const;
    TBlock State(int area, int block) const { return FState[area][block]; }
    // A block's 100 big-endian samples arrived.
    void Take(int area, int block, const uint8_t* bigEndianWords);
    void Lose(int area, int block) { FState[area][block] = TBlock::Lost; }
    // Every lost block wanted again.
    void WantLostAgain();
    // Some block of a wanted area is not in.
    bool Missing() const;

    // How many samples from the area's start are in without a gap.
    int Contiguous(int area) const;
    uint16_t Raw(int area, int sample) const { return FRaw[area][sample]; }
    // The sample ranges (first, last) of an area that are not in, for the areas read.
    std::vector<std::pair<int, int>> MissingRanges(int area) const;

private:
    bool FHeld = false;
    std::array<std::array<TBlock, Blocks>, Areas> FState{};
    std::array<std::array<uint16_t, AreaLength>, Areas> FRaw{};
};
