#pragma once
// The parameter group table of one drive series: runs of up to 12 adjacent registers that
// one Modbus read fetches, mapped onto positions of a device's parameter value array.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct TSend_Reco {
    uint16_t Cmd_Addr = 0;  // register of the group's first parameter
    uint8_t Rec_Leng = 0;   // registers in the group, 1..12
    uint16_t Rec_Time = 0;  // SysSeconds of the last store; 9999 when built
    uint16_t Value_Ind = 0; // position of the first parameter in w_Value
};
using PSend_Reco = TSend_Reco*;

constexpr uint16_t RecTimeNever = 9999;
constexpr int MaxGroupRegisters = 12;

class TModbusSendC {
public:
    explicit TModbusSendC(const QString& s_Type);
    TModbusSendC(const TModbusSendC&) = delete;
    TModbusSendC& operator=(const TModbusSendC&) = delete;

    QString Dev_Type; // the series name

    // The group that starts exactly at ModbusA, or nullptr.
    PSend_Reco GetSendRecInd(int ModbusA);
    // The group after p1 (next1 > 0) or before it, wrapping round; the first (forward) or
    // last (backward) group when p1 is not in the table; nullptr for an empty table.
    PSend_Reco GetSendNext(PSend_Reco p1, int next1);

    int Count();
    PSend_Reco Item(int index);
    void Add(const TSend_Reco& rec);

    // Groups the register addresses of the series' parameters, in parameter order, into
    // reads: a group closes after 12 registers or where the addresses jump by 2 or more.
    void BuildGroups(const std::vector<int>& ids);

private:
    std::vector<std::unique_ptr<TSend_Reco>> SendCmdList;
};
