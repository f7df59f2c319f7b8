#pragma once
// The commands of a drive's monitor panel, from the press of a button to their end on the
// wire. Each says at once whether it was queued and then how it ended: acknowledged by the
// drive, refused (with the exception's name, in the banner too), unanswered, replaced by a
// newer command, or withdrawn after waiting too long to go out. A stop whose drive still runs
// after its deceleration should have ended is said as well. Nothing here says a command was
// sent that was not.

#include "FrequencySetting.h"
#include "common/Result.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>

class TMainCore;

class TPanelCommands {
public:
    enum class TCmd { Run, Stop, Reset, RunRev, FwdJog, RevJog, StopFree, Frequency };
    enum class TTone { Plain, Done, Failed };
    // Seconds a command may wait to go out before it is taken back: sent later, it would move
    // a machine nobody watches for it any more. A stop is never taken back.
    static constexpr int WithdrawSeconds = 10;
    // A stopped drive still running this long after its deceleration time is said ...
    static constexpr int StopMarginSeconds = 3;
    // ... or this long after the stop, where the deceleration time is not known.
    static constexpr int UnknownStopSeconds = 10;

    TPanelCommands(TMainCore& core, TDeviceClass* dev);
    TPanelCommands(const TPanelCommands&) = delete;
    TPanelCommands& operator=(const TPanelCommands&) = delete;

    // A command button. For Run on a drive that takes no commands over the link, the result's
    // Setting is the setting that selects them, for the caller to show.
    TCommandQueued Press(TCmd cmd);
    // The frequency button or field, with the field's text.
    TFrequencyResult SetFrequency(const QString& text);
    // Each second, whether the bus polls or not: commands waiting too long are taken back, a
    // stop's drive that still runs is said.
    void Tick();
    // The drive became another (its series or address changed): what was said of the old one
    // goes.
    void DeviceChanged();

    // Whether commands may go to the drive now, and why not.
    TResult Allowed() const;
    // The command line beside the buttons.
    const QString& Line() const { return FLine; }
    TTone Tone() const { return FTone; }
    // The line changed through an answer or the clock (not through a press, whose caller
    // shows it).
    std::function<void()> OnLine;

    TFrequencySetting Hz;

    // The name of a command in the line ("停止" / "stop").
    static QString CommandName(TCmd cmd, bool english);

private:
    struct TPending {
        TCmd Cmd;
        QString Name;  // the command as the line names it, a set-point with its value
        int Since = 0; // the tick when queued
    };
    struct TStopWatch {
        QString Name;
        int Since = 0;     // the tick when the drive acknowledged it
        bool Free = false; // a coast to stop: the output ends at once
    };

    void say(const QString& text, TTone tone, bool banner = false);
    void pressed(TCmd cmd, const QString& name, const TCommandQueued& q);
    QString notQueued(const QString& name, const TCommandQueued& q) const;
    void answered(uint32_t id);
    void refused(uint32_t id, uint8_t code);
    void unanswered(uint32_t id);
    void notSent(uint32_t id, const QString& why);
    std::optional<TPending> take(uint32_t id);
    // The deceleration time of the drive in seconds when its database record names it and
    // the drive's value was read; otherwise the read is asked for, once.
    std::optional<double> decelSeconds();

    TMainCore& FCore;
    TDeviceClass* FDev;
    TReplyOwner FOwner;
    std::map<uint32_t, TPending> FPending;
    std::map<uint32_t, QString> FGivenUp; // unanswered commands, by id: a late echo may come
    std::optional<TStopWatch> FStopWatch;
    // While a command is queued: the waiting one it replaced, said with it.
    bool FReplacing = false;
    QString FReplacedName;
    // The series' deceleration time record, once looked up, and the read of its value.
    QString FDecelSeries;
    std::optional<uint16_t> FDecelRegister;
    int FDecelDot = 0;
    uint32_t FDecelRead = 0;
    QString FLine;
    TTone FTone = TTone::Plain;
    int FTicks = 0; // seconds ticked
};
