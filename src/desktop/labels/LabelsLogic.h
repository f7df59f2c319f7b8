#pragma once
// What the label dialog does: lists the desktop labels with the drive and the value each
// shows, offers a drive's monitored values by name, fills the fields from the label selected,
// and adds, deletes and changes labels from the fields.

#include "devices/MonitorValueNames.h"
#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class TDesktop;
class TMainCore;
struct TDeskLabel;

// The dialog's fields as typed.
struct TLabelFields {
    QString Left = QStringLiteral("200");
    QString Top = QStringLiteral("120");
    QString Size = QStringLiteral("12");
    QString Index = QStringLiteral("2");
    QString Dot = QStringLiteral("0");
    QString Address = QStringLiteral("1");
    int ColorIndex = 0;
    bool operator==(const TLabelFields&) const = default;
};

// The value list of the dialog.
struct TValueChoices {
    QStringList Lines;
    int Current = -1; // the line of the fields' index and dot code; -1 when they are no numbers
};

class TLabelsLogic {
public:
    TLabelsLogic(TMainCore& core, TDesktop& desktop);

    // The dialog is shown: names are read again, the database may have changed.
    void Refresh();

    // The fields of a new label: the first drive's (the one at address 1 if there is one)
    // first named value, with its dot code.
    TLabelFields DefaultFields() const;

    // One line a label, in list order: the drive's name and the value's name (the address
    // when its word has none), or "无主设备" and the address for an address no drive has.
    QStringList ListLines() const;
    // A line selected: that label becomes the target of Delete and Update; its fields.
    TLabelFields Select(int row);
    // Whether a label is selected (and still exists).
    bool HasSelection() const;

    // The named values of the fields' drive, and, when none of them is the fields' index and
    // dot code, one more line for those.
    TValueChoices ValueChoices(const TLabelFields& fields) const;
    // The fields with the index and dot code of line row of ValueChoices(fields).
    TLabelFields ChooseValue(const TLabelFields& fields, int row) const;

    // The label the fields describe; fails with the conversion or range error of the first
    // field that does not hold.
    TResult ReadFields(const TLabelFields& fields, TDeskLabel& label) const;
    // Adds a label from the fields (after the user confirmed).
    TResult Add(const TLabelFields& fields);
    // Deletes the first label whose address, index and dot code are those of the fields;
    // nothing stays selected.
    TResult Delete(const TLabelFields& fields);
    // The selected label takes every field: place, size, colour, address, index, dot code.
    TResult Update(const TLabelFields& fields);

private:
    const std::vector<TMonitorValue>& valuesOf(int address) const;
    // The line of a word no named value shows with that dot code: named by its word where a
    // value reads it.
    QString ownLine(int address, int index, int dot) const;

    TMainCore& FCore;
    TDesktop& FDesktop;
    int FSelected = 0; // label id, 0 for none
    // Names read during one showing of the dialog, by drive (Serial); the database is asked
    // once, so a missing one is reported once.
    mutable std::map<int, std::vector<TMonitorValue>> FValues;
    mutable std::optional<bool> FDbOpen;
};
