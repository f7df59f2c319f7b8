/*
 * Turns a Modbus exception code into text for the user, with a Chinese and an English wording for
 * each known code; ModbusExceptionText puts the number in front of the name it gets from
 * ModbusExceptionName.
 */
#include "ModbusException.h"

#include "common/LangText.h"

QString ModbusExceptionName(uint8_t code, bool english) {
    switch (code) {
    case 1:
        return LangText(english, "非法功能", "illegal function");
    case 2:
        return LangText(english, "非法数据地址", "illegal data address");
    case 3:
        return LangText(english, "非法数据值", "illegal data value");
    case 4:
        return LangText(english, "从站设备故障", "device failure");
    case 5:
        return LangText(english, "确认", "acknowledge");
    case 6:
        return LangText(english, "从站设备忙", "device busy");
    case 8:
        return LangText(english, "存储奇偶错误", "memory parity error");
    // From a Modbus TCP gateway: its serial side, not the drive.
    case 10:
        return LangText(english, "网关路径不可用", "gateway path unavailable");
    case 11:
        return LangText(english, "网关目标设备无应答", "gateway target device failed to respond");
    // Covers 0, 7, 9 and everything above 11; ModbusExceptionText tests for the empty result.
    default:
        return {};
    }
}

QString ModbusExceptionText(uint8_t code, bool english) {
    const QString name = ModbusExceptionName(code, english);
    // In English, code 2 gives "2 illegal data address", while code 7 gives just "7".
    return name.isEmpty() ? QString::number(code) : QStringLiteral("%1 %2").arg(code).arg(name);
}
