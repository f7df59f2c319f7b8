#include "ParamGroupReply.h"

#include "DeviceClass.h"
#include "ModbusSendClass.h"

#include <algorithm>

bool StoreGroupReply(TDeviceClass& dev, const TReply& reply, uint16_t sysSeconds) {
    if (reply.Address != dev.DevID() || reply.Function != 3 || reply.Refused() ||
        reply.Count > MostGroupRegisters)
        return false;
    const uint16_t sendAdd = reply.Register;
    // The group table is only stamped, for the data viewer: the reply came to the one who
    // asked for this group, and the table may be rebuilt meanwhile (the database changed).
    if (TModbusSendC* table = dev.SendClass())
        if (PSend_Reco group = table->GetSendRecInd(sendAdd)) group->Rec_Time = sysSeconds;
    dev.w_Value.SetGroupRead(sendAdd, sysSeconds);
    for (size_t k = 0; k < reply.Words.size(); ++k)
        dev.w_Value.Set(static_cast<uint16_t>(sendAdd + k), reply.Words[k]);
    return true;
}
