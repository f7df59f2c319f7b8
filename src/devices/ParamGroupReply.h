#pragma once
// A parameter group read answered by its drive: the register values go into the device's
// values by register and the group is stamped with the time, so that the parameter windows
// know how fresh each group is.

#include "link/Frame.h"

#include <cstdint>

class TDeviceClass;

// Replies this long or longer are block reads of other windows, not parameter groups.
constexpr int MaxGroupReplyLength = 60;

// Stores the read reply in rb (the request asked for register sendAdd, a parameter group read
// by the caller) when it is a function 3 reply of dev shorter than 60 bytes: each register's
// value under its register, and the group's read time. False, changing nothing, otherwise.
bool StoreGroupReply(TDeviceClass& dev, const TReceBuf& rb, uint16_t sendAdd, uint16_t sysSeconds);
