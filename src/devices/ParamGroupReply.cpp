#include "ParamGroupReply.h"

#include "DeviceClass.h"
#include "ModbusSendClass.h"

#include <algorithm>

bool StoreGroupReply(TDeviceClass& dev, const TReceBuf& rb, uint16_t sendAdd, uint16_t sysSeconds) {
    if (rb[0] != dev.DevID() || rb[1] != 3 || rb[ReceLenByte] >= MaxGroupReplyLength) return false;
    // The group table is only stamped, for the data viewer: the reply came to the one who
    // asked for this group, and the table may be rebuilt meanwhile (the database changed).
    if (TModbusSendC* table = dev.SendClass())
        if (PSend_Reco group = table->GetSendRecInd(sendAdd)) group->Rec_Time = sysSeconds;
    dev.w_Value.SetGroupRead(sendAdd, sysSeconds);
    // Never more registers than the frame holds before its CRC: each value goes to the
    // register it was read from.
    const int bytes = std::min<int>(rb[2], rb[ReceLenByte] - 5);
    for (int k = 0; 2 * k + 1 < bytes; ++k)
        dev.w_Value.Set(static_cast<uint16_t>(sendAdd + k),
                        static_cast<uint16_t>(rb[3 + 2 * k] << 8 | rb[4 + 2 * k]));
    return true;
}
