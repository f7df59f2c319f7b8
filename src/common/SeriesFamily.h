#pragma once
// Series names decide how a drive is addressed and commanded. A name belongs to a family
// when it occurs inside the family's list text, so a shorter name such as "QX530" counts too.

#include <QString>

inline bool SeriesIn(const QString& series, const char* listText) {
    return !series.isEmpty() && QString::fromLatin1(listText).contains(series);
}

// Parameter groups at multiples of 100 instead of 0xF000, 0xF100, ...
inline bool IsDecimalFamily(const QString& series) {
    return SeriesIn(series, "QX530R DW620R QX530VR");
}
