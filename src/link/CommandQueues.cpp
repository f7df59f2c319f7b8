/*
 * Holds one-shot requests in a fixed array with their tags beside them, and cyclic ones in a
 * growing vector. AddSendCmd picks the list by the request code. FItems and FTags must be shifted
 * together, since index i in both is the same request.
 */
#include "CommandQueues.h"

#include <algorithm>

bool TCmdList::push_back(const TCmdEntry& e, const TCmdTag& tag) {
    if (FCount >= Capacity) return false;
    FItems[FCount] = e;
    FTags[FCount] = tag;
    ++FCount;
    return true;
}

void TCmdList::pop_front() {
    if (FCount == 0) return;
    std::move(FItems.begin() + 1, FItems.begin() + FCount, FItems.begin());
    std::move(FTags.begin() + 1, FTags.begin() + FCount, FTags.begin());
    --FCount;
}

void TCmdList::RemoveAddress(uint8_t address, int from,
                             const std::function<void(const TCmdEntry&, const TCmdTag&)>& removed) {
    // Entries before from are kept unchecked; a from below 0 or past the end is brought into
    // range.
    int kept = std::min(std::max(from, 0), FCount);
    const int count = FCount;
    // The list is settled before anyone is told, so that a handler may queue again.
    std::array<TCmdEntry, Capacity> gone{};
    std::array<TCmdTag, Capacity> goneTags{};
    int goneCount = 0;
    for (int i = kept; i < count; ++i) {
        if (FItems[i][0] != address) {
            FItems[kept] = FItems[i];
            FTags[kept] = FTags[i];
            ++kept;
        } else {
            gone[goneCount] = FItems[i];
            goneTags[goneCount] = FTags[i];
            ++goneCount;
        }
    }
    FCount = kept;
    if (removed)
        for (int i = 0; i < goneCount; ++i) removed(gone[i], goneTags[i]);
}

bool TCmdList::Holds(uint32_t id) const {
    if (id == 0) return false;
    for (int i = 0; i < FCount; ++i)
        if (FTags[i].Id == id) return true;
    return false;
}

bool TCommandQueues::AddSendCmd(uint8_t address, uint8_t function, uint16_t reg, uint16_t value,
                                uint8_t code, int owner, uint32_t* id) {
    if (id) *id = 0;
    const TCmdEntry entry{address,
                          function,
                          static_cast<uint8_t>(reg >> 8),
                          static_cast<uint8_t>(reg & 0xFF),
                          static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value & 0xFF),
                          code};
    // Cyclic requests are not checked for size or duplicates, and their id stays 0.
    if (!IsOneShotCode(code)) {
        IdleCmdList.push_back(entry);
        if (OnQueued) OnQueued();
        return true;
    }
    if (CmdList.size() > 8) return false;
    for (int i = 0; i < CmdList.size(); ++i) {
        // The value is not compared: a second write to a register that still waits is refused even
        // if it carries another value.
        const TCmdEntry& q = CmdList[i];
        if (q[0] == entry[0] && q[1] == entry[1] && q[2] == entry[2] && q[3] == entry[3])
            return false;
    }
    const TCmdTag tag{owner, FNextId};
    if (!CmdList.push_back(entry, tag)) return false;
    // 0 means no request, so the count goes from UINT32_MAX back to 1.
    FNextId = FNextId == UINT32_MAX ? 1 : FNextId + 1;
    if (id) *id = tag.Id;
    // Comes last, so the handler finds the entry queued and the id set.
    if (OnQueued) OnQueued();
    return true;
}
