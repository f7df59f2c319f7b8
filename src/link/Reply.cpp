#include "Reply.h"

#include <algorithm>

TReply TReply::FromFrames(const TSendBuf& request, const uint8_t* frame, int length) {
    TReply r;
    // The frame's address and function, which a reply that fits has in common with its request.
    r.Address = frame && length >= 1 ? frame[0] : request[0];
    r.Function = frame && length >= 2 ? frame[1] & 0x7F : request[1];
    r.Register = static_cast<uint16_t>(request[2] << 8 | request[3]);
    r.Count = request[1] == 3 ? static_cast<uint16_t>(request[4] << 8 | request[5]) : 1;
    r.Code = request[SendCodeByte];
    if (frame && length > 0) r.Frame.assign(frame, frame + length);
    if (length >= 5 && (frame[1] & 0x80)) {
        r.Exception = frame[2];
    } else if (length >= 5 && frame[1] == 3) {
        // Never more words than the frame holds before its CRC.
        const int bytes = std::min<int>(frame[2], length - 5);
        for (int k = 0; 2 * k + 1 < bytes; ++k)
            r.Words.push_back(static_cast<uint16_t>(frame[3 + 2 * k] << 8 | frame[4 + 2 * k]));
    } else if (length >= 8 && frame[1] == 6) {
        r.Words.push_back(static_cast<uint16_t>(frame[4] << 8 | frame[5]));
    }
    return r;
}
