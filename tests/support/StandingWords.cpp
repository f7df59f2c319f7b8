/*
 * Checks a device's run state and four monitor words against a stopped drive's values, counting
 * mismatches apart from values never read.
 */
#include "StandingWords.h"

#include "SimDrive.h"
#include "devices/DeviceClass.h"

#include <algorithm>
#include <utility>

TStandingWords CheckStandingWords(const TDeviceClass& dev) {
    const uint16_t stopped = dev.IsDecimal() ? 1 : 3;
    // Word 26 repeats the run state, so one wrong state can count twice.
    const std::pair<int, uint16_t> fixed[] = {{0, 0}, {8, 0}, {14, 500}, {26, stopped}};
    TStandingWords check;
    if (dev.State == StateNotRead)
        ++check.NotRead;
    else if (dev.State != stopped)
        ++check.Wrong;
    // The block lies where the device put it, which depends on the block whose reply came
    // first.
    const auto block = std::find_if(dev.cmdLst.begin(), dev.cmdLst.end(), [](const auto& s) {
        return s.Length == TSimDrive::MonitorWords;
    });
    for (const auto& [word, value] : fixed) {
        // Without the block, pos is -1 and all four words count as not read; with Start 10, word
        // 14 sits at 24.
        const int pos = block == dev.cmdLst.end() ? -1 : block->Start + word;
        if (pos < 0 || size_t(pos) >= dev.MonitBuf.size() || !dev.MonitRead(pos))
            ++check.NotRead;
        else if (dev.MonitBuf[size_t(pos)] != value)
            ++check.Wrong;
    }
    return check;
}
