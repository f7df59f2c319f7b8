#pragma once
// Small helpers of the simulator tests: reply checks and decoding, and parameter tables for a
// drive of each family (request frames come from ModbusFrames.h).

#include "ModbusFrames.h"
#include "ParamTable.h"

#include "link/Frame.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

inline bool CrcOk(const QByteArray& frame) {
    if (frame.size() < 4) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(frame.constData());
    const uint16_t crc = Crc16Modbus(p, static_cast<size_t>(frame.size() - 2));
    return p[frame.size() - 2] == (crc & 0xFF) && p[frame.size() - 1] == (crc >> 8);
}

// The registers of a function 3 reply (without checking it).
inline std::vector<uint16_t> ReplyWords(const QByteArray& reply) {
    std::vector<uint16_t> words;
    const auto* p = reinterpret_cast<const uint8_t*>(reply.constData());
    for (int i = 3; i + 1 < reply.size() - 2; i += 2)
        words.push_back(static_cast<uint16_t>(p[i] << 8 | p[i + 1]));
    return words;
}

inline TParamDef Param(uint16_t id, uint16_t initial, const char* min, const char* max,
                       int attribute = 0) {
    TParamDef p;
    p.Id = id;
    p.Initial = initial;
    p.Min = LimitTextToRaw(QString::fromLatin1(min));
    p.Max = LimitTextToRaw(QString::fromLatin1(max));
    p.Attribute = attribute;
    return p;
}

// A hex-address drive: command channel, frequency source, maximum frequency, jog frequency,
// a stop-only parameter, a signed one, a monitor value and a factory parameter.
inline TParamTable HexParams(uint16_t channel = 2, uint16_t source = 9) {
    TParamTable t;
    t.Params = {Param(0xF002, channel, "0", "2"),    Param(0xF003, 0, "0", "9"),
                Param(0xF004, source, "0", "9"),     Param(0xF00C, 5000, "50.00", "500.00", 1),
                Param(0xF011, 200, "0.0", "6500.0"), Param(0xF40E, 0, "-100.0", "100.0"),
                Param(0xF707, 0, "0.0", "150.0", 2), Param(0xF708, 4100, "0", "65535", 3),
                Param(0xF800, 500, "0.00", "500.00")};
    return t;
}

// A decimal-address drive: digital frequency, source, command channel, maximum frequency.
inline TParamTable DecimalParams(uint16_t channel = 2, uint16_t source = 5) {
    TParamTable t;
    t.Params = {Param(100, 500, "0.0", "400.0"), Param(101, source, "0", "9"),
                Param(102, channel, "0", "2"), Param(103, 500, "10.0", "400.0", 1)};
    return t;
}
