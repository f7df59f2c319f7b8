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
    bool push_back(const TCmdEntry& e);
    void pop_front();
    void clear() { FCount = 0; }
    // Removes the entries for the address, from position from on.
    void RemoveAddress(uint8_t address, int from = 0);

private:
    std::array<TCmdEntry, Capacity> FItems{};
    int FCount = 0;
};

class TCommandQueues {
public:
    TCmdList CmdList;
    std::vector<TCmdEntry> IdleCmdList;

    // Queues one request; false when a one-shot request is refused (list full, or the same
    // address, function and register already queued).
    bool AddSendCmd(uint8_t address, uint8_t function, uint16_t reg, uint16_t value, uint8_t code);

    // Told after every request queued; the scheduler wakes for it.
    std::function<void()> OnQueued;
};
