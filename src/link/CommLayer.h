#pragma once
// The program-wide link state: the two frame buffers, the request lists, the event log,
// the cycle position, the seconds counter and the traffic counters. The application owns
// one; a test builds a fresh one.

#include "CommandQueues.h"
#include "Frame.h"
#include "MessageLog.h"
#include "ReplyCheck.h"

#include <functional>

class TCommLayer : public TCommandQueues, public TMessLog {
public:
    explicit TCommLayer(TNow now = &QDateTime::currentDateTime);

    TSendBuf SendBuf{};
    TReceBuf ReceBuf{};

    int IdleIndex = 0;       // position of the next cyclic request in IdleCmdList
    uint16_t SysSeconds = 0; // seconds since start, wraps after 65535

    // Traffic counters; they wrap. Every request written ends as a right reply, a reply with a
    // wrong CRC or a timeout, so that SendCount = RightCount + CrcErrCount + OutTimeCount (+1
    // while a request is in flight); every frame received is taken, a CRC error or dropped, so
    // that ReceCount = RightCount + CrcErrCount + DropCount.
    uint16_t SendCount = 0;    // frames written, scheduled and manual
    uint16_t ReceCount = 0;    // frames completed plus frames discarded as unusable
    uint16_t RightCount = 0;   // replies whose CRC was right, taken as the answer
    uint16_t OutTimeCount = 0; // timeouts
    uint16_t CrcErrCount = 0;  // replies to the request in flight whose CRC was wrong
    // Frames that ended no request: replies to no request in flight (late, or nobody asked),
    // frames with a wrong CRC while nothing was in flight, frames that cannot be replies.
    uint16_t DropCount = 0;
    // Every frame as the reply check found it, each reason apart, and the bytes left by a
    // timed-out reply (short, or a bad CRC): what the bus monitor shows.
    std::array<uint32_t, ReplyCheckCount> CheckCounts{};
    void CountCheck(TReplyCheck check) { ++CheckCounts[static_cast<size_t>(check)]; }

    void CalcSendCrc(int n) { ::CalcSendCrc(SendBuf, n); }
    bool CheckReceCrc(int len) const { return ::CheckReceCrc(ReceBuf, len); }

    // Register of the request in SendBuf: the register a reply answers.
    uint16_t SendRegister() const { return static_cast<uint16_t>(SendBuf[2] << 8 | SendBuf[3]); }
    int ReceLength() const { return ReceBuf[ReceLenByte]; }

    void ZeroCounters() {
        SendCount = ReceCount = RightCount = OutTimeCount = CrcErrCount = DropCount = 0;
        CheckCounts.fill(0);
    }

    // Drops every queued request for the address (a device deleted or changed); each one-shot
    // request dropped is told to removed. The cyclic rotation goes on with the same next
    // request.
    void DropRequestsOf(uint8_t address,
                        const std::function<void(const TCmdEntry&, const TCmdTag&)>& removed = {});
};
