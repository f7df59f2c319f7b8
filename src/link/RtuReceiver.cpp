#include "RtuReceiver.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int Capacity = ReceLenByte - 1; // bytes 0..253 hold the frame
constexpr int ExceptionLength = 5;
} // namespace

void TRtuReceiver::Append(const uint8_t* data, int n) {
    if (n <= 0) return;
    int count = FBuf[ReceCountByte];
    if (count + n <= Capacity) {
        std::memcpy(FBuf.data() + count, data, static_cast<size_t>(n));
        count += n;
    } else if (n >= Capacity) {
        count = 0;
    } else {
        std::memcpy(FBuf.data(), data, static_cast<size_t>(n));
        count = n;
    }
    FBuf[ReceCountByte] = static_cast<uint8_t>(count);
}

std::optional<TRtuFrame> TRtuReceiver::Next(const uint8_t* request, int requestLength,
                                            const uint8_t* timedOut, int timedOutLength) const {
    const int count = FBuf[ReceCountByte];
    if (count < 2) return std::nullopt;
    const uint8_t* rb = FBuf.data();
    const uint8_t function = rb[1];
    const auto judged = [&](int len) {
        return TRtuFrame{len, CheckReply(request, requestLength, rb, len), false};
    };
    if (function & 0x80) {
        if (count < ExceptionLength) return std::nullopt;
        return judged(ExceptionLength);
    }
    if (function != 3 && function != 6) {
        const TReplyCheck check = !request                 ? TReplyCheck::NoRequest
                                  : function != request[1] ? TReplyCheck::WrongFunction
                                                           : TReplyCheck::WrongCount;
        return TRtuFrame{count, check, true};
    }
    // The frame's own length, from its count byte (0 while that byte is still to come or
    // says more than a frame holds), and the length of the awaited reply.
    int own = 8;
    if (function == 3) own = count >= 3 && rb[2] + 5 <= Capacity ? rb[2] + 5 : 0;
    const int expected = ExpectedReplyLength(request, requestLength);
    const auto checks = [&](int len) {
        return len > 0 && count >= len && CheckReply(nullptr, 0, rb, len) != TReplyCheck::BadCrc;
    };
    if (checks(own)) return judged(own);
    if (expected != own && checks(expected)) return judged(expected);
    if (function == 3 && count < 3) return std::nullopt;
    // Neither checks yet. With a request in flight its reply's length decides, unless the
    // frame may be the late reply of the request that timed out: then its own length is
    // waited for too. With none in flight only the frame's own length can end it.
    const bool maybeLate = timedOut && timedOutLength >= 6 && rb[0] == timedOut[0] &&
                           function == timedOut[1] &&
                           own == ExpectedReplyLength(timedOut, timedOutLength);
    const int last = expected == 0 ? own : maybeLate ? std::max(own, expected) : expected;
    if (last == 0 || count < last) return std::nullopt;
    return TRtuFrame{expected > 0 ? expected : own, TReplyCheck::BadCrc, false};
}

void TRtuReceiver::Consume(int len) {
    const int count = FBuf[ReceCountByte];
    const int rest = len >= count ? 0 : count - len;
    if (rest > 0) std::memmove(FBuf.data(), FBuf.data() + len, static_cast<size_t>(rest));
    FBuf[ReceCountByte] = static_cast<uint8_t>(rest);
}

std::optional<TReplyCheck> TRtuReceiver::Leftover(const uint8_t* request, int requestLength) const {
    const int count = FBuf[ReceCountByte];
    if (count == 0) return std::nullopt;
    const int expected = ExpectedReplyLength(request, requestLength);
    return expected > 0 && count >= expected ? TReplyCheck::BadCrc : TReplyCheck::Short;
}
