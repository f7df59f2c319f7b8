#pragma once
// Builds Modbus RTU frames for tests.

#include "link/Frame.h"
#include "link/Reply.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstdint>

inline QByteArray WithCrc(QByteArray frame) {
    const uint16_t crc = Crc16Modbus(reinterpret_cast<const uint8_t*>(frame.constData()),
                                     static_cast<size_t>(frame.size()));
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

// The reply the receive path hands on for the request in SendBuf and the frame at the start of
// ReceBuf, its length taken from its own count (a read) or its function.
inline TReply ReplyInBuffers(const TSendBuf& sendBuf, const TReceBuf& receBuf) {
    const int length = receBuf[1] & 0x80 ? 5 : receBuf[1] == 3 ? receBuf[2] + 5 : 8;
    return TReply::FromFrames(sendBuf, receBuf.data(), std::min(length, ReceLenByte - 1));
}

// Reply to a read (function 3) carrying the given register values.
inline QByteArray ReadReply(uint8_t address, const QList<uint16_t>& regs) {
    QByteArray f;
    f.append(static_cast<char>(address));
    f.append(char(3));
    f.append(static_cast<char>(regs.size() * 2));
    for (uint16_t r : regs) {
        f.append(static_cast<char>(r >> 8));
        f.append(static_cast<char>(r & 0xFF));
    }
    return WithCrc(f);
}

// A slave's refusal of a request of the function, with its exception code.
inline QByteArray ExceptionFrame(uint8_t address, uint8_t function, uint8_t code) {
    QByteArray f;
    f.append(static_cast<char>(address));
    f.append(static_cast<char>(function | 0x80));
    f.append(static_cast<char>(code));
    return WithCrc(f);
}

// A request (function 3 or 6) or the echo of a write.
inline QByteArray Request(uint8_t address, uint8_t function, uint16_t reg, uint16_t value) {
    QByteArray f;
    f.append(static_cast<char>(address));
    f.append(static_cast<char>(function));
    f.append(static_cast<char>(reg >> 8));
    f.append(static_cast<char>(reg & 0xFF));
    f.append(static_cast<char>(value >> 8));
    f.append(static_cast<char>(value & 0xFF));
    return WithCrc(f);
}
