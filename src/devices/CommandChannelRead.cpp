#include "CommandChannelRead.h"

#include "DeviceClass.h"
#include "common/SeriesFamily.h"
#include "link/CommLayer.h"

bool QueueCommandChannelRead(const TDeviceClass& dev, TCommLayer& comm) {
    if (dev.IsDecimal()) return comm.AddSendCmd(dev.DevID(), 3, 101, 4, 0);
    if (SeriesIn(dev.sType, "FB350R")) return false;
    return comm.AddSendCmd(dev.DevID(), 3, 0xF002, 12, 0);
}
