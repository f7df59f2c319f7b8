#pragma once
// The RTU receiver: assembles the port's chunks in ReceBuf and cuts them into frames. A frame
// ends where the reply to the request in flight ends (its length taken from the request), or,
// where it checks, where the frame's own count says; each frame comes with what the reply
// check found. A corrupted count byte thus ends as a bad CRC once the reply's bytes are in.
// Only a late reply to the request that timed out last is waited for at its own length, so
// that one ahead of the awaited reply in the same chunk is cut off whole.

#include "Frame.h"
#include "ReplyCheck.h"

#include <optional>

struct TRtuFrame {
    int Length = 0;
    TReplyCheck Check = TReplyCheck::Short;
    // Bytes whose function no reply of the link has: neither framed nor checked, they go whole.
    bool Unframed = false;
};

class TRtuReceiver {
public:
    explicit TRtuReceiver(TReceBuf& buf)
        : FBuf(buf) {}

    // Appends a chunk; a chunk that does not fit starts the frame afresh, one larger than the
    // buffer is dropped with what was there.
    void Append(const uint8_t* data, int n);
    // The frame at the start of the buffer judged against the request (null: none in flight),
    // or nothing while its bytes are still coming. timedOut: the request that went unanswered
    // last (null: none), whose reply may still come.
    std::optional<TRtuFrame> Next(const uint8_t* request, int requestLength,
                                  const uint8_t* timedOut = nullptr, int timedOutLength = 0) const;
    // Drops the first len bytes; those behind them move to the start.
    void Consume(int len);
    void Clear() { FBuf[ReceCountByte] = 0; }
    int Pending() const { return FBuf[ReceCountByte]; }
    // What bytes left when the request timed out were: Short while fewer than its reply came,
    // BadCrc when as many came and did not check; nothing when none came.
    std::optional<TReplyCheck> Leftover(const uint8_t* request, int requestLength) const;

private:
    TReceBuf& FBuf;
};
