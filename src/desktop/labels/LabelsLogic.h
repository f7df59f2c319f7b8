#pragma once
// What the label dialog does: lists the desktop labels with the drive each belongs to, fills
// the fields from the label selected, and adds, deletes and changes labels from the fields.

#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <cstdint>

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

class TLabelsLogic {
public:
    TLabelsLogic(TMainCore& core, TDesktop& desktop);

    // One line a label, in list order: the drive's name and the address, or "无主设备" for an
    // address no drive has.
    QStringList ListLines() const;
    // A line selected: that label becomes the target of Delete and Update; its fields.
    TLabelFields Select(int row);
    // Whether a label is selected (and still exists).
    bool HasSelection() const;

    // The label the fields describe; fails with the conversion or range error of the first
    // field that does not hold.
    TResult ReadFields(const TLabelFields& fields, TDeskLabel& label) const;
    // Adds a label from the fields (after the user confirmed).
    TResult Add(const TLabelFields& fields);
    // Deletes the first label whose address, index and dot code are those of the fields;
    // nothing stays selected.
    TResult Delete(const TLabelFields& fields);
    // The selected label takes size, colour, address, index and dot code; its place stays.
    TResult Update(const TLabelFields& fields);

private:
    TMainCore& FCore;
    TDesktop& FDesktop;
    int FSelected = 0; // label id, 0 for none
};
