#pragma once
// The device types of the DevType section: entry i of DevTypeNames is the name the user sees
// for type index i (a device's data byte 5), entry i of DevTypeValues the type name such a
// device gets as its sType.

#include <QString>
#include <QStringList>
#include <optional>

class TMessLog;

class TDevTypes {
public:
    // Absent while the section is empty; both present or both absent, of equal length.
    std::optional<QStringList> DevTypeNames;
    std::optional<QStringList> DevTypeValues;

    // Fills the lists from the section's "key=value" lines; an empty section leaves them
    // absent. A line whose key is not 3 to 28 characters stops the parsing there (the lines
    // before stay) and adds the event message "error input " followed by the line.
    void ParseDevTypes(const QStringList& lines, TMessLog& messLog);

    // The entry at typeIndex; "KM410" when the index is not below the count, empty text when
    // the lists are absent.
    QString DevTypeNameOf(int typeIndex) const;
    QString DevTypeValueOf(int typeIndex) const;
    // The name the user sees for a drive of series sType whose own type index is typeIndex
    // (the index's entry when it holds that series, else the first entry that does); sType
    // itself when no entry names it.
    QString SeriesName(int typeIndex, const QString& sType) const;
};
