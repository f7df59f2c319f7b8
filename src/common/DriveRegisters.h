#pragma once
// The drive registers the program reads and writes, in one place. A hex-address drive keeps
// its parameter groups at 0xF000, 0xF100, ...; a decimal-address drive at 0, 100, 200, ...
// (drivesim keeps its own numbers on purpose: it checks the program, it does not repeat it).

#include <cstdint>

namespace DriveReg {
// Commands and live state.
constexpr uint16_t CommandWord = 0x2000;   // run, stop, jog, reset (function 6)
constexpr uint16_t StateRegister = 0x3000; // hex family: the run state
constexpr uint16_t FaultRegister = 0x8000; // hex family: the current fault code
constexpr uint16_t DecFaultState = 27;     // decimal family: fault code, then run state

// Monitor blocks that the device-series file polls.
constexpr uint16_t HexMonitorBlock = 0x7000;
constexpr uint16_t DecMonitorBlock = 0;

// Where a drive takes its commands and frequency from, and its maximum frequency.
constexpr uint16_t HexChannelRead = 0xF002; // 12 registers: channel, ..., maximum at +10
constexpr uint16_t HexChannelReadAlt = 2;   // the same read, as some series answer it
constexpr uint16_t DecChannelRead = 101;    // 4 registers: frequency source, channel, ...
constexpr uint16_t HexChannelReadCount = 12;
constexpr uint16_t DecChannelReadCount = 4;

// Frequency settings.
constexpr uint16_t HexShareOfMaximum = 0x1000; // hex family, source 9: 1/10000 of the maximum
constexpr uint16_t HexFrequency = 10;          // hex family, sources 0..2, 0.01 Hz
constexpr uint16_t VrFrequency = 8;            // the same on a VR740R
constexpr uint16_t DecCommFrequency = 0x2001;  // decimal family, source 5
constexpr uint16_t DecFrequency = 100;         // decimal family, source 0

// Fault log (three entries).
constexpr uint16_t FaultLogFirst = 0xF90E;
constexpr uint16_t FaultLogSecond = 0xF91B;
constexpr uint16_t FaultLogThird = 0xF925;

// Oscilloscope: set-up and state, and the record areas the drive fills on a trigger.
constexpr uint16_t OsciFirst = 0x1101;
constexpr uint16_t OsciChannel = 0x1101;  // 0x1101, 0x1201, 0x1301, 0x1401: trigger on CH1..CH4
constexpr uint16_t OsciLevel = 0x1102;    // trigger level, raw analog-input units
constexpr uint16_t OsciInterval = 0x1103; // sampling interval
constexpr uint16_t OsciEdge = 0x1104;     // 0 rising, 1 falling
constexpr uint16_t OsciState = 0x1105;    // low byte 1: the recording is complete
constexpr uint16_t OsciRecordArea = 0x2010;
constexpr uint16_t OsciAreaStride = 0x400; // CH2 from 0x2410, CH3 0x2810, CH4 0x2C10
constexpr uint16_t OsciAreaLength = 1000;  // samples of one channel's record
constexpr uint16_t OsciBlockLength = 100;  // registers of one block read
} // namespace DriveReg
