#pragma once
// How a series name decides a drive's register map: its family (hex-address or
// decimal-address parameter groups), its frequency unit and its special registers.

#include "common/SeriesFamily.h"

#include <QString>

enum class TFamily { Hex, Decimal };

inline TFamily FamilyOf(const QString& series) {
    return IsDecimalFamily(series) ? TFamily::Decimal : TFamily::Hex;
}

// Register steps per hertz of the frequency registers and monitor words: the QX530 series
// count in 0.1 Hz, every other series in 0.01 Hz.
inline int StepsPerHz(const QString& series) {
    return FamilyOf(series) == TFamily::Decimal && SeriesIn(series, "QX530R QX530VR") ? 10 : 100;
}

// VR740R keeps its frequency source at 0xF003 and its communication frequency at register 8.
inline bool IsVr740(const QString& series) {
    return SeriesIn(series, "VR740R");
}
