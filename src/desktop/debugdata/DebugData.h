#pragma once
// What the internal data viewer lists of one drive, for commissioning and fault finding: its
// monitor data, the blocks that data is made of, its parameter group table, every cyclic
// request of the bus, and the items of its monitor grid with their values.

#include <QString>
#include <QStringList>

#include "devices/DevListClass.h"

class TDeviceClass;
class TMainCore;

class TDebugData {
public:
    explicit TDebugData(TMainCore& core);

    // The drive shown, set by the window that opens the viewer; none once it is deleted.
    TDeviceClass* D2 = nullptr;

    // The drive's description for the window title.
    QString Caption() const;
    // "internal memory": one line a monitor word, position, register and value.
    QStringList InternalMemory() const;
    // "Serial buf": one line a monitor block.
    QStringList SerialBuf() const;
    // "TModbusS": one line a parameter group, or "Not Data" without a group table.
    QStringList ModbusS() const;
    // "Serial Idel Send": every cyclic request of the bus, of every drive.
    QStringList IdelSend() const;
    // "Grid_Data": the items of the drive's monitor grid, each with its current value.
    QStringList GridData() const;

private:
    TMainCore& FCore;
    TDeviceRemovalWatch FWatch;
};
