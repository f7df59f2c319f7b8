// The reply handlers of the parameter list and the parameter editor under arbitrary replies:
// the input fills the request and reply buffers and names the register answered, for a drive
// of each family, with the editor on a known register or not. Nothing may crash or read
// out of bounds, however the reply's length and byte count disagree.

#include "ParamToolsFixture.h"
#include "paramtools/paramedit/ParamEditor.h"
#include "paramtools/paramlist/ParamList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
struct TBench {
    TParamToolsBench Tools;
    TParamList List{*Tools.Core};
    TParamEditor Editor{*Tools.Core};

    TBench() {
        List.FormShow(Tools.Hex);
        Editor.D2 = Tools.Hex;
        Editor.FormShow();
        Editor.SetActive(true);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TBench bench;
    if (size < 4) return 0;
    TCommLayer& comm = bench.Tools.Core->Comm;
    const uint8_t control = data[0];
    TDeviceClass* dev = (control & 1) ? bench.Tools.Dec : bench.Tools.Hex;
    if (bench.List.DevK != dev) {
        bench.List.FormShow(dev);
        bench.Editor.D2 = dev;
    }
    const auto sendAdd = static_cast<uint16_t>(data[1] << 8 | data[2]);
    // Half the inputs answer the editor's own register.
    if (control & 2) bench.Editor.w_CMDA = sendAdd;
    data += 3;
    size -= 3;
    const size_t sendBytes = std::min(size, comm.SendBuf.size());
    std::memcpy(comm.SendBuf.data(), data, sendBytes);
    const size_t receBytes = std::min(size - sendBytes, comm.ReceBuf.size());
    comm.ReceBuf.fill(0);
    std::memcpy(comm.ReceBuf.data(), data + sendBytes, receBytes);

    // The reply as the link hands it on, whatever the bytes, for the register of the input.
    TReply reply =
        TReply::FromFrames(comm.SendBuf, comm.ReceBuf.data(), static_cast<int>(receBytes));
    reply.Register = sendAdd;
    bench.List.RecPro(dev, reply);
    bench.Editor.ReplyPro(dev, reply);
    TCmdEntry request{};
    std::copy(comm.SendBuf.begin(), comm.SendBuf.begin() + 7, request.begin());
    bench.Editor.TimeoutPro(request);
    bench.Editor.RefusedPro(request, comm.ReceBuf[2]);
    if (control & 4) bench.List.Timer1Timer();
    comm.CmdList.clear();
    return 0;
}
