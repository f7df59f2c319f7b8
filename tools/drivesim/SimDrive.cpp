/*
 * Simulates one drive's registers and motor. Read and Write resolve each register in a fixed
 * order: family registers first, then the recorder, the fault log and last the parameters.
 * Accepted writes change the set frequency, run flags or parameter values, and Advance turns these
 * into output frequency, load, heat, energy and revolutions in steps of at most 10 ms. Monitor
 * words are not stored but worked out from that state at the moment of reading. Noise and the
 * recorder share one random generator, so a run repeats only if the same calls come in the same
 * order.
 */
#include "SimDrive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Parameters the drive's behaviour depends on.
constexpr uint16_t HexChannelParam = 0xF002;  // P0.02 command channel
constexpr uint16_t HexSourceParam = 0xF004;   // P0.04 frequency source
constexpr uint16_t Vr740SourceParam = 0xF003; // P0.03 on VR740R
constexpr uint16_t HexMaxHzParam = 0xF00C;    // P0.12 maximum frequency, 0.01 Hz
constexpr uint16_t HexJogHzParam = 0xF800;    // P8.00 jog frequency, 0.01 Hz
constexpr uint16_t DecDigitalHzParam = 100;   // P1.00 digital frequency
constexpr uint16_t DecSourceParam = 101;      // P1.01 frequency source
constexpr uint16_t DecChannelParam = 102;     // P1.02 command channel
constexpr uint16_t DecMaxHzParam = 103;       // P1.03 maximum frequency
constexpr uint16_t DecFaultLogCodes = 803;    // P8.03..P8.05: newest, previous, the one before

constexpr uint16_t ChannelCommunication = 2;
constexpr double DefaultMaxHz = 50.0;
constexpr double RatedHz = 50.0;
constexpr double RatedAmps = 17.0;
// Longest slice Advance integrates at once; at 10 Hz per second the output moves at most 0.1 Hz in
// it.
constexpr int64_t StepUs = 10'000;

// Rounds and limits to the range of a register, so that noise around zero gives 0 instead of
// wrapping to a huge word: -3.2 becomes 0, 70000 becomes 65535.
uint16_t ToWord(double value) {
    return static_cast<uint16_t>(std::clamp(std::round(value), 0.0, 65535.0));
}

enum class TCmd { RunFwd, RunRev, JogFwd, JogRev, FreeStop, Stop, Reset, None };

// The same number means different things per family: 1 runs a Hex drive forward but stops a
// Decimal one, and 6 stops the first but reverses the second. The Decimal family has no jog and no
// free stop here.
TCmd DecodeCommand(TFamily family, uint16_t value) {
    if (family == TFamily::Hex) {
        switch (value) {
        case 1:
            return TCmd::RunFwd;
        case 2:
            return TCmd::RunRev;
        case 3:
            return TCmd::JogFwd;
        case 4:
            return TCmd::JogRev;
        case 5:
            return TCmd::FreeStop;
        case 6:
            return TCmd::Stop;
        case 7:
            return TCmd::Reset;
        default:
            return TCmd::None;
        }
    }
    switch (value) {
    case 10:
        return TCmd::RunFwd;
    case 6:
        return TCmd::RunRev;
    case 1:
        return TCmd::Stop;
    case 16:
        return TCmd::Reset;
    default:
        return TCmd::None;
    }
}

} // namespace

TSimDrive::TSimDrive(uint8_t address, const QString& series, TParamTable params, uint32_t seed)
    : FAddress(address)
    , FSeries(series)
    , FFamily(FamilyOf(series))
    , FStepsPerHz(StepsPerHz(series))
    , FParams(std::move(params))
    , FRng(seed) {
    // FValues keeps the order of FParams.Params, so a definition's index is also its value's
    // index. It must be filled before MaxHz() is used below, which looks up the maximum frequency
    // in it. With 50 Hz the share becomes 2000, that is 20.00 %.
    FValues.reserve(FParams.Params.size());
    for (const TParamDef& p : FParams.Params) FValues.push_back(p.Initial);
    // The communication settings start at 10 Hz, so a run command alone moves the motor.
    FShare = ToWord(10.0 / MaxHz() * 10000.0);
    FDecimalHz = static_cast<uint16_t>(10 * FStepsPerHz);
}

