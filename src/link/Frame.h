#pragma once
// Modbus RTU frame buffers and the CRC-16 that protects every frame.

#include <array>
#include <cstddef>
#include <cstdint>

// Bytes 0..7 the request frame, 8 its request code, 9 the number of frame bytes to write.
using TSendBuf = std::array<uint8_t, 10>;
// Bytes 0..253 the frame being assembled, 254 length of the last completed frame,
// 255 bytes assembled so far.
using TReceBuf = std::array<uint8_t, 256>;

constexpr int SendCodeByte = 8;
constexpr int SendLenByte = 9;
constexpr int ReceLenByte = 254;
constexpr int ReceCountByte = 255;

// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final XOR.
uint16_t Crc16Modbus(const uint8_t* data, size_t n);

// Appends the CRC of bytes 0..n-1 low byte first at n and sets the length byte to n + 2.
void CalcSendCrc(TSendBuf& buf, int n);
// True when the last two of len bytes hold the CRC of the bytes before them.
bool CheckReceCrc(const TReceBuf& buf, int len);
