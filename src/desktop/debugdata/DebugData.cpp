/*
 * Turns the current state of one drive and of the bus into lines of text, built afresh at each
 * call. The lists of one drive start from D2 and come back empty while it is null. The cyclic
 * requests come from the shared bus object instead, so they are listed even with no drive set.
 */
#include "DebugData.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "devices/MonitorGridItems.h"

TDebugData::TDebugData(TMainCore& core)
    : FCore(core) {
    // D2 is not owned here; clearing it on removal keeps later calls from reading a deleted drive.
    FWatch = core.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (D2 == dev) D2 = nullptr;
    });
}

QString TDebugData::Caption() const {
    return FCore.DeviceTitleText(D2);
}

QStringList TDebugData::InternalMemory() const {
    return D2 ? D2->GetMonit() : QStringList();
}

QStringList TDebugData::SerialBuf() const {
    QStringList lines;
    if (!D2) return lines;
    for (const TMonitSlice& s : D2->cmdLst)
        lines << QStringLiteral("Lst cmd=%1,b_Len=%2,w_Ind=%3")
                     .arg(s.Register)
                     .arg(s.Length)
                     .arg(s.Start);
    return lines;
}

QStringList TDebugData::ModbusS() const {
    if (!D2) return {};
    TModbusSendC* table = D2->SendClass();
    if (!table) return {QStringLiteral("Not Data")};
    QStringList lines;
    // Count and Item hold the table's lock themselves.
    const int n = table->Count();
    for (int i = 0; i < n; ++i) {
        const PSend_Reco r = table->Item(i);
        // The lock is not held from Count to Item, so an entry that comes back null is skipped.
        if (!r) continue;
        // Only the command address is in hexadecimal: 8451 shows as 2103.
        lines << QStringLiteral("CMD:%1 Len %2 Ind %3 Time %4")
                     .arg(QString::number(r->Cmd_Addr, 16).toUpper())
                     .arg(r->Rec_Leng)
                     .arg(r->Value_Ind)
                     .arg(r->Rec_Time);
    }
    return lines;
}

QStringList TDebugData::IdelSend() const {
    QStringList lines;
    for (const TCmdEntry& e : FCore.Comm.IdleCmdList)
        lines << BytesToHexText(e.data(), static_cast<int>(e.size()));
    return lines;
}

QStringList TDebugData::GridData() const {
    if (!D2) return {};
    TMonitorGridItems items;
    // A failed load gives its message as the only line.
    if (const TResult loaded = items.Load(*FCore.Db, D2->sType); !loaded)
        return {loaded.Message().isEmpty() ? QStringLiteral("Not Data") : loaded.Message()};
    QStringList lines;
    for (int i = 1; i <= TMonitorGridItems::Count; ++i) {
        const TGridItem& item = items.Item(i);
        // Unnamed items are skipped but still counted, so the printed numbers can have gaps.
        if (item.Name.isEmpty()) continue;
        lines << QStringLiteral("%1 %2: Ind=%3 dot=%4 = %5")
                     .arg(i)
                     .arg(item.Name)
                     .arg(item.Ind)
                     .arg(item.Dot)
                     .arg(items.ValueText(i, D2->MonitBuf, FCore.Scale));
    }
    return lines;
}
