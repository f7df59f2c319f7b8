// The waveform file reader under arbitrary bytes: it reads or finds no waveform, never holds
// more samples than a curve can, and every sample it gives is one four hex digits can hold.

#include "scope/WaveFile.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    buffer.open(QIODevice::ReadOnly);
    constexpr int MaxPoints = 600;
    TWaveRead read;
    ParseWaveFile(buffer, MaxPoints, read);
    for (const std::vector<double>& samples : read.Samples) {
        if (samples.size() > MaxPoints) __builtin_trap();
        for (double v : samples)
            if (!(v >= WaveFile::Lowest && v <= WaveFile::Highest)) __builtin_trap();
    }
    return 0;
}
