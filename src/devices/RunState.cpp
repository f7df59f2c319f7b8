/*
 * Maps the state number in a register's low byte to a run state, by one table for each drive
 * family, and a run state to its Chinese text. The high byte is masked off, so 0x0103 counts as 3:
 * stopped for the hex family, running in reverse for the decimal one.
 */
#include "RunState.h"

TRunState HexRunState(uint16_t word) {
    switch (word & 0xFF) {
    case 0:
    case 1:
        return TRunState::RunForward;
    case 2:
        return TRunState::RunReverse;
    case 3:
        return TRunState::Stopped;
    case 8:
        return TRunState::Tripped;
    default:
        return TRunState::Unknown;
    }
}

TRunState DecimalRunState(uint16_t word) {
    switch (word & 0xFF) {
    case 0:
    case 1:
        return TRunState::Stopped;
    case 2:
        return TRunState::RunForward;
    case 3:
        return TRunState::RunReverse;
    case 8:
        return TRunState::Tripped;
    default:
        return TRunState::Unknown;
    }
}

QString RunStateText(TRunState s, bool decimalFamily) {
    switch (s) {
    case TRunState::RunForward:
        return decimalFamily ? QStringLiteral("正转") : QStringLiteral("运行");
    case TRunState::RunReverse:
        return QStringLiteral("反转");
    case TRunState::Stopped:
        return QStringLiteral("停机");
    case TRunState::Tripped:
        return QStringLiteral("故障");
    case TRunState::NotRead:
    case TRunState::Unknown:
        break;
    }
    return QStringLiteral("断线");
}
