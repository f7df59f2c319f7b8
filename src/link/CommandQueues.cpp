/*
 * Keeps the one-shot requests in a fixed array, with a parallel array of tags, and the cyclic ones
 * in a plain vector. AddSendCmd sorts a request into one or the other by its code and, for
 * one-shot writes, applies the place rules: wait in turn, replace the older value, or go ahead.
 * The request on the wire stays at the head of CmdList, recognised by InFlightId, so the other
 * operations work around it.
 */
#include "CommandQueues.h"

#include <algorithm>

bool TCmdList::push_back(const TCmdEntry& e, const TCmdTag& tag) {
    return insert(FCount, e, tag);
}

bool TCmdList::insert(int at, const TCmdEntry& e, const TCmdTag& tag) {
    // The bound here is Storage, not Capacity: AddSendCmd applies the smaller limit itself, which
    // leaves the rest of the room to stops.
    if (FCount >= Storage || at < 0 || at > FCount) return false;
    // Moved from the back, since source and target overlap. Entries and tags must shift alike,
    // because an entry and its tag are matched by index alone.
    std::move_backward(FItems.begin() + at, FItems.begin() + FCount, FItems.begin() + FCount + 1);
    std::move_backward(FTags.begin() + at, FTags.begin() + FCount, FTags.begin() + FCount + 1);
    FItems[at] = e;
    FTags[at] = tag;
    ++FCount;
    return true;
}

void TCmdList::erase(int at) {
    if (at < 0 || at >= FCount) return;
    std::move(FItems.begin() + at + 1, FItems.begin() + FCount, FItems.begin() + at);
    std::move(FTags.begin() + at + 1, FTags.begin() + FCount, FTags.begin() + at);
    --FCount;
}

void TCmdList::pop_front() {
    erase(0);
}

// Example: a head with 3 tries left and two stops behind it, [H, S1, S2, Q], becomes [S1, S2, H,
// Q] with 2 tries left for H. A head that is itself a stop keeps its place, so stops go out in the
// order they came.
void TCmdList::RetryHead() {
    if (FCount == 0) return;
    if (FItems[0][6] > 0) --FItems[0][6];
    int behind = 1;
    while (behind < FCount && FTags[behind].Place == TCmdPlace::First) ++behind;
    if (behind == 1 || FTags[0].Place == TCmdPlace::First) return;
    std::rotate(FItems.begin(), FItems.begin() + 1, FItems.begin() + behind);
    std::rotate(FTags.begin(), FTags.begin() + 1, FTags.begin() + behind);
}

int TCmdList::IndexOf(uint32_t id) const {
    // Entries pushed with a default tag carry id 0, so a search for 0 would wrongly find one of
    // them.
    if (id == 0) return -1;
    for (int i = 0; i < FCount; ++i)
        if (FTags[i].Id == id) return i;
    return -1;
}

void TCmdList::RemoveAddress(uint8_t address, int from,
                             const std::function<void(const TCmdEntry&, const TCmdTag&)>& removed) {
    // Entries before this position are left alone whatever their address. Those kept move down
    // over the gaps: removing address 5 from position 1 of [5, 5, 7, 5] leaves [5, 7].
    int kept = std::min(std::max(from, 0), FCount);
    const int count = FCount;
    // The list is settled before anyone is told, so that a handler may queue again.
    std::vector<std::pair<TCmdEntry, TCmdTag>> gone;
    for (int i = kept; i < count; ++i) {
        if (FItems[i][0] != address) {
            FItems[kept] = FItems[i];
            FTags[kept] = FTags[i];
            ++kept;
        } else {
            gone.emplace_back(FItems[i], FTags[i]);
        }
    }
    FCount = kept;
    if (removed)
        for (const auto& [entry, tag] : gone) removed(entry, tag);
}

uint32_t TCommandQueues::nextId() {
    const uint32_t id = FNextId;
    // Wraps to 1, not 0, because 0 means no request.
    FNextId = FNextId == UINT32_MAX ? 1 : FNextId + 1;
    return id;
}

