#pragma once
// The two request lists: one-shot requests (codes 0..88, retried by their code) and cyclic
// requests (codes 89..255, polled for the whole run).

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

inline uint16_t EntryRegister(const TCmdEntry& e) {
    return static_cast<uint16_t>(e[2] << 8 | e[3]);
}
inline uint16_t EntryValue(const TCmdEntry& e) {
    return static_cast<uint16_t>(e[4] << 8 | e[5]);
}

// Which one-shot request an entry is, and who asked for it: its reply, its refusal or its
// timeout goes to that owner, named by the request's id.
struct TCmdTag {
    int Owner = 0;   // 0: nobody waits for the answer (a drive command, a follow-up read)
    uint32_t Id = 0; // unique in the run for every one-shot request; 0 for none
};

// First-in first-out list of at most nine one-shot requests; fixed storage, so the receive
// path that removes the head never touches the heap.
class TCmdList {
public:
    static constexpr int Capacity = 9;

    int size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    TCmdEntry& front() { return FItems[0]; }
    const TCmdEntry& front() const { return FItems[0]; }
    const TCmdEntry& operator[](int i) const { return FItems[i]; }
    const TCmdTag& TagAt(int i) const { return FTags[i]; }
    bool push_back(const TCmdEntry& e, const TCmdTag& tag = {});
    void pop_front();
    void clear() { FCount = 0; }
    // Removes the entries for the address, from position from on; each removed entry is told
    // to removed first.
    void RemoveAddress(uint8_t address, int from = 0,
                       const std::function<void(const TCmdEntry&, const TCmdTag&)>& removed = {});
    // Whether the request with the id still waits.
    bool Holds(uint32_t id) const;

private:
    std::array<TCmdEntry, Capacity> FItems{};
    std::array<TCmdTag, Capacity> FTags{};
    int FCount = 0;
};

class TCommandQueues {
public:
    TCmdList CmdList;
    std::vector<TCmdEntry> IdleCmdList;

    // Queues one request; false when a one-shot request is refused (list full, or the same
    // address, function and register already queued). A one-shot request gets an id (given
    // back in id) and belongs to owner, whose events its answer reaches.
    bool AddSendCmd(uint8_t address, uint8_t function, uint16_t reg, uint16_t value, uint8_t code,
                    int owner = 0, uint32_t* id = nullptr);

    // Told after every request queued; the scheduler wakes for it.
    std::function<void()> OnQueued;

private:
    uint32_t FNextId = 1;
};
