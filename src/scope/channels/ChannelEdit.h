#pragma once
// What the channel dialog does: it edits one channel definition at a time, found by its name,
// and sets the length of the oscilloscope's X window. A stored change marks the channel file
// for writing at exit.

#include <QString>
#include <QStringList>

class TMainCore;
class TOscill;

// The texts of the dialog's fields.
struct TChannelFields {
    QString dot;   // Edit1
    QString Addr;  // Edit2
    QString scale; // Edit3
    QString unit1; // Edit4
    QString level; // Edit5
    bool operator==(const TChannelFields&) const = default;
};

class TChannelEdit {
public:
    // The X window lengths offered: "500dot" .. "10000dot".
    static const QStringList Lengths;

    TChannelEdit(TMainCore& core, TOscill& osc);

    int Position = -1;      // the definition found, -1 for none (the channel list's tag)
    bool Confirmed = false; // closed with "Save close" (Button2's tag 9)
    TChannelFields Fields;

    // The entry of the X-axis list for a window length; "500dot" for a length not offered.
    static QString LengthEntry(int showLen);
    // Each showing: the confirmation cleared, the channel text looked up. Answers a message
    // for the user, empty for none.
    QString Show(const QString& channelText);
    // Another X-axis entry was chosen: the chart is re-windowed at once.
    void LengthChosen(const QString& entry);
    // The channel text was chosen or typed: the definition of that name fills the fields.
    QString ChannelText(const QString& text);
    // "Save set": dot, Addr, scale and level must be digits only, and the ratio (scale)
    // 1..65535; the definition found takes the fields. Answers "Input Error" for a bad
    // field, why for a ratio out of range, nothing otherwise.
    QString SaveSet(const TChannelFields& fields);
    // "Save close": the same, and the dialog reports confirmation even when nothing was stored.
    QString SaveClose(const TChannelFields& fields);

private:
    TMainCore& FCore;
    TOscill& FOsc;
};