// Find points into FParams.Params, so the distance from its start is the index into FValues. The
// parameter table must therefore not be reordered or resized after construction.
std::optional<uint16_t> TSimDrive::ParamValue(uint16_t id) const {
    const TParamDef* p = FParams.Find(id);
    if (!p) return std::nullopt;
    return FValues[static_cast<size_t>(p - FParams.Params.data())];
}

uint16_t TSimDrive::ParamOr(uint16_t id, uint16_t fallback) const {
    return ParamValue(id).value_or(fallback);
}

// The raw value counts 0.01 Hz in the Hex family and the series' own steps in the Decimal one; a
// Hex value of 6000 gives 60 Hz. A missing or zero parameter gives 50 Hz, which also keeps the
// division in the constructor valid.
double TSimDrive::MaxHz() const {
    const auto raw =
        FFamily == TFamily::Hex ? ParamValue(HexMaxHzParam) : ParamValue(DecMaxHzParam);
    const double steps = FFamily == TFamily::Hex ? 100.0 : FStepsPerHz;
    return raw && *raw > 0 ? *raw / steps : DefaultMaxHz;
}

// Jog wins over the frequency source, and only in the Hex family, since no Decimal command decodes
// to a jog. A table without the source parameter behaves as if the frequency came over the bus.
double TSimDrive::TargetHz() const {
    double hz = 0.0;
    if (FFamily == TFamily::Hex) {
        if (FJog) {
            hz = ParamOr(HexJogHzParam, 500) / 100.0;
        } else {
            switch (ParamOr(IsVr740(FSeries) ? Vr740SourceParam : HexSourceParam, 9)) {
            case 9:
                // A share of 2000 at a maximum of 50 Hz gives 0.2 * 50 = 10 Hz.
                hz = FShare / 10000.0 * MaxHz();
                break;
            case 0:
            case 1:
            case 2:
                hz = FCommHz / 100.0;
                break;
            default: // an analog input: 0..10 V spans 0..maximum
                hz = AnalogVolts(0) / 10.0 * MaxHz();
                break;
            }
        }
    } else {
        switch (ParamOr(DecSourceParam, 5)) {
        case 5:
            hz = static_cast<double>(FDecimalHz) / FStepsPerHz;
            break;
        case 0:
            hz = static_cast<double>(ParamOr(DecDigitalHzParam, 0)) / FStepsPerHz;
            break;
        default:
            hz = AnalogVolts(0) / 10.0 * MaxHz();
            break;
        }
    }
    // Needed although writes are checked: a preset skips the limit, and the maximum may be lowered
    // after the frequency was set.
    return std::clamp(hz, 0.0, MaxHz());
}

// A fault hides the run state. Running() stays true while the output ramps down, so a stop command
// shows as stopped only once the output is 0. The direction is the commanded one, even while the
// motor still slows down from the other.
uint16_t TSimDrive::StateCode() const {
    if (FFault != 0) return 8;
    if (FFamily == TFamily::Hex) return Running() ? (FReverse ? 2 : 1) : 3;
    return Running() ? (FReverse ? 3 : 2) : 1;
}

uint16_t TSimDrive::HzToSteps(double hz) const {
    return ToWord(std::abs(hz) * FStepsPerHz);
}

// Each call moves FRng on, so even reading a monitor word changes the noise that follows.
double TSimDrive::Noise(double spread) {
    std::uniform_real_distribution<double> d(-spread, spread);
    return d(FRng);
}

