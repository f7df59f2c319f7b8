#pragma once
// What a drive, or a Modbus TCP gateway in front of it, means by an exception code: every
// place that tells the user of a refusal names it the same way.

#include <QString>
#include <cstdint>

// "illegal data address" / "非法数据地址"; empty for a code Modbus does not define.
QString ModbusExceptionName(uint8_t code, bool english);
// 10 and 11: a Modbus TCP gateway answers for the drive, which did not (or could not be asked).
inline bool IsGatewayException(uint8_t code) {
    return code == 10 || code == 11;
}

// The code and its name: "4 从站设备故障", "11 gateway target device failed to respond"; the
// code alone when it has no name.
QString ModbusExceptionText(uint8_t code, bool english);
