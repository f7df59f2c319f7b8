// A Modbus TCP connection's bytes as a gateway, or anything else on that port, may send them:
// unwrapped in chunks whose sizes the input chooses. Nothing may crash or grow without bound;
// every reply handed on is a whole RTU frame whose CRC holds; the same bytes in one chunk
// give the same replies; a request wrapped and unwrapped comes back as it was.

#include "link/Frame.h"
#include "link/Mbap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int chunk = 1 + data[0] % 32;
    const uint8_t* stream = data + 1;
    const int n = static_cast<int>(size - 1);

    TMbapUnwrapper pieces;
    std::vector<TMbapUnwrapper::TReply> a;
    for (int at = 0; at < n; at += chunk) pieces.Feed(stream + at, std::min(chunk, n - at), a);
    TMbapUnwrapper whole;
    std::vector<TMbapUnwrapper::TReply> b;
    whole.Feed(stream, n, b);

    check(pieces.Pending() < Mbap::HeaderSize - 1 + Mbap::MaxLength);
    for (const TMbapUnwrapper::TReply& r : a) {
        check(r.Rtu.size() >= Mbap::MinLength + 2 && r.Rtu.size() <= Mbap::MaxLength + 2);
        check(Crc16Modbus(r.Rtu.data(), r.Rtu.size()) == 0);
    }
    // Where no header lied, how the bytes were cut changes nothing.
    if (pieces.Dropped() == 0 && whole.Dropped() == 0) {
        check(a.size() == b.size());
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            check(a[i].Transaction == b[i].Transaction && a[i].Rtu == b[i].Rtu);
    }
    // Each reply wrapped again unwraps to itself.
    for (const TMbapUnwrapper::TReply& r : a) {
        std::vector<uint8_t> wrapped;
        check(Mbap::Wrap(r.Rtu.data(), static_cast<int>(r.Rtu.size()), r.Transaction, wrapped));
        TMbapUnwrapper again;
        std::vector<TMbapUnwrapper::TReply> c;
        again.Feed(wrapped.data(), static_cast<int>(wrapped.size()), c);
        check(c.size() == 1 && c[0].Rtu == r.Rtu && c[0].Transaction == r.Transaction);
    }
    return 0;
}
