#pragma once
// A reply as the one who asked gets it: what was asked, what came back and when, taken from
// the request in flight and the frame that answered it once the reply check said it fits.
// Nobody past the link reads the frame buffers.

#include "Frame.h"

#include <cstdint>
#include <vector>

struct TReply {
    uint8_t Address = 0;
    uint8_t Function = 0;  // the request's function: 3 a read, 6 a write
    uint16_t Register = 0; // the register asked for, the first of a read
    uint16_t Count = 0;    // registers asked for by a read; 1 for a write
    uint8_t Code = 0;      // the request's code (cyclic polls from 89 up, a window's below)
    int Owner = 0;         // the token of the owner that asked; 0 for nobody's
    uint32_t Id = 0;       // the owner's id of the request; 0 for a cyclic one
    // A read: the registers' values, in order from Register. A write: the value echoed.
    std::vector<uint16_t> Words;
    uint8_t Exception = 0; // the slave's exception code when it refused; 0 for an answer
    int64_t SentMs = 0;    // the link's clock when the request went out
    int64_t AnsweredMs = 0;
    // The frame as it came, CRC included: what the bus monitor and the journal list.
    std::vector<uint8_t> Frame;

    bool Refused() const { return Exception != 0; }
    // The value of register reg when this read holds it.
    bool Holds(uint16_t reg) const {
        return Function == 3 && reg >= Register && reg - Register < static_cast<int>(Words.size());
    }
    uint16_t At(uint16_t reg) const { return Words[static_cast<size_t>(reg - Register)]; }
    // The low byte of the k-th word read, where the drives keep a state or a channel.
    uint8_t LowByte(size_t k) const { return k < Words.size() ? Words[k] & 0xFF : 0; }

    // The reply built from a request (its frame and code) and the frame that answered it.
    static TReply FromFrames(const TSendBuf& request, const uint8_t* frame, int length);
};

// Reads of this many registers and more are block reads (the oscilloscope's capture memory),
// never a drive's state, monitor data or parameter groups.
constexpr int BlockReadRegisters = 47;
inline bool IsBlockRead(const TReply& r) {
    return r.Function == 3 && r.Count >= BlockReadRegisters;
}
