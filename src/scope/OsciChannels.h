#pragma once
// The oscilloscope's channel definitions: which word of a drive's monitor data a curve
// samples, how the word is scaled for the chart and how the curve's values are printed in the
// measurement grid. They live in Lst/OscillRec.dll (JSON), are loaded when the oscilloscope is
// first shown and written back at exit when the channel dialog changed one.

#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TMessLog;

struct TOsc_Rec {
    QString name1;
    QString unit1;
    uint8_t dot = 0;    // decimals of the printed value
    uint8_t Addr = 0;   // word of the monitor data
    uint16_t scale = 1; // raw word / scale = chart value; chart value * scale = printed value
    uint8_t level = 2;  // horizontal position: kept and saved, not used by the display

    // Monitor words 15..17 printed with three decimals are the analog inputs FIV1..FIV3, taken
    // in volts (raw / Kp - KpOffset) rather than through scale.
    bool IsAnalogInput() const { return dot == 3 && Addr >= 15 && Addr <= 17; }
    // A scale of 0 would divide by zero; it counts as 1.
    uint16_t Divisor() const { return scale ? scale : 1; }

    bool operator==(const TOsc_Rec&) const = default;
};

class TOsciChannels {
public:
    std::vector<TOsc_Rec> Items;

    // The channel file below the program folder (appDir ends with its separator).
    static QString FileName(const QString& appDir) {
        return appDir + QStringLiteral("Lst/OscillRec.dll");
    }

    // Appends the definitions of the file in order. A missing file, bad JSON or a definition
    // lacking a key stops the load: the definitions read before stay, and the reason becomes a
    // "GetJSON" event message. dot, Addr and scale may be JSON numbers or numeric strings.
    // A file that is there but was not read whole is never written over by Save.
    bool Load(const QString& fileName, TMessLog& log);
    // The same for the file's bytes; source names them in the message.
    bool Parse(QByteArray bytes, const QString& source, TMessLog& log);
    // Writes every definition as one line of JSON (values as strings, UTF-8 with a byte-order
    // mark) through a temporary file renamed over the old one. An empty list writes nothing,
    // and nothing is written over a file Load could not read whole (its definitions behind the
    // fault would be lost). A failure becomes a "SaveJSON" event message and the result's
    // message.
    TResult Save(const QString& fileName, TMessLog& log) const;

    // Position of the first definition named exactly name, -1 when there is none.
    int FindByName(const QString& name) const;
    QStringList Names() const;
    // The definition at index, nullptr when the index names none.
    const TOsc_Rec* At(int index) const;
    int size() const { return static_cast<int>(Items.size()); }

private:
    QString FUnreadFile; // the file Load found but could not read whole
};
