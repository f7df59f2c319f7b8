/*
 * Picks the read by testing for the decimal family first, so the FB350R exclusion is reached only
 * by drives that are not decimal.
 */
#include "CommandChannelRead.h"

#include "DeviceClass.h"
#include "common/DriveRegisters.h"
#include "common/SeriesFamily.h"
#include "link/CommLayer.h"

bool QueueCommandChannelRead(const TDeviceClass& dev, TCommLayer& comm) {
    using namespace DriveReg;
    if (dev.IsDecimal())
        return comm.AddSendCmd(dev.DevID(), 3, DecChannelRead, DecChannelReadCount, 0);
    if (SeriesIn(dev.sType, "FB350R")) return false;
    return comm.AddSendCmd(dev.DevID(), 3, HexChannelRead, HexChannelReadCount, 0);
}
