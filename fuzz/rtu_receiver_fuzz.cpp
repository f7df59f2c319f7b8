// The RTU receiver and the reply check under arbitrary bytes: the input starts with the
// request in flight and the request that timed out (six bytes each, CRC added), then chunks.
// Every frame cut must lie within what was received, end the receiver's progress, and carry
// the verdict the reply check gives its bytes.

#include "link/ReplyCheck.h"
#include "link/RtuReceiver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 13) return 0;
    TSendBuf request{};
    TSendBuf timedOut{};
    std::copy(data, data + 6, request.begin());
    std::copy(data + 6, data + 12, timedOut.begin());
    CalcSendCrc(request, 6);
    CalcSendCrc(timedOut, 6);
    const uint8_t mode = data[12];
    const uint8_t* req = mode & 1 ? request.data() : nullptr;
    const uint8_t* late = mode & 2 ? timedOut.data() : nullptr;
    TReceBuf buf{};
    TRtuReceiver receiver(buf);
    size_t i = 13;
    while (i < size) {
        const size_t want = data[i++] & 0x3F;
        const size_t n = std::min<size_t>(want, size - i);
        receiver.Append(data + i, static_cast<int>(n));
        i += n;
        while (const auto frame = receiver.Next(req, req ? 8 : 0, late, late ? 8 : 0)) {
            const int pending = receiver.Pending();
            if (frame->Length <= 0 || frame->Length > pending || frame->Length > 253)
                __builtin_trap();
            if (!frame->Unframed && frame->Check != TReplyCheck::BadCrc &&
                CheckReply(req, req ? 8 : 0, buf.data(), frame->Length) != frame->Check)
                __builtin_trap();
            receiver.Consume(frame->Length);
            if (receiver.Pending() >= pending) __builtin_trap();
        }
        (void)receiver.Leftover(req, req ? 8 : 0);
    }
    return 0;
}
