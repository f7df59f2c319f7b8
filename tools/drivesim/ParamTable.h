#pragma once
// The parameters of one series as the parameter database lists them: address, limits,
// starting value and change right. A simulated drive holds one value per parameter.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct TParamDef {
    uint16_t Id = 0;
    QString FunctNo;
    QString Name;
    uint16_t Initial = 0; // raw value at power-on
    int Attribute = 0;    // 0 any time, 1 only while stopped, 2 monitor, 3 factory
    int Dot = 0;
    // Raw limits (the limit texts without their decimal point); absent when a text is no
    // number. A negative lower limit marks a signed parameter.
    std::optional<int32_t> Min;
    std::optional<int32_t> Max;

    bool Signed() const { return Min && *Min < 0; }
    // Attributes 2 and 3 (and any unknown code) make a parameter read only.
    bool ReadOnly() const { return Attribute != 0 && Attribute != 1; }
    // True when the raw register value lies inside the limits (signed parameters compare
    // the value as a 16-bit two's complement number).
    bool InLimits(uint16_t raw) const;
};

// "50.00" gives 5000, "-10.0" gives -100; nothing for a text that is no number.
std::optional<int32_t> LimitTextToRaw(const QString& text);

class TParamTable {
public:
    std::vector<TParamDef> Params; // ordered by address

    // Reads the rows of table KM410 whose DevType is series from the SQLite file dbFile.
    // Returns an empty text on success, otherwise what went wrong (the table is then
    // empty).
    QString Load(const QString& dbFile, const QString& series);

    const TParamDef* Find(uint16_t id) const;
};

// The special default codes (factory corrected, model dependent, learnt) stand for a value
// the drive determines itself; the simulated drive starts those at the middle of their
// limits.
constexpr uint16_t FirstSpecialDefault = 17776;
constexpr uint16_t LastSpecialDefault = 17778;
