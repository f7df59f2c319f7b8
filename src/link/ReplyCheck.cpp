/*
 * Judges a received Modbus RTU frame by a fixed chain of tests, where the first that fails names
 * the result: length, CRC, request, slave, function, then count or echo. What the reply must look
 * like is worked out from the request alone, so a damaged count byte in the frame cannot change
 * what is expected. Each test leans on the ones before it, so their order must stay.
 */
#include "ReplyCheck.h"

#include "Frame.h"

#include <algorithm>

namespace {
constexpr int MinimalFrame = 5; // address, function, one byte, CRC

// High byte first, as Modbus sends register values: 0x01 0x02 gives 258.
uint16_t word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The CRC goes low byte first, against the registers' order: 0x1234 ends a frame as 34 12. Needs
// len of at least 2.
bool crcFits(const uint8_t* frame, int len) {
    const uint16_t crc = Crc16Modbus(frame, static_cast<size_t>(len - 2));
    return frame[len - 2] == (crc & 0xFF) && frame[len - 1] == (crc >> 8);
}
} // namespace

int ExpectedReplyLength(const uint8_t* request, int requestLength) {
    if (!request || requestLength < 6) return 0;
    if (request[1] == 3) {
        // 124 registers make 253 bytes; 125 would make 255.
        const int count = word(request + 4);
        // A read of more registers than a frame holds has no reply the link could take.
        return count >= 1 && count <= 124 ? 5 + 2 * count : 0;
    }
    if (request[1] == 6) return 8;
    return 0;
}

TReplyCheck CheckReply(const uint8_t* request, int requestLength, const uint8_t* frame, int len) {
    if (!frame || len < MinimalFrame) return TReplyCheck::Short;
    if (!crcFits(frame, len)) return TReplyCheck::BadCrc;
    if (!request || requestLength < 6) return TReplyCheck::NoRequest;
    if (frame[0] != request[0]) return TReplyCheck::WrongSlave;
    // Tested ahead of the function, which it would fail: a refused read, 3, comes back as 0x83.
    if (frame[1] == (request[1] | 0x80))
        return len == MinimalFrame ? TReplyCheck::Exception : TReplyCheck::WrongCount;
    if (frame[1] != request[1]) return TReplyCheck::WrongFunction;
    const int expected = ExpectedReplyLength(request, requestLength);
    if (expected == 0) return TReplyCheck::WrongFunction;
    // For 10 registers expected is 25, so byte 2 must say 20.
    if (request[1] == 3)
        return frame[2] == expected - 5 && len == expected ? TReplyCheck::Fits
                                                           : TReplyCheck::WrongCount;
    if (len != expected) return TReplyCheck::WrongCount;
    // len is 8 here, so bytes 2 to 5, register and value, are there to compare.
    return std::equal(request + 2, request + 6, frame + 2) ? TReplyCheck::Fits
                                                           : TReplyCheck::WrongEcho;
}

QString ReplyCheckName(TReplyCheck check, bool english) {
    switch (check) {
    case TReplyCheck::Fits:
        return english ? QStringLiteral("replies") : QStringLiteral("应答");
    case TReplyCheck::Exception:
        return english ? QStringLiteral("exceptions") : QStringLiteral("异常应答");
    case TReplyCheck::WrongSlave:
        return english ? QStringLiteral("wrong slave") : QStringLiteral("从站地址错");
    case TReplyCheck::WrongFunction:
        return english ? QStringLiteral("wrong function") : QStringLiteral("功能码错");
    case TReplyCheck::WrongCount:
        return english ? QStringLiteral("wrong count") : QStringLiteral("字节数错");
    case TReplyCheck::WrongEcho:
        return english ? QStringLiteral("wrong echo") : QStringLiteral("回显错");
    case TReplyCheck::BadCrc:
        return english ? QStringLiteral("bad CRC") : QStringLiteral("CRC错");
    case TReplyCheck::Short:
        return english ? QStringLiteral("short") : QStringLiteral("短帧");
    case TReplyCheck::NoRequest:
        return english ? QStringLiteral("unasked") : QStringLiteral("无请求");
    }
    return {};
}