double TSimDrive::AnalogVolts(int input) const {
    const double t = static_cast<double>(FUpUs) / 1e6;
    const double tau = 2.0 * std::numbers::pi;
    switch (input) {
    case 0:
        return 2.5 + 0.8 * std::sin(tau * t / 6.0);
    case 1:
        return 5.0 + 1.5 * std::sin(tau * t / 11.0 + 1.0);
    default:
        return 1.2 + 0.3 * std::sin(tau * t / 3.0 + 2.0);
    }
}

// Share of rated torque the motor delivers: a fan-like load growing with speed, more while
// accelerating.
double TSimDrive::Load() const {
    // At 25 Hz the load is 0.25 + 0.55 * 0.25 = 0.3875, at 50 Hz it is 0.8, or 1.15 while still
    // accelerating. The 0.01 Hz margin below keeps a tiny remaining difference from counting as
    // acceleration.
    if (FOutHz == 0.0) return 0.0;
    const double r = std::abs(FOutHz) / RatedHz;
    double load = 0.25 + 0.55 * r * r;
    if (FRunCmd && std::abs(FOutHz) + 0.01 < TargetHz()) load += 0.35;
    return std::min(load, 1.5);
}

// Words read together share one motor state but draw their noise separately. At a steady 50 Hz,
// load 0.8 gives 2.5 + 8.4 = 10.9 A, 380 V and 1500 * 0.976 = 1464 rpm before noise.
uint16_t TSimDrive::MonitorWord(int index) {
    const double load = Load();
    const bool turning = FOutHz != 0.0;
    const double amps = turning ? 2.5 + 10.5 * load : 0.0;
    const double volts = turning ? std::clamp(380.0 * std::abs(FOutHz) / RatedHz, 8.0, 380.0) : 0.0;
    const double kw = std::sqrt(3.0) * volts * amps * 0.85 / 1000.0;
    const double rpm = std::abs(FOutHz) * 30.0 * (1.0 - 0.03 * load);
    const double t = static_cast<double>(FUpUs) / 1e6;
    // Switches the noise off at standstill, so that voltage, current, torque and speed read
    // exactly 0.
    const double jitter = turning ? 1.0 : 0.0;
    switch (index) {
    case 0:
        return HzToSteps(FOutHz);
    case 1:
        return HzToSteps(TargetHz());
    case 2:
        return ToWord(
            (537.0 - 4.0 * load + 1.5 * std::sin(2.0 * std::numbers::pi * 0.8 * t) + Noise(0.8)) *
            10.0);
    case 3:
        return ToWord(volts + Noise(0.5) * jitter);
    case 4:
        return ToWord((amps + Noise(0.05) * jitter) * 100.0);
    case 5:
        return ToWord(kw * 10.0);
    case 6:
        return ToWord((load + Noise(0.01) * jitter) * 1000.0);
    case 7:
        return ToWord(rpm + Noise(1.0) * jitter);
    case 8:
        return FFault;
    case 9:
        // These bits follow the command and clear at once on a stop, while bit 0 of the next word
        // stays set until the ramp has ended.
        return static_cast<uint16_t>((FRunCmd && !FReverse ? 0x01 : 0) |
                                     (FRunCmd && FReverse ? 0x02 : 0));
    case 10: {
        const bool reached = FRunCmd && std::abs(std::abs(FOutHz) - TargetHz()) < 0.005;
        return static_cast<uint16_t>((Running() ? 0x01 : 0) | (FFault ? 0x02 : 0) |
                                     (reached ? 0x04 : 0));
    }
    case 11:
        return ToWord((AnalogVolts(0) + Noise(0.02)) * 100.0);
    case 12:
        return ToWord((AnalogVolts(1) + Noise(0.02)) * 100.0);
    case 13:
        return ToWord((FHeatsinkC + Noise(0.1)) * 10.0);
    case 14:
        return 500;
    case 15:
        return TScopeCapture::VoltsToRaw(AnalogVolts(0) + Noise(0.02));
    case 16:
        return TScopeCapture::VoltsToRaw(AnalogVolts(1) + Noise(0.02));
    case 17:
        return TScopeCapture::VoltsToRaw(AnalogVolts(2) + Noise(0.02));
    case 18:
        return ToWord(500.0 + Noise(3.0));
    case 19:
        // Goes through a 64-bit integer because converting a double beyond 65535 straight to
        // uint16_t is undefined. The count wraps: 65537 revolutions read as 1.
        return static_cast<uint16_t>(static_cast<int64_t>(FRevolutions) & 0xFFFF);
    case 20:
        return static_cast<uint16_t>(static_cast<int64_t>(FRevolutions * 0.314) & 0xFFFF);
    case 21:
        return 0;
    case 22:
        return 0;
    case 23:
        // Counts up by one per simulated minute of uptime; the next word does so only while the
        // motor turns.
        return static_cast<uint16_t>((12000 + FUpUs / 60'000'000) & 0xFFFF);
    case 24:
        return static_cast<uint16_t>((3400 + FRunUs / 60'000'000) & 0xFFFF);
    case 25:
        return ToWord(815.0 + FEnergyKWh);
    case 26:
        return StateCode();
    case 27:
        // Words 27 and 28 are the fault and state registers of the Decimal family; a Hex drive
        // gives current in 0.1 % of rated and the speed there.
        return FFamily == TFamily::Decimal ? FFault : ToWord(amps / RatedAmps * 1000.0);
    case 28:
        return FFamily == TFamily::Decimal ? StateCode() : ToWord(rpm);
    case 29:
        return ToWord(30.0 + 0.8 * (FHeatsinkC - 32.0) + 20.0 * load);
    case 30:
        return ToWord((AnalogVolts(2) + Noise(0.02)) * 100.0);
    default:
        // Only index 31 gets here. Read counts before it answers, so the value includes the
        // request being served.
        return FRequests;
    }
}

