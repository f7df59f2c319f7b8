// The device-series file under arbitrary text, queued for drives of every section. Nothing may
// crash; only reads and writes are queued, one-shot requests never more than the list holds,
// cyclic ones by their code; a section without requests says so; each drive's monitor slices
// lie end to end, one per block, within the monitor data.

#include "common/IniFile.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"
#include "link/CommLayer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIniFile ini{QString()};
    ini.SetText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    TCommLayer comm;
    uint8_t address = 1;
    for (const char* series : {"KM410", "KM470R", "QX530VR", "KM52JR", "FB350R", "VX9"}) {
        const QString s = QString::fromLatin1(series);
        TDeviceClass dev(comm, QStringLiteral("d"), QString());
        dev.SetDevID(address++);
        dev.sType = s;
        const bool queued = QueueSeries(comm, ini, dev);
        check(queued == !ini.ReadSectionValues(SeriesSection(s)).isEmpty());
        size_t end = 0;
        for (size_t i = 0; i < dev.cmdLst.size(); ++i) {
            check(dev.cmdLst[i].Start == end && dev.cmdLst[i].Length > 0);
            for (size_t j = 0; j < i; ++j) check(dev.cmdLst[j].Register != dev.cmdLst[i].Register);
            end += dev.cmdLst[i].Length;
        }
        check(dev.MonitBuf.size() == end);
    }
    check(comm.CmdList.size() <= TCmdList::Capacity);
    for (int i = 0; i < comm.CmdList.size(); ++i) {
        check(comm.CmdList[i][1] == 3 || comm.CmdList[i][1] == 6);
        check(IsOneShotCode(comm.CmdList[i][6]));
    }
    for (const TCmdEntry& e : comm.IdleCmdList) {
        check(e[1] == 3 || e[1] == 6);
        check(!IsOneShotCode(e[6]));
    }
    return 0;
}
