/*
 * Turns a series' ordered register addresses into read groups and finds them again by start
 * address, by index or by stepping round the table. BuildGroups appends through Add and clears
 * nothing first. Records are held by pointer, so a PSend_Reco handed out stays valid while the
 * table grows.
 */
#include "ModbusSendClass.h"

TModbusSendC::TModbusSendC(const QString& s_Type)
    : Dev_Type(s_Type) {}

PSend_Reco TModbusSendC::GetSendRecInd(int ModbusA) {
    for (const auto& rec : SendCmdList)
        if (rec->Cmd_Addr == ModbusA) return rec.get();
    return nullptr;
}

PSend_Reco TModbusSendC::GetSendNext(PSend_Reco p1, int next1) {
    const int n = static_cast<int>(SendCmdList.size());
    if (n == 0) return nullptr;
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (SendCmdList[static_cast<size_t>(i)].get() == p1) at = i;
    // Adding n - 1 steps back without a negative remainder: from 0 in a table of 4, (0 + 3) % 4 is
    // 3.
    int next;
    if (at < 0)
        next = next1 > 0 ? 0 : n - 1;
    else
        next = next1 > 0 ? (at + 1) % n : (at + n - 1) % n;
    return SendCmdList[static_cast<size_t>(next)].get();
}

int TModbusSendC::Count() {
    return static_cast<int>(SendCmdList.size());
}

PSend_Reco TModbusSendC::Item(int index) {
    if (index < 0 || index >= static_cast<int>(SendCmdList.size())) return nullptr;
    return SendCmdList[static_cast<size_t>(index)].get();
}

void TModbusSendC::Add(const TSend_Reco& rec) {
    SendCmdList.push_back(std::make_unique<TSend_Reco>(rec));
}

void TModbusSendC::BuildGroups(const std::vector<int>& ids) {
    if (ids.empty()) return;
    // Signed arithmetic on purpose: the first row's distance to 65535 is negative, so it
    // never closes a group; an address at or below the previous one does not close one
    // either.
    int position = -1;
    int previous = 65535;
    int rows = 0;
    for (int id : ids) {
        ++position;
        // Position already counts this id, so it equals the finished group's length. For 100, 101,
        // 102, 200 the jump adds start 102 - 3 + 1 = 100, length 3, Value_Ind 0.
        if (position >= MaxGroupRegisters || id - previous > 1) {
            Add({static_cast<uint16_t>(previous - position + 1), static_cast<uint8_t>(position),
                 RecTimeNever, static_cast<uint16_t>(rows - position)});
            position = 0;
        }
        previous = id;
        ++rows;
    }
    // The loop leaves the last group open; here that is start 200, length 1, Value_Ind 4 - 1 = 3.
    const int length = position + 1;
    Add({static_cast<uint16_t>(previous - position), static_cast<uint8_t>(length), RecTimeNever,
         static_cast<uint16_t>(rows - length)});
}
