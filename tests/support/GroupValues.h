#pragma once
// The values of a drive's parameter groups as the program holds them, against the simulated
// drive's own. Monitor values move on between a read and the check, so only the parameters
// the user may change are compared.

#include "SimDrive.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"

#include <QStringList>
#include <functional>

struct TGroupValues {
    int Compared = 0;
    QStringList Unlike; // "REG: held H, drive D" for each that differs
};

// Every group of dev's table, or those inGroup takes.
inline TGroupValues CompareGroupValues(TDeviceClass& dev, const TSimDrive& drive,
                                       const std::function<bool(const TSend_Reco&)>& inGroup = {}) {
    TGroupValues out;
    TModbusSendC& table = *dev.SendClass();
    for (int g = 0; g < table.Count(); ++g) {
        const PSend_Reco group = table.Item(g);
        if (inGroup && !inGroup(*group)) continue;
        for (int k = 0; k < group->Rec_Leng; ++k) {
            const auto reg = static_cast<uint16_t>(group->Cmd_Addr + k);
            const TParamDef* def = drive.Params().Find(reg);
            const auto v = drive.ParamValue(reg);
            if (!v || !def || def->ReadOnly()) continue;
            ++out.Compared;
            const uint16_t held = dev.w_Value.At(reg);
            if (held != *v)
                out.Unlike << QStringLiteral("%1: held %2, drive %3").arg(reg).arg(held).arg(*v);
        }
    }
    return out;
}