bool TCommandQueues::AddSendCmd(uint8_t address, uint8_t function, uint16_t reg, uint16_t value,
                                uint8_t code, int owner, uint32_t* id, TCmdPlace place) {
    if (id) *id = 0;
    const TCmdEntry entry{address,
                          function,
                          static_cast<uint8_t>(reg >> 8),
                          static_cast<uint8_t>(reg & 0xFF),
                          static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value & 0xFF),
                          code};
    // Cyclic requests get no id and no duplicate check; the id given back stays 0 although the
    // call succeeds.
    if (!IsOneShotCode(code)) {
        IdleCmdList.push_back(entry);
        if (OnQueued) OnQueued();
        return true;
    }
    // The value is left out of the comparison: with place Queue, a second write to a register is
    // refused even when its value differs.
    const auto sameRegister = [&entry](const TCmdEntry& q) {
        return q[0] == entry[0] && q[1] == entry[1] && q[2] == entry[2] && q[3] == entry[3];
    };
    // Commands are writes; a read keeps the rule of the first one queued.
    if (function != 6) place = TCmdPlace::Queue;

    if (place == TCmdPlace::Queue) {
        if (CmdList.size() >= TCmdList::Capacity) return false;
        for (int i = 0; i < CmdList.size(); ++i)
            if (sameRegister(CmdList[i])) return false;
        const TCmdTag tag{owner, nextId(), place};
        if (!CmdList.push_back(entry, tag)) return false;
        if (id) *id = tag.Id;
        if (OnQueued) OnQueued();
        return true;
    }

    // The older value of the register: on the wire it is not tried again; waiting, it gives
    // way. There is at most one waiting, since every command replaces the one before.
    int waiting = -1;
    for (int i = 0; i < CmdList.size(); ++i) {
        if (!sameRegister(CmdList[i])) continue;
        if (inFlightAt(i)) {
            TCmdEntry head = CmdList[0];
            // No tries remain for the old value, so it cannot be sent again after the newer one.
            // The tag is put back unchanged, since its id is how the head is known to be on the
            // wire.
            head[6] = 0;
            CmdList.replace(0, head, CmdList.TagAt(0));
        } else if (waiting < 0) {
            waiting = i;
        }
    }
    const TCmdTag tag{owner, nextId(), place};
    // Copied now, because the slot is overwritten or erased below while OnReplaced, and the
    // restoring insert, still need the old request.
    const TCmdEntry old = waiting >= 0 ? CmdList[waiting] : TCmdEntry{};
    const TCmdTag oldTag = waiting >= 0 ? CmdList.TagAt(waiting) : TCmdTag{};
    if (place == TCmdPlace::Newest) {
        if (waiting >= 0) {
            // The new value takes over the old one's turn and needs no free slot, so this works on
            // a full list too.
            CmdList.replace(waiting, entry, tag);
        } else if (CmdList.size() >= TCmdList::Capacity || !CmdList.push_back(entry, tag)) {
            return false;
        }
    } else {
        // Erased before the position is sought, so that the index found fits the shortened list.
        // With [wire, S1, Q1] the new stop goes in at 2.
        if (waiting >= 0) CmdList.erase(waiting);
        // Behind the request on the wire and the stops that came before.
        int at = inFlightAt(0) ? 1 : 0;
        while (at < CmdList.size() && CmdList.TagAt(at).Place == TCmdPlace::First) ++at;
        if (!CmdList.insert(at, entry, tag)) {
            if (waiting >= 0) CmdList.insert(waiting, old, oldTag);
            return false;
        }
    }
    if (id) *id = tag.Id;
    // Told last, when the list is settled and the caller's id is set, so a handler sees the
    // finished state.
    if (waiting >= 0 && OnReplaced) OnReplaced(old, oldTag);
    if (OnQueued) OnQueued();
    return true;
}

bool TCommandQueues::Withdraw(uint32_t id) {
    const int at = CmdList.IndexOf(id);
    // The request on the wire cannot be taken back: it holds the head until it is answered or
    // given up.
    if (at < 0 || inFlightAt(at)) return false;
    CmdList.erase(at);
    return true;
}

TSendBuf EntryFrame(const TCmdEntry& e) {
    TSendBuf frame{};
    std::copy(e.begin(), e.begin() + 6, frame.begin());
    frame[SendCodeByte] = e[6];
    // The CRC covers the six request bytes only; the code is kept beside them in the buffer and is
    // not part of the sum.
    CalcSendCrc(frame, 6);
    return frame;
}
