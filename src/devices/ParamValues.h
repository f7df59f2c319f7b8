#pragma once
// A drive's parameter values as read from it, by register, with the time each parameter
// group was last read. Kept by register rather than by a position in a table built once, so
// that a value can only ever be shown, exported or written back as the register it came from,
// whatever the parameter database or the drive's series did since.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// The mark of a value not read yet.
constexpr uint16_t ValueNotRead = 17779;

class TParamValues {
public:
    // The value of the register; ValueNotRead when it was not read.
    uint16_t At(uint16_t reg) const {
        const auto it = FValues.find(reg);
        return it == FValues.end() ? ValueNotRead : it->second;
    }
    bool IsRead(uint16_t reg) const { return FValues.count(reg) != 0; }
    void Set(uint16_t reg, uint16_t value) { FValues[reg] = value; }
    // Registers read.
    size_t ReadCount() const { return FValues.size(); }
    bool Empty() const { return FValues.empty(); }

    // SysSeconds when the group starting at reg was last read; none when never.
    bool GroupRead(uint16_t reg, uint16_t& sysSeconds) const {
        const auto it = FGroupTimes.find(reg);
        if (it == FGroupTimes.end()) return false;
        sysSeconds = it->second;
        return true;
    }
    void SetGroupRead(uint16_t reg, uint16_t sysSeconds) { FGroupTimes[reg] = sysSeconds; }

    // Everything read goes (the drive changed its series or its address).
    void Clear() {
        FValues.clear();
        FGroupTimes.clear();
    }

    const std::unordered_map<uint16_t, uint16_t>& Values() const { return FValues; }

private:
    std::unordered_map<uint16_t, uint16_t> FValues;
    std::unordered_map<uint16_t, uint16_t> FGroupTimes;
};
