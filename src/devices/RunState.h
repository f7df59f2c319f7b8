#pragma once
// The run states a drive reports, and how each series family numbers them: both families
// know the same states under other numbers (a hex-address drive stopped says 3, a
// decimal-address drive stopped says 0 or 1, and its 3 is running reverse).

#include <QString>

#include <cstdint>

enum class TRunState : uint8_t {
    NotRead,    // nothing read from the drive yet
    RunForward, // running, forward
    RunReverse, // running, reverse
    Stopped,
    Tripped, // stopped by a fault
    Unknown, // a number the family does not use
};

// The state in the low byte of the hex-address family's state register (0x3000).
TRunState HexRunState(uint16_t word);
// The state in the low byte of the decimal-address family's second register at 27 (the
// first is the fault code).
TRunState DecimalRunState(uint16_t word);
inline TRunState RunStateOf(bool decimalFamily, uint16_t word) {
    return decimalFamily ? DecimalRunState(word) : HexRunState(word);
}

inline bool IsRunning(TRunState s) {
    return s == TRunState::RunForward || s == TRunState::RunReverse;
}

// The state as the drive's own state text names it ("停机"): the same in both languages, the
// window that shows it translates. A hex-address drive running forward reads "运行", a
// decimal-address one "正转"; an unknown number reads as offline, like nothing read.
QString RunStateText(TRunState s, bool decimalFamily);
