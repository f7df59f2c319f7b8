// The oscilloscope's CSV reader under arbitrary bytes: nothing may crash or hang, each column
// stays within the points a curve holds, and what the writer prints of the values read reads
// back to the same values.

#include "scope/OsciChannels.h"
#include "scope/oscill/CurvesCsv.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int MaxPoints = 200;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TCsvRead read = ParseCurvesCsv(text, MaxPoints);
    if (!read.Problem.isEmpty()) return 0;
    TOsc_Rec hz;
    hz.name1 = QStringLiteral("Hz");
    hz.dot = 2;
    hz.scale = 100;
    std::vector<TCsvCurve> curves;
    for (const TCsvColumn& c : read.Columns) {
        if (c.Channel < 0 || c.Channel > 3 || int(c.Printed.size()) > MaxPoints) __builtin_trap();
        TCsvCurve curve{c.Channel, &hz, {}};
        for (double v : c.Printed) {
            if (!std::isfinite(v)) __builtin_trap();
            if (std::abs(v) > 1e300) return 0; // the scaling itself would overflow
            curve.Samples.push_back(CurveValueOf(v, &hz));
        }
        curves.push_back(std::move(curve));
    }
    const TCsvRead again = ParseCurvesCsv(CurvesCsvText(curves, read.MsPerPoint), MaxPoints);
    if (!again.Problem.isEmpty() || again.Columns.size() != curves.size()) __builtin_trap();
    for (size_t k = 0; k < curves.size(); ++k) {
        if (again.Columns[k].Printed.size() != curves[k].Samples.size()) __builtin_trap();
        for (size_t i = 0; i < curves[k].Samples.size(); ++i) {
            const double back = CurveValueOf(again.Columns[k].Printed[i], &hz);
            const double want = curves[k].Samples[i];
            if (std::abs(back - want) > 1e-9 * std::max(1.0, std::abs(want))) __builtin_trap();
        }
    }
    return 0;
}
