/*
 * Computes the Modbus CRC a byte at a time from a table built at compile time, to seal outgoing
 * requests and to check received frames by computing it again.
 */
#include "Frame.h"

namespace {
// Entry i is what i becomes after eight shift steps: 128 reaches 1 after seven, and the eighth
// gives 0xA001.
constexpr std::array<uint16_t, 256> makeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}
constexpr auto CrcTable = makeCrcTable();
} // namespace

uint16_t Crc16Modbus(const uint8_t* data, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ CrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

void CalcSendCrc(TSendBuf& buf, int n) {
    // CRC included, the frame must end before the request code, so n is at most 6, which puts the
    // CRC at 6 and 7.
    if (n < 0 || n + 2 > SendCodeByte) return;
    const uint16_t crc = Crc16Modbus(buf.data(), static_cast<size_t>(n));
    buf[n] = static_cast<uint8_t>(crc & 0xFF);
    buf[n + 1] = static_cast<uint8_t>(crc >> 8);
    buf[SendLenByte] = static_cast<uint8_t>(n + 2);
}

bool CheckReceCrc(const TReceBuf& buf, int len) {
    if (len < 3 || len > ReceLenByte) return false;
    const uint16_t crc = Crc16Modbus(buf.data(), static_cast<size_t>(len - 2));
    return buf[len - 2] == (crc & 0xFF) && buf[len - 1] == (crc >> 8);
}
