// "Read all"'s reply handling under arbitrary bytes on the line: the group reads of one drive
// with replies, timeouts, scheduler ticks and feeding in any order, and a second drive on the
// bus. Nothing may crash or read out of bounds; no more groups may count as read than the
// drive has, and the read must have ended or still hold the reply slot.

#include "FuzzBus.h"
#include "devices/DevListClass.h"
#include "devices/ModbusSendClass.h"
#include "paramtools/readout/ReadAll.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzBus bus;
    TMainCore& core = bus.Core;
    TDeviceClass* dev = bus.A;
    auto table = std::make_unique<TModbusSendC>(dev->sType);
    table->BuildGroups({0xF000, 0xF001, 0xF002, 0xF100, 0xF200, 0xF201});
    dev->SetSendClass(table.get());
    core.DevList->FModbusList.push_back(std::move(table));
    TReadAllParams reader(core);
    bool ended = false;
    reader.OnFinished = [&ended](const TResult&) { ended = true; };
    if (!reader.Start(dev).Ok()) __builtin_trap();

    // Each step: a control byte, then that many bytes (mod 32) as one chunk; the control
    // byte's top bits choose a scheduler tick or a feeding tick.
    size_t i = 0;
    while (i < size) {
        const uint8_t control = data[i++];
        if (control & 0x80) core.DevList->TimerIntTimer();
        if (control & 0x40) reader.Tick();
        const size_t n = std::min<size_t>(control & 0x1F, size - i);
        bus.Receive(data + i, n);
        i += n;
    }
    if (reader.GroupsRead() > reader.GroupCount()) __builtin_trap();
    if (ended == reader.Running()) __builtin_trap();
    return 0;
}
