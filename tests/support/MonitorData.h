#pragma once
// A drive's monitor data as the replies of its polled block leave it: the words in one slice
// the drive filled, so that windows show them as values the drive sent.

#include "devices/DeviceClass.h"

#include <vector>

inline void SetMonitorData(TDeviceClass& dev, const std::vector<uint16_t>& words,
                           uint16_t block = 0x7000) {
    dev.cmdLst = {TMonitSlice{block, static_cast<uint8_t>(words.size()), 0, true}};
    dev.MonitBuf = words;
    dev.FInd = 0;
}
