/*
 * Models a triggered recorder that is driven by register writes and by the time passed to
 * Advance(). A write of the channel register arms it, Advance() takes it through waiting and
 * recording, and Fill() computes all four traces at once when the recording time is over. Until
 * then Read() serves the previous record from FSamples. Level, edge and interval are read when
 * they are needed, so writing them during a recording still affects it.
 */
#include "ScopeCapture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Kp = 186.0;
constexpr double KpOffset = 9.8;

// The three analog traces at sample phase x (in samples): a sine of 6 V (a trigger at 5 V
// meets it), a sawtooth of 0..8 V and a square wave of 0 V and 5 V.
double AnalogVolts(int trace, double x) {
    switch (trace) {
    case 0:
        return 6.0 * std::sin(2.0 * std::numbers::pi * x / 200.0);
    case 1: {
        const double f = x / 250.0 - std::floor(x / 250.0);
        return 8.0 * f;
    }
    default: {
        const double f = x / 100.0 - std::floor(x / 100.0);
        return f < 0.5 ? 5.0 : 0.0;
    }
    }
}

// Periods in samples, which must match the divisors in AnalogVolts(): Fill() tries each offset
// within one period, so a shorter value could miss the crossing.
constexpr int TracePeriod[3] = {200, 250, 100};

} // namespace

// For example 5 V gives 14.8 * 186 = 2752.8, stored as 2753; -9.8 V and below give 0.
uint16_t TScopeCapture::VoltsToRaw(double volts) {
    const double raw = std::round((volts + KpOffset) * Kp);
    return static_cast<uint16_t>(std::clamp(raw, 0.0, 65535.0));
}

bool TScopeCapture::Owns(uint16_t reg) {
    if (reg >= ChannelReg && reg <= StatusReg) return true;
    for (uint16_t base : AreaBase)
        if (reg >= base && reg < base + AreaLength) return true;
    return false;
}

uint16_t TScopeCapture::Status() const {
    switch (FPhase) {
    case TPhase::Recording:
        return StatusRecording;
    case TPhase::Complete:
        return StatusComplete;
    default:
        return 0;
    }
}

std::optional<uint16_t> TScopeCapture::Read(uint16_t reg) const {
    switch (reg) {
    case ChannelReg:
        return FChannel;
    case LevelReg:
        return FLevel;
    case IntervalReg:
        return FInterval;
    case EdgeReg:
        return FEdge;
    case StatusReg:
        return Status();
    default:
        break;
    }
    // The areas start 0x400 apart but hold 1000 samples, so 0x23F8..0x240F belong to none and give
    // nullopt, while 0x2410 is FSamples[1000].
    for (size_t area = 0; area < AreaBase.size(); ++area)
        if (reg >= AreaBase[area] && reg < AreaBase[area] + AreaLength)
            return FSamples[area * AreaLength + (reg - AreaBase[area])];
    return std::nullopt;
}

uint8_t TScopeCapture::Write(uint16_t reg, uint16_t value) {
    switch (reg) {
    case ChannelReg:
        // 0x1101, 0x1201, 0x1301, 0x1401: high byte 0x10 + channel, low byte 1.
        if ((value & 0xFF) != 0x01 || (value >> 8) < 0x11 || (value >> 8) > 0x14) return 3;
        // Arms from whatever phase it is in; during a recording this starts over with the full
        // trigger delay.
        FChannel = value;
        FPhase = TPhase::Waiting;
        FPhaseUs = 0;
        return 0;
    case LevelReg:
        FLevel = value;
        return 0;
    case IntervalReg:
        if (value == 0) return 3;
        FInterval = value;
        return 0;
    case EdgeReg:
        if (value > 1) return 3;
        FEdge = value;
        return 0;
    default:
        return Owns(reg) ? 4 : 2;
    }
}

void TScopeCapture::Advance(int64_t us, double speedRpm, std::mt19937& rng) {
    if (FPhase == TPhase::Idle || FPhase == TPhase::Complete) return;
    FPhaseUs += us;
    // Time beyond the delay carries over, so one long step can pass both phases: 300000 us at
    // interval 100 covers the delay and the 100000 us of recording.
    if (FPhase == TPhase::Waiting && FPhaseUs >= TriggerDelayUs) {
        FPhaseUs -= TriggerDelayUs;
        FPhase = TPhase::Recording;
    }
    const int64_t recordUs = std::min<int64_t>(int64_t{FInterval} * AreaLength, LongestRecordUs);
    if (FPhase == TPhase::Recording && FPhaseUs >= recordUs) {
        Fill(speedRpm, rng);
        FPhase = TPhase::Complete;
        FPhaseUs = 0;
    }
}

void TScopeCapture::Fill(double speedRpm, std::mt19937& rng) {
    // Shift the common time base so that the trigger channel crosses the level at the
    // trigger sample in the chosen direction; a level the trace never reaches leaves the
    // traces unshifted.
    const int trigger = (FChannel >> 8) - 0x11;
    // With the sine, a rising edge and level 2753 (5 V), the first match is o = 132: sample 99 has
    // phase 231 (4.96 V) and sample 100 has phase 232 (5.07 V). The fourth channel, the speed, has
    // no periodic trace to shift.
    int offset = 0;
    if (trigger >= 0 && trigger < 3) {
        for (int o = 0; o < TracePeriod[trigger]; ++o) {
            const int before = VoltsToRaw(AnalogVolts(trigger, TriggerSample - 1 + o));
            const int at = VoltsToRaw(AnalogVolts(trigger, TriggerSample + o));
            const bool crossed =
                FEdge == 0 ? (before < FLevel && at >= FLevel) : (before > FLevel && at <= FLevel);
            if (crossed) {
                offset = o;
                break;
            }
        }
    }
    std::normal_distribution<double> noise(0.0, 0.01);
    std::normal_distribution<double> speedNoise(0.0, 2.0);
    for (int n = 0; n < AreaLength; ++n) {
        for (int trace = 0; trace < 3; ++trace)
            FSamples[trace * AreaLength + n] =
                VoltsToRaw(AnalogVolts(trace, n + offset) + noise(rng));
        const double rpm = speedRpm > 0.5 ? speedRpm + speedNoise(rng) : 0.0;
        FSamples[3 * AreaLength + n] =
            static_cast<uint16_t>(std::clamp(std::round(rpm), 0.0, 65535.0));
    }
}
