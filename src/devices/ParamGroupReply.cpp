#include "ParamGroupReply.h"

#include "DeviceClass.h"
#include "ModbusSendClass.h"

#include <algorithm>

bool StoreGroupReply(TDeviceClass& dev, const TReceBuf& rb, uint16_t sendAdd, uint16_t sysSeconds) {
    if (rb[0] != dev.DevID() || rb[1] != 3 || rb[ReceLenByte] >= MaxGroupReplyLength) return false;
    TModbusSendC* table = dev.SendClass();
    PSend_Reco group = table ? table->GetSendRecInd(sendAdd) : nullptr;
    if (!group) return false;
    group->Rec_Time = sysSeconds;
    // Never more registers than the frame holds before its CRC.
    const int bytes = std::min<int>(rb[2], rb[ReceLenByte] - 5);
    for (int k = 0; 2 * k + 1 < bytes; ++k) {
        const size_t at = static_cast<size_t>(group->Value_Ind) + static_cast<size_t>(k);
        if (at >= dev.w_Value.size()) break;
        dev.w_Value[at] = static_cast<uint16_t>(rb[3 + 2 * k] << 8 | rb[4 + 2 * k]);
    }
    return true;
}
