#pragma once
// A parameter group read answered by its drive: the register values go into the device's
// values by register and the group is stamped with the time, so that the parameter windows
// know how fresh each group is.

#include "link/Reply.h"

#include <cstdint>

class TDeviceClass;

// Reads of more registers than this are other windows' blocks, not parameter groups.
constexpr int MostGroupRegisters = 27;

// Stores the reply (a parameter group read by the caller) when it is an answer of dev to a
// read of at most MostGroupRegisters: each register's value under its register, and the
// group's read time. False, changing nothing, otherwise.
bool StoreGroupReply(TDeviceClass& dev, const TReply& reply, uint16_t sysSeconds);
