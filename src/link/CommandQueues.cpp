#include "CommandQueues.h"

#include <algorithm>

bool TCmdList::push_back(const TCmdEntry& e) {
    if (FCount >= Capacity) return false;
    FItems[FCount++] = e;
    return true;
}

void TCmdList::pop_front() {
    if (FCount == 0) return;
    std::move(FItems.begin() + 1, FItems.begin() + FCount, FItems.begin());
    --FCount;
}

void TCmdList::RemoveAddress(uint8_t address, int from) {
    int kept = std::min(std::max(from, 0), FCount);
    for (int i = kept; i < FCount; ++i)
        if (FItems[i][0] != address) FItems[kept++] = FItems[i];
    FCount = kept;
}

bool TCommandQueues::AddSendCmd(uint8_t address, uint8_t function, uint16_t reg, uint16_t value,
                                uint8_t code) {
    const TCmdEntry entry{address,
                          function,
                          static_cast<uint8_t>(reg >> 8),
                          static_cast<uint8_t>(reg & 0xFF),
                          static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value & 0xFF),
                          code};
    if (!IsOneShotCode(code)) {
        IdleCmdList.push_back(entry);
        if (OnQueued) OnQueued();
        return true;
    }
    if (CmdList.size() > 8) return false;
    for (int i = 0; i < CmdList.size(); ++i) {
        const TCmdEntry& q = CmdList[i];
        if (q[0] == entry[0] && q[1] == entry[1] && q[2] == entry[2] && q[3] == entry[3])
            return false;
    }
    if (!CmdList.push_back(entry)) return false;
    if (OnQueued) OnQueued();
    return true;
}
