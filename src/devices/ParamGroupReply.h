#pragma once
// A parameter group read answered by its drive: the register values go into the device's
// value array at the group's positions and the group is stamped with the time, so that the
// parameter windows know how fresh each group is.

#include "link/Frame.h"

#include <cstdint>

class TDeviceClass;

// Replies this long or longer are block reads of other windows, not parameter groups.
constexpr int MaxGroupReplyLength = 60;

// Stores the read reply in rb (the request asked for register sendAdd) when it is a function 3
// reply of dev shorter than 60 bytes and a group of dev's table starts at sendAdd; entries
// beyond the value array are not written. False, changing nothing, otherwise.
bool StoreGroupReply(TDeviceClass& dev, const TReceBuf& rb, uint16_t sendAdd, uint16_t sysSeconds);
