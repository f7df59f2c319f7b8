#pragma once
// The two request lists: one-shot requests (codes 0..88, retried by their code) and cyclic
// requests (codes 89..255, polled for the whole run).

#include "Frame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Address, function, register hi/lo, value or count hi/lo, request code.
using TCmdEntry = std::array<uint8_t, 7>;

constexpr uint8_t CyclicCodeFirst = 89;   // codes below are one-shot
constexpr uint8_t MonitorCodeFirst = 90;  // cyclic replies stored as monitor data
constexpr uint8_t DividedCodeFirst = 102; // polled every (code - 100)-th cycle

inline bool IsOneShotCode(uint8_t code) {
    return code < CyclicCodeFirst;
}

// The request frame of an entry as it goes out: its six bytes, the CRC, and its code.
TSendBuf EntryFrame(const TCmdEntry& e);
inline uint16_t EntryRegister(const TCmdEntry& e) {
    return static_cast<uint16_t>(e[2] << 8 | e[3]);
}
inline uint16_t EntryValue(const TCmdEntry& e) {
    return static_cast<uint16_t>(e[4] << 8 | e[5]);
}

// Where a one-shot request takes its place in the list.
enum class TCmdPlace : uint8_t {
    // At the end; refused when the list is full or the same read or write waits already (the
    // request queued first wins): reads and parameter writes.
    Queue,
    // A command to a drive (its command word, its frequency set-point): it replaces a waiting
    // write of the same register of the drive, so that the newest value wins, and an older
    // value already on the wire is not tried again.
    Newest,
    // A stop: as Newest, and ahead of every waiting request but earlier stops; never refused
    // for want of room.
    First,
};

// Which one-shot request an entry is, and who asked for it: its reply, its refusal or its
// timeout goes to that owner, named by the request's id.
struct TCmdTag {
    int Owner = 0;   // 0: nobody waits for the answer (a drive command, a follow-up read)
    uint32_t Id = 0; // unique in the run for every one-shot request; 0 for none
    TCmdPlace Place = TCmdPlace::Queue;
};

// First-in first-out list of one-shot requests; fixed storage, so the receive path that
// removes the head never touches the heap.
class TCmdList {
public:
    // Requests the list takes before it turns them away; stops have room beyond it.
    static constexpr int Capacity = 9;
    // Room for a waiting stop for every address as well.
    static constexpr int Storage = Capacity + 256;

    int size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    TCmdEntry& front() { return FItems[0]; }
    const TCmdEntry& front() const { return FItems[0]; }
    const TCmdEntry& operator[](int i) const { return FItems[i]; }
    const TCmdTag& TagAt(int i) const { return FTags[i]; }
    bool push_back(const TCmdEntry& e, const TCmdTag& tag = {});
    // Inserts at position at (0..size); false when the storage is full.
    bool insert(int at, const TCmdEntry& e, const TCmdTag& tag);
    void erase(int at);
    void replace(int at, const TCmdEntry& e, const TCmdTag& tag) {
        FItems[at] = e;
        FTags[at] = tag;
    }
    void pop_front();
    void clear() { FCount = 0; }
    // The head timed out with tries left: one try fewer, and it goes again, though behind the
    // stops that came meanwhile.
    void RetryHead();
    // Position of the request with the id; -1 when it waits no more.
    int IndexOf(uint32_t id) const;
    // Removes the entries for the address, from position from on; each removed entry is told
    // to removed first.
    void RemoveAddress(uint8_t address, int from = 0,
                       const std::function<void(const TCmdEntry&, const TCmdTag&)>& removed = {});
    // Whether the request with the id still waits.
    bool Holds(uint32_t id) const { return IndexOf(id) >= 0; }

private:
    std::array<TCmdEntry, Storage> FItems{};
    std::array<TCmdTag, Storage> FTags{};
    int FCount = 0;
};

class TCommandQueues {
public:
    TCmdList CmdList;
    std::vector<TCmdEntry> IdleCmdList;
    // The id of the one-shot request on the wire, 0 for none: it keeps its place at the head
    // until it is answered or given up. The scheduler keeps it.
    uint32_t InFlightId = 0;

    // Queues one request; false when a one-shot request is refused (list full, or with place
    // Queue the same address, function and register already queued). A one-shot request gets
    // an id (given back in id) and belongs to owner, whose events its answer reaches.
    bool AddSendCmd(uint8_t address, uint8_t function, uint16_t reg, uint16_t value, uint8_t code,
                    int owner = 0, uint32_t* id = nullptr, TCmdPlace place = TCmdPlace::Queue);
    // Takes a waiting one-shot request off the list; false when it is on the wire, answered
    // or gone already.
    bool Withdraw(uint32_t id);

    // Told after every request queued; the scheduler wakes for it.
    std::function<void()> OnQueued;
    // Told of a waiting request that a newer command of the same register replaced: it will
    // not be sent.
    std::function<void(const TCmdEntry& request, const TCmdTag& tag)> OnReplaced;

private:
    bool inFlightAt(int i) const {
        return i == 0 && InFlightId != 0 && CmdList.TagAt(0).Id == InFlightId;
    }
    uint32_t nextId();

    uint32_t FNextId = 1;
};
