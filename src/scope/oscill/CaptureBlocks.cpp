/*
 * Tracks the blocks of a capture through their states. Start marks blocks Wanted, Next names one
 * to read, and Take or Lose records how the read ended. WantLostAgain returns lost blocks to Next,
 * and the remaining queries derive gaps from the states.
 */
#include "CaptureBlocks.h"

#include <algorithm>

void TCaptureBlocks::Start(const std::array<bool, Areas>& marked) {
    Clear();
    FHeld = true;
    for (int a = 0; a < Areas; ++a) FState[a].fill(marked[a] ? TBlock::Wanted : TBlock::NotRead);
}

std::optional<std::pair<int, int>> TCaptureBlocks::Next() const {
    for (int a = 0; a < Areas; ++a)
        for (int b = 0; b < Blocks; ++b)
            if (FState[a][b] == TBlock::Wanted) return std::make_pair(a, b);
    return std::nullopt;
}

void TCaptureBlocks::Take(int area, int block, const uint8_t* bigEndianWords) {
    for (int k = 0; k < BlockLength; ++k)
        FRaw[area][block * BlockLength + k] =
            static_cast<uint16_t>(bigEndianWords[2 * k] << 8 | bigEndianWords[2 * k + 1]);
    FState[area][block] = TBlock::In;
}

void TCaptureBlocks::WantLostAgain() {
    for (auto& area : FState)
        for (TBlock& b : area)
            if (b == TBlock::Lost) b = TBlock::Wanted;
}

bool TCaptureBlocks::Missing() const {
    for (const auto& area : FState)
        for (TBlock b : area)
            if (b == TBlock::Wanted || b == TBlock::Lost) return true;
    return false;
}

int TCaptureBlocks::Contiguous(int area) const {
    const auto& s = FState[area];
    // Counting stops at the first block not In, even if later ones arrived: In, In, Lost, In gives
    // 200.
    const auto gap = std::find_if(s.begin(), s.end(), [](TBlock b) { return b != TBlock::In; });
    return static_cast<int>(gap - s.begin()) * BlockLength;
}

std::vector<std::pair<int, int>> TCaptureBlocks::MissingRanges(int area) const {
    std::vector<std::pair<int, int>> ranges;
    for (int b = 0; b < Blocks; ++b) {
        const TBlock s = FState[area][b];
        if (s != TBlock::Wanted && s != TBlock::Lost) continue;
        const int first = b * BlockLength;
        // Joins neighbouring blocks: 2 and 3 missing give one range, 200 to 399.
        if (!ranges.empty() && ranges.back().second == first - 1)
            ranges.back().second = first + BlockLength - 1;
        else
            ranges.emplace_back(first, first + BlockLength - 1);
    }
    return ranges;
}
