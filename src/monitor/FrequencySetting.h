#pragma once
// The frequency of the monitor panel: the typed hertz turned into the register write that
// the drive's family and frequency source expect, the last value written (a repeated
// setting is not sent again), and the slider that applies itself once it rests.

#include <QString>

class TCommLayer;
class TDeviceClass;

// What one setting did: the field's new text (empty leaves the field as typed), a message
// for the user (empty for none) and whether a write was queued.
struct TFrequencyResult {
    QString FieldText;
    QString Message;
    bool Queued = false;
};

class TFrequencySetting {
public:
    // The last value written; 0 at start, so a first setting of 0 Hz sends nothing.
    int LastValue = 0;

    // Sets the frequency of dev from the field text; writes go to comm as one-shot requests.
    TFrequencyResult Apply(const TDeviceClass& dev, TCommLayer& comm, const QString& text);

private:
    bool write(const TDeviceClass& dev, TCommLayer& comm, uint16_t reg, double value);
};

// The slider: every move restarts the count; the frequency is set at the third tick, so
// about 0.84 s after the slider came to rest, and the timer stops after the tenth.
class TSliderDelay {
public:
    static constexpr int IntervalMs = 280;
    enum TTick { Wait, Apply, Stop };

    // The field text for a slider position of 0..100: 0.00 to 50.00 Hz.
    static QString FieldText(int position);

    void Restart() { Count = 0; }
    TTick Tick();

    int Count = 0;
};