// An empty result means the register is not one of these and the caller goes on searching.
// WriteOne also calls this just to learn whether a register exists, which may draw noise.
std::optional<uint16_t> TSimDrive::FamilyRegister(uint16_t reg) {
    if (reg == CommandReg) return FLastCommand;
    if (FFamily == TFamily::Hex) {
        if (reg == HexStateReg) return StateCode();
        if (reg == HexFaultReg) return FFault;
        if (reg == HexShareReg) return FShare;
        if (reg == (IsVr740(FSeries) ? 8 : 10)) return FCommHz;
        if (reg >= HexMonitorBase && reg < HexMonitorBase + MonitorWords)
            return MonitorWord(reg - HexMonitorBase);
        return std::nullopt;
    }
    if (reg == DecimalFreqReg) return FDecimalHz;
    // The Decimal monitor block occupies registers 0 to 31 and is looked up before the parameters,
    // so it would hide a parameter with such an id.
    if (reg < MonitorWords) return MonitorWord(reg);
    if (reg >= DecFaultLogCodes && reg < DecFaultLogCodes + TFaultLog::Entries)
        return FLog.Code(reg - DecFaultLogCodes);
    return std::nullopt;
}

std::optional<uint16_t> TSimDrive::ReadOne(uint16_t reg) {
    if (auto v = FamilyRegister(reg)) return v;
    if (TScopeCapture::Owns(reg)) return FScope.Read(reg);
    if (TFaultLog::Owns(reg)) return FLog.Read(reg);
    return ParamValue(reg);
}

// All or nothing: one unknown register in the range fails the whole read and leaves out empty.
// Failed requests are counted too.
uint8_t TSimDrive::Read(uint16_t first, int count, std::vector<uint16_t>& out) {
    ++FRequests;
    out.clear();
    if (count < 1 || count > 125) return IllegalValue;
    // Computed as int so that a range past the end is seen: 0xFFFF with a count of 2 ends at 65536
    // and is refused instead of wrapping to register 0.
    if (int{first} + count - 1 > 0xFFFF) return IllegalAddress;
    for (int i = 0; i < count; ++i) {
        const auto v = ReadOne(static_cast<uint16_t>(first + i));
        if (!v) {
            out.clear();
            return IllegalAddress;
        }
        out.push_back(*v);
    }
    return 0;
}

