// The value formatter under arbitrary registers, dot codes, bit counts and scale settings, and
// database values as the parameter windows convert them. Nothing may crash or be undefined;
// the bit texts show exactly the bits asked for, the decimal codes the value divided.

#include "common/ValueFormat.h"
#include "params/DbValue.h"
#include "params/ParamText.h"

#include <QString>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

template <typename T> T take(const uint8_t*& data, size_t& size) {
    T v{};
    const size_t n = std::min(size, sizeof v);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto regs = take<std::array<uint16_t, 2>>(data, size);
    const auto dot = take<uint16_t>(data, size);
    const auto value = take<int32_t>(data, size);
    const int n = take<int8_t>(data, size); // -128..127: past the 32 bits of an int too
    const auto kp = take<float>(data, size);
    const auto offset = take<float>(data, size);
    const auto real = take<double>(data, size);
    const auto stored = take<int64_t>(data, size);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString bits = BitsText(value, n);
    if (n <= 0) {
        check(bits.isEmpty());
    } else {
        check(bits.size() == n + (n - 1) / 4 + 1);
        const QString digits = QString(bits).remove(QLatin1Char(' '));
        check(digits.size() == n);
        for (int bit = 0; bit < n; ++bit) {
            const bool set = bit < 32 && (static_cast<uint32_t>(value) >> bit & 1);
            check(digits[n - 1 - bit] == (set ? QLatin1Char('1') : QLatin1Char('0')));
        }
    }

    const QString shown = FormatValue(regs.data(), dot, TValueScale{kp, offset}, 1 + (dot & 1));
    check(!shown.isEmpty());
    if (dot <= 4) {
        bool ok = false;
        const double back = shown.toDouble(&ok);
        check(ok && std::abs(back - regs[0] / std::pow(10.0, dot)) < 1e-9);
    }

    // A database value of any kind, as the windows read an integer column.
    for (const TDbValue& v : {TDbValue(real), TDbValue(stored), TDbValue(text)}) {
        (void)v.AsString();
        (void)v.AsFloat();
        (void)DefaultText(v.AsLargeInt(), v.AsInteger(), dot & 1, {kp, offset});
        (void)AttributeMark(v.AsInteger());
        (void)v.SameAs(TDbValue(real));
    }
    (void)ValueTextToRaw(text);
    return 0;
}
