// The device-list file under arbitrary text. Nothing may crash; a text taken in whole is
// written back as a list that reads again to the same devices, names and configuration blocks;
// a text not taken in whole says so once.

#include "FakeSerialPort.h"
#include "devices/DevListClass.h"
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
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TCommLayer comm;
    TFakeSerialPort port;
    TDevList list(comm, port, false);
    const bool whole = LoadDevList(list, text, QStringLiteral("dJSON.dll"));
    check(comm.MessList.size() == (whole ? 0u : 1u));
    if (!whole) return 0;

    TCommLayer again;
    TDevList copy(again, port, false);
    check(LoadDevList(copy, DevListText(list), QStringLiteral("dJSON.dll")));
    check(copy.FDeviceDatas.size() == list.FDeviceDatas.size());
    for (size_t i = 0; i < list.FDeviceDatas.size(); ++i) {
        const TDeviceClass& a = *list.FDeviceDatas[i];
        const TDeviceClass& b = *copy.FDeviceDatas[i];
        check(a.DevName == b.DevName && a.FData == b.FData && a.DID == b.DID);
        check(b.DevID() == b.FData[0] && b.RightToWord(28) >= 9);
    }
    return 0;
}