uint8_t TSimDrive::Write(uint16_t reg, uint16_t value) {
    ++FRequests;
    return WriteOne(reg, value, false);
}

// Does not count as a request. error may be null and is left untouched on success.
bool TSimDrive::Preset(uint16_t reg, uint16_t value, QString* error) {
    const uint8_t code = WriteOne(reg, value, true);
    if (code == 0) return true;
    if (error) {
        const QString where = QStringLiteral("drive %1 register 0x%2")
                                  .arg(FAddress)
                                  .arg(QString::number(reg, 16).toUpper().rightJustified(4, u'0'));
        *error = code == IllegalAddress ? where + QStringLiteral(" does not exist")
                 : code == IllegalValue
                     ? where + QStringLiteral(": value %1 not accepted").arg(value)
                 : reg == CommandReg ? where + QStringLiteral(": command refused (drive tripped)")
                                     : where + QStringLiteral(" is read only");
    }
    return false;
}

// Must name the same registers as FamilyRegister; WriteFrequency takes any Hex register other than
// the share to be the 0.01 Hz setting.
bool TSimDrive::IsFrequencyReg(uint16_t reg) const {
    if (FFamily == TFamily::Decimal) return reg == DecimalFreqReg;
    return reg == HexShareReg || reg == (IsVr740(FSeries) ? 8 : 10);
}

uint8_t TSimDrive::WriteFrequency(uint16_t reg, uint16_t value, bool checkLimit) {
    if (FFamily == TFamily::Decimal) {
        // With 100 steps per Hz and a 50 Hz maximum, 5000 is accepted and 5001 refused.
        if (checkLimit && value > std::round(MaxHz() * FStepsPerHz)) return IllegalValue;
        FDecimalHz = value;
    } else if (reg == HexShareReg) {
        if (checkLimit && value > 10000) return IllegalValue;
        FShare = value;
    } else {
        if (checkLimit && value > std::round(MaxHz() * 100.0)) return IllegalValue;
        FCommHz = value;
    }
    return 0;
}

uint8_t TSimDrive::Command(uint16_t value, bool preset) {
    const TCmd cmd = DecodeCommand(FFamily, value);
    if (cmd == TCmd::None) return IllegalValue;
    // Handled before the fault and channel checks, or a tripped drive could never be reset. The
    // motor stays stopped afterwards, because tripping cleared the run command.
    if (cmd == TCmd::Reset) {
        FFault = 0;
        FLastCommand = value;
        return 0;
    }
    // A tripped drive takes nothing but a fault reset; a drive whose commands come from the
    // keypad or the terminals refuses commands over the bus.
    if (FFault != 0) return DeviceFailure;
    const auto channel = ParamValue(FFamily == TFamily::Hex ? HexChannelParam : DecChannelParam);
    // A table without the channel parameter accepts bus commands, and a preset ignores the
    // channel.
    if (!preset && channel && *channel != ChannelCommunication) return DeviceFailure;
    switch (cmd) {
    case TCmd::RunFwd:
    case TCmd::RunRev:
        FRunCmd = true;
        FJog = false;
        // Changing direction only flips this flag; Advance then ramps the output down through zero
        // and up the other way.
        FReverse = cmd == TCmd::RunRev;
        break;
    case TCmd::JogFwd:
    case TCmd::JogRev:
        FRunCmd = true;
        FJog = true;
        FReverse = cmd == TCmd::JogRev;
        break;
    case TCmd::FreeStop:
        // The output drops to 0 at once, without a ramp, and the run flags are cleared by falling
        // through.
        FOutHz = 0.0;
        [[fallthrough]];
    default: // stop: ramp down
        FRunCmd = false;
        FJog = false;
        break;
    }
    // Refused commands return earlier, so the command register reads back the last accepted one.
    FLastCommand = value;
    return 0;
}

