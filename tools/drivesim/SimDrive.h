#pragma once
// One simulated drive: its register map (command word, run state, fault code, monitor
// block, frequency settings, parameters, fault log and recorder) and the motor it drives,
// moved on by Advance. Reads and writes answer with a Modbus exception code, 0 for success.

#include "FaultLog.h"
#include "ParamTable.h"
#include "ScopeCapture.h"
#include "SeriesRules.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

class TSimDrive {
public:
    // Modbus exception codes the drive answers with.
    static constexpr uint8_t IllegalFunction = 1;
    static constexpr uint8_t IllegalAddress = 2;
    static constexpr uint8_t IllegalValue = 3;
    static constexpr uint8_t DeviceFailure = 4;

    static constexpr uint16_t CommandReg = 0x2000;
    static constexpr uint16_t HexStateReg = 0x3000;
    static constexpr uint16_t HexFaultReg = 0x8000;
    static constexpr uint16_t HexMonitorBase = 0x7000;
    static constexpr uint16_t HexShareReg = 0x1000;
    static constexpr uint16_t DecimalFaultReg = 27;
    static constexpr uint16_t DecimalStateReg = 28;
    static constexpr uint16_t DecimalFreqReg = 0x2001;
    static constexpr int MonitorWords = 32;
    // Ramp of the output frequency while accelerating or decelerating.
    static constexpr double RampHzPerSecond = 10.0;

    TSimDrive(uint8_t address, const QString& series, TParamTable params, uint32_t seed);

    uint8_t Address() const { return FAddress; }
    const QString& Series() const { return FSeries; }
    TFamily Family() const { return FFamily; }

    uint8_t Read(uint16_t first, int count, std::vector<uint16_t>& out);
    uint8_t Write(uint16_t reg, uint16_t value);
    // Sets a register at start: commands run, values skip the change right and the limits.
    // False with error set when the drive has no such register or it is read only.
    bool Preset(uint16_t reg, uint16_t value, QString* error);
    // Puts faults into the log, newest first; a non-empty list also trips the drive with the
    // newest code until a fault reset.
    void SetFaults(const std::vector<uint8_t>& newestFirst);
    void Advance(int64_t us);
    // Writes of reg are refused with the exception code from now on (a drive that locks a
    // register, for trying how the master takes a refusal).
    void RefuseWrites(uint16_t reg, uint8_t code) { FRefused[reg] = code; }

    double OutputHz() const { return FOutHz; } // negative while running in reverse
    double TargetHz() const;                   // set frequency, unsigned
    double MaxHz() const;
    bool Running() const { return FRunCmd || FOutHz != 0.0; }
    uint16_t FaultCode() const { return FFault; }
    uint16_t StateCode() const;
    const TParamTable& Params() const { return FParams; }
    std::optional<uint16_t> ParamValue(uint16_t id) const;
    const TFaultLog& FaultLog() const { return FLog; }
    const TScopeCapture& Scope() const { return FScope; }

private:
    std::map<uint16_t, uint8_t> FRefused;
    std::optional<uint16_t> ReadOne(uint16_t reg);
    uint8_t WriteOne(uint16_t reg, uint16_t value, bool preset);
    uint8_t Command(uint16_t value, bool preset);
    bool IsFrequencyReg(uint16_t reg) const;
    uint8_t WriteFrequency(uint16_t reg, uint16_t value, bool checkLimit);
    std::optional<uint16_t> FamilyRegister(uint16_t reg);
    uint16_t MonitorWord(int index);
    double AnalogVolts(int input) const;
    double Load() const;
    double Noise(double spread);
    uint16_t HzToSteps(double hz) const;
    uint16_t ParamOr(uint16_t id, uint16_t fallback) const;

    uint8_t FAddress;
    QString FSeries;
    TFamily FFamily;
    int FStepsPerHz;
    TParamTable FParams;
    std::vector<uint16_t> FValues; // one per parameter of FParams
    std::mt19937 FRng;

    uint16_t FLastCommand = 0;
    uint16_t FShare = 2000;  // 0x1000: share of the maximum frequency, 0.01 %
    uint16_t FCommHz = 1000; // register 10 (8 on VR740R): 0.01 Hz
    uint16_t FDecimalHz = 0; // 0x2001, in the series' frequency steps
    bool FRunCmd = false;
    bool FReverse = false;
    bool FJog = false;
    uint16_t FFault = 0;
    double FOutHz = 0.0;
    int64_t FUpUs = 0;
    int64_t FRunUs = 0;
    double FEnergyKWh = 0.0;
    double FRevolutions = 0.0;
    double FHeatsinkC = 32.0;
    uint16_t FRequests = 0;
    TFaultLog FLog;
    TScopeCapture FScope;
};
