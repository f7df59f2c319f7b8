#pragma once
// The frequency of the monitor panel: the typed hertz turned into the register write that
// the drive's family and frequency source expect, the last value written (a repeated
// setting is not sent again), and the slider that applies itself once it rests.

#include <QString>

#include <cstdint>

class TCommandQueues;
class TDeviceClass;

// What one setting did: the field's new text (empty leaves the field as typed), a message
// for the user (empty for none) and whether a write was queued: its request id and what it
// writes.
struct TFrequencyResult {
    QString FieldText;
    QString Message;
    bool Queued = false;
    // The list was full: nothing queued although the value was new.
    bool Refused = false;
    uint32_t Id = 0;
    uint16_t Register = 0;
    uint16_t Value = 0;
};

class TFrequencySetting {
public:
    // The last value written; 0 at start, so a first setting of 0 Hz sends nothing.
    int LastValue = 0;

    // Sets the frequency of dev from the field text; the write goes to the queues as a
    // one-shot request of owner that replaces a waiting set-point of the register.
    TFrequencyResult Apply(const TDeviceClass& dev, TCommandQueues& queues, const QString& text,
                           int owner = 0);
    // The last write did not reach the drive (refused or unanswered): the same value may be
    // sent again.
    void Forget() { LastValue = -1; }

private:
    bool write(const TDeviceClass& dev, TCommandQueues& queues, uint16_t reg, double value,
               int owner, TFrequencyResult& r);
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
