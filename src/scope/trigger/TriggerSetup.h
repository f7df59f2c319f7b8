#pragma once
// What the trigger dialog does: the sampling interval and the trigger level checked and
// written into the drive, and the start that arms the drive's recorder on the chosen channel
// and edge and hands over to the oscilloscope's capture. Only series within "KM52JR" record
// on a trigger.

#include <QString>
#include <cstdint>
#include <optional>

class TMainCore;
class TOscill;

// The outcome of an action: a message for the user (empty for none) and whether the dialog
// closes.
struct TTriggerAnswer {
    QString Message;
    bool Close = false;
};

class TTriggerSetup {
public:
    static constexpr int MinInterval = 100;     // an interval of 99 or less is not written
    static constexpr double LevelLimit = 10.1;  // volts, exclusive, either sign
    static constexpr double LevelOffset = 10.0; // raw level = (volts + 10) * Kp

    TTriggerSetup(TMainCore& core, TOscill& osc);

    // Whether the recorded drive's series can record on a trigger; the message when not.
    bool DriveCanTrigger() const;
    QString NoTriggerText() const;

    // Edit1: the sampling interval in µs written to the drive (above 99 only). The text must pass
    // the number-character check and be a whole number of at most 65535; Edit1Tag keeps the
    // last one taken.
    int Edit1Tag = 100;
    TTriggerAnswer ApplyInterval(const QString& text);
    // Edit3: the trigger level in volts, into the oscilloscope's TrigLevelRaw; a bad or
    // out-of-range text keeps the last valid level.
    TTriggerAnswer ValidateLevel(const QString& text);
    // Button1: channel 0..3 (CH1..CH4), edge 0 rising, 1 falling. The level text is checked
    // again; when it is bad the user is told and the last valid level is written. The
    // interval box's text is written as it stands; one that is no interval of 100..65535 µs
    // is refused and nothing starts.
    TTriggerAnswer Start(const QString& levelText, const QString& intervalText, int channel,
                         int edge);
    // The interval a text gives, in µs; none for no whole number of 100..65535.
    static std::optional<uint16_t> IntervalOf(const QString& text);

    // The raw level of a voltage: (v + 10) * Kp to the nearest whole number, halves to even,
    // in 16 bits.
    static uint16_t LevelRaw(double volts, double kp);

private:
    TMainCore& FCore;
    TOscill& FOsc;
};
