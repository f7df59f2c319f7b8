#pragma once
// The drive's triggered recorder: the trigger set-up registers 0x1101..0x1104, the status
// register 0x1105 and four record areas of 1000 samples from 0x2010. Writing the trigger
// channel arms it; the trigger fires a moment later, the recording runs for 1000 sampling
// intervals (cut short so it always completes within a second), and the status then reads
// complete (low byte 1).

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

class TScopeCapture {
public:
    static constexpr uint16_t ChannelReg = 0x1101;
    static constexpr uint16_t LevelReg = 0x1102;
    static constexpr uint16_t IntervalReg = 0x1103;
    static constexpr uint16_t EdgeReg = 0x1104; // 0 rising, 1 falling
    static constexpr uint16_t StatusReg = 0x1105;
    static constexpr std::array<uint16_t, 4> AreaBase{0x2010, 0x2410, 0x2810, 0x2C10};
    static constexpr int AreaLength = 1000;
    // The sample at which the trigger condition is met; the samples before it show the
    // signals ahead of the trigger.
    static constexpr int TriggerSample = 100;
    static constexpr int64_t TriggerDelayUs = 200'000;
    static constexpr int64_t LongestRecordUs = 700'000;

    static constexpr uint16_t StatusRecording = 0x0100;
    static constexpr uint16_t StatusComplete = 0x0001;

    // Analog inputs are recorded in the raw units of the monitor words: raw = (V + 9.8) * 186.
    static uint16_t VoltsToRaw(double volts);

    // True for every register of the recorder (set-up, status and the four areas).
    static bool Owns(uint16_t reg);

    std::optional<uint16_t> Read(uint16_t reg) const;
    // Modbus exception code, 0 when written; the status and the record areas are read only.
    uint8_t Write(uint16_t reg, uint16_t value);
    // Moves the recorder on; speedRpm is the motor speed it records on the fourth trace.
    void Advance(int64_t us, double speedRpm, std::mt19937& rng);

    uint16_t Status() const;
    bool Armed() const { return FPhase != TPhase::Idle && FPhase != TPhase::Complete; }

private:
    enum class TPhase { Idle, Waiting, Recording, Complete };

    void Fill(double speedRpm, std::mt19937& rng);

    uint16_t FChannel = 0x1101;
    uint16_t FLevel = 0;
    uint16_t FInterval = 100; // microseconds between samples
    uint16_t FEdge = 0;
    TPhase FPhase = TPhase::Idle;
    int64_t FPhaseUs = 0; // time spent in the current phase
    std::vector<uint16_t> FSamples = std::vector<uint16_t>(4 * AreaLength, 0);
};
