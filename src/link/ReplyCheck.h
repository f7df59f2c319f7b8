#pragma once
// One check of a received frame against the request it may answer, and the length a reply to
// a request has on the wire. Pure: no state, no clock, no port.

#include <QString>
#include <cstdint>

// What a frame is to the request in flight. Every frame received ends as one of these.
enum class TReplyCheck : uint8_t {
    Fits,          // the answer: same slave, function, count, or the echo of the write
    Exception,     // the slave refused the request (function | 0x80, its code)
    WrongSlave,    // another address answered
    WrongFunction, // the address answered another function
    WrongCount,    // a read answered with another number of registers
    WrongEcho,     // a write answered with another register or value
    BadCrc,        // the bytes of a reply came, but their CRC is wrong
    Short,         // fewer bytes than a reply has came before the line fell silent
    NoRequest,     // a whole frame while no request was in flight (late, or nobody asked)
};
constexpr int ReplyCheckCount = static_cast<int>(TReplyCheck::NoRequest) + 1;

// The bytes of the reply to the request (5 + 2 × count for a read, 8 for a write); 0 for a
// request the link cannot frame the answer of (a typed frame of another function).
int ExpectedReplyLength(const uint8_t* request, int requestLength);

// The frame of len bytes against the request (null when none is in flight). A frame shorter
// than the smallest reply is Short; the CRC is checked before anything it covers.
TReplyCheck CheckReply(const uint8_t* request, int requestLength, const uint8_t* frame, int len);

// The reason's short name, as the bus monitor lists it.
QString ReplyCheckName(TReplyCheck check, bool english);
