#pragma once
// What the program says of a drive that answers but refuses the monitor registers of the
// series it is set to: its series is set wrong, and its command values would mean other
// commands.

#include <QString>

class TDeviceClass;

// "series mismatch" in a word, for narrow places.
QString SeriesMismatchWord(bool english);
// The whole sentence, naming the series as the device-type list does ("QX530R series") and,
// once its answers told it, the family the drive answers as.
QString SeriesMismatchText(const TDeviceClass& dev, const QString& seriesName, bool english);
