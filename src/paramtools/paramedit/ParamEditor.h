#pragma once
// The parameter editor of one drive: one parameter addressed by its function code, its value
// read from the drive every two seconds while the read runs, its record from the parameter
// database (limits, unit, default, change right, description), and the write of a new value.
// The window shows these texts and forwards the user's actions; tests drive this object
// without a display.

#include "devices/DevListClass.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>

class TDeviceClass;
class TMainCore;

class TParamEditor {
public:
    static constexpr int ReadMs = 2000;
    // The value box holds no value read from the drive.
    static constexpr int NoValue = 57777;

    explicit TParamEditor(TMainCore& core);
    ~TParamEditor();
    TParamEditor(const TParamEditor&) = delete;
    TParamEditor& operator=(const TParamEditor&) = delete;

    TDeviceClass* D2 = nullptr;
    uint16_t w_CMDA = 0; // register read and written
    int iRecCount = 9999;

    // What the controls hold.
    QString Ed_Input;         // function code
    QString Ed_Val;           // value text
    int ValueTag = NoValue;   // last raw value read
    int DecimalsTag = 0;      // decimals of the value
    QString Ed_Max, Ed_Min;   // limits of the record
    QString Lab_Unit;         // unit
    QString Lab_Read;         // change-right mark
    QString Memo1;            // description
    QString NameText;         // status panel 0: the parameter's name
    QString DefaultPanelText; // status panel 1: "默认值：" and the default
    QString ResultText;       // the outcome of the last write
    bool ValueEditable = false;

    bool Timer1On = false;
    // The editor is the active window.
    bool Active = false;

    // Told after a reply, a timeout or the periodic read changed what the controls show.
    std::function<void()> OnChanged;
    // Told when the 2000 ms read starts or stops.
    std::function<void(bool on)> OnTimer;

    // The window is shown for D2.
    void FormShow();
    void FormClose();

    // Shows the record of the code from the browse result set.
    void ShowParam(const QString& code);
    // The periodic read: one register at the code's address.
    void Timer1Timer();
    // The answer, refusal or timeout of the editor's own read or write.
    void ReplyPro(TDeviceClass* Sender, const TReply& reply);
    void RefusedPro(const TCmdEntry& request, uint8_t code);
    void TimeoutPro(const TCmdEntry& request);

    // The user left the code box or pressed Enter in it: the new code is read and shown.
    void CodeEntered();
    // The user typed in the value box: the periodic read stops so it does not overwrite it.
    void ValueEdited(const QString& text);
    // The user left the value box or pressed Enter: the value gets the register's decimals.
    // Answers a message for the user, empty when there is none.
    QString ValueEntered();
    // "修改参数": writes the value. Answers a message for the user, empty when there is none.
    QString Bt_UpdateClick();
    // "<<<" and ">>>".
    void StepBack();
    void StepForward();

    void SetActive(bool active) { Active = active; }
    void StartTimer();
    void StopTimer();

    QString Title() const;

    // The drive shown was deleted from the device list: the window closes, nothing keeps it.
    std::function<void()> OnDeviceGone;
    // The drive shown changed its name, address or series: the window shows it anew.
    std::function<void()> OnDeviceChanged;

private:
    // Makes sure the browse result set holds every record of D2's series; false when the
    // series has none.
    bool ensureRecords();
    // The code's address; false when the code is too short, its group is not listed for D2
    // or its number is no number. w_CMDA is set as far as the code goes.
    bool codeAddress(const QString& code);
    void step(int delta);
    void changed();
    // Queues a request of the editor; false when the list refused it.
    bool send(uint8_t function, uint16_t reg, uint16_t value);

    TMainCore& FCore;
    TReplyOwner FOwner;
    TDeviceRemovalWatch FRemovalWatch;
    TSubscription FChangeWatch;
    // The requests of the editor in the list, with what they were.
    std::map<uint32_t, TCmdEntry> FSent;
    // The record of FShownCode was found; FDot is its dot code, kept so that a value read
    // later is shown with the record's decimals whatever another window did to the result set.
    bool FFound = false;
    QString FShownCode;
    int FDot = 0;
};
