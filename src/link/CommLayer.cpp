/*
 * Builds the link state and drops a device's requests from both lists at once.
 */
#include "CommLayer.h"

TCommLayer::TCommLayer(TNow now)
    : TMessLog(std::move(now)) {}

void TCommLayer::DropRequestsOf(
    uint8_t address, const std::function<void(const TCmdEntry&, const TCmdTag&)>& removed) {
    CmdList.RemoveAddress(address, 0, removed);
    int before = 0; // removed ahead of the rotation's position
    size_t kept = 0;
    for (size_t i = 0; i < IdleCmdList.size(); ++i) {
        if (IdleCmdList[i][0] == address) {
            if (static_cast<int>(i) < IdleIndex) ++before;
            continue;
        }
        IdleCmdList[kept++] = IdleCmdList[i];
    }
    IdleCmdList.resize(kept);
    // With IdleIndex 3 and entries 0 and 2 removed, before is 2 and the index becomes 1, still the
    // same request.
    IdleIndex -= before;
    if (IdleIndex >= static_cast<int>(IdleCmdList.size())) IdleIndex = 0;
}