uint8_t TSimDrive::WriteOne(uint16_t reg, uint16_t value, bool preset) {
    // Checked before everything else, so the refusal holds for any kind of register; presets pass
    // by it.
    if (const auto refused = FRefused.find(reg); !preset && refused != FRefused.end())
        return refused->second;
    if (reg == CommandReg) return Command(value, preset);
    if (IsFrequencyReg(reg)) return WriteFrequency(reg, value, !preset);
    if (TScopeCapture::Owns(reg)) return FScope.Write(reg, value);
    // Must come after the command and frequency checks: FamilyRegister knows those registers too
    // and would make them read only.
    if (FamilyRegister(reg) || TFaultLog::Owns(reg))
        return DeviceFailure; // run state, fault, monitor words, fault log: read only
    const TParamDef* p = FParams.Find(reg);
    if (!p) return IllegalAddress;
    if (!preset) {
        if (p->ReadOnly()) return DeviceFailure;
        // Running() includes the ramp down, so such a parameter stays locked until the output has
        // reached 0.
        if (p->Attribute == 1 && Running()) return DeviceFailure; // changeable only while stopped
        if (!p->InLimits(value)) return IllegalValue;
    }
    FValues[static_cast<size_t>(p - FParams.Params.data())] = value;
    return 0;
}

// A list that starts with 0 fills the log without tripping the drive, and does not clear an
// existing trip. A trip stops the output at once, without a ramp.
void TSimDrive::SetFaults(const std::vector<uint8_t>& newestFirst) {
    FLog.Set(newestFirst);
    if (!newestFirst.empty() && newestFirst.front() != 0) {
        FFault = newestFirst.front();
        FRunCmd = false;
        FJog = false;
        FOutHz = 0.0;
    }
}

void TSimDrive::Advance(int64_t us) {
    while (us > 0) {
        // 25 ms are handled as 10, 10 and 5 ms, so the ramp and a moving analog target are
        // followed closely even on a long advance.
        const int64_t step = std::min(us, StepUs);
        us -= step;
        const double dt = static_cast<double>(step) / 1e6;
        FUpUs += step;
        double target = 0.0;
        if (FFault == 0 && FRunCmd) target = FReverse ? -TargetHz() : TargetHz();
        const double maxStep = RampHzPerSecond * dt;
        // The limit makes the output land on the target without overshoot; from 10 Hz forward to
        // 10 Hz reverse takes 2 s.
        FOutHz += std::clamp(target - FOutHz, -maxStep, maxStep);
        // Running() and Load() compare with exactly 0.0, so a rounding remainder must not count as
        // a turning motor.
        if (std::abs(FOutHz) < 1e-9) FOutHz = 0.0;
        const double load = Load();
        if (FOutHz != 0.0) {
            FRunUs += step;
            // Same formulas as in MonitorWord, without noise; change both together or the energy
            // no longer fits the power shown.
            const double amps = 2.5 + 10.5 * load;
            const double volts = std::clamp(380.0 * std::abs(FOutHz) / RatedHz, 8.0, 380.0);
            FEnergyKWh += std::sqrt(3.0) * volts * amps * 0.85 / 1000.0 * dt / 3600.0;
            // Half a revolution per Hz and second, slip left out: 10 Hz for 60 s adds 300.
            FRevolutions += std::abs(FOutHz) * 0.5 * dt;
        }
        const double heatTarget = 32.0 + 25.0 * load;
        // Approaches the target with a time constant of 60 s; a 10 ms step closes 1/6000 of the
        // gap. At load 0.8 the target is 52 degrees.
        FHeatsinkC += (heatTarget - FHeatsinkC) * std::min(1.0, dt / 60.0);
        FScope.Advance(step, std::abs(FOutHz) * 30.0 * (1.0 - 0.03 * load), FRng);
    }
}
