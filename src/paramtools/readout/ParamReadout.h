#pragma once
// The read-out of a drive's changeable parameters: what the parameter list has read into the
// device, beside default and limits, with the rows that differ from their default marked for
// export; and the two exports, a parameter text file (what the batch writer reads back) and
// a spreadsheet made from the template. The window TSerialF shows the rows and forwards the
// user's actions here.

#include "devices/DevListClass.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDeviceClass;
class TMainCore;
class TUserPrompt;

class TParamReadout {
public:
    enum TColumn {
        ColRec,
        ColCode,
        ColName,
        ColValue,
        ColDefault,
        ColUnit,
        ColMax,
        ColMin,
        ColMark,
        ColSave,
        ColAddress,
        ColumnCount
    };
    static constexpr int FirstSheetRow = 4;
    static constexpr int DefaultColumnMask = 3582;
    static const QString Export;   // "√": the row is exported
    static const QString NoExport; // "×"

    TParamReadout(TMainCore& core, TUserPrompt& prompt);

    TDeviceClass* D7 = nullptr;
    // D7 was deleted: the window closes.
    std::function<void()> OnDeviceGone;
    // The "only modified" box.
    bool OnlyModified = true;
    // Grid columns of the spreadsheet (bit 0 = column 0); 0 or 1 writes all of them.
    int ColumnMask = DefaultColumnMask;
    // Row 0 holds the headers; data rows follow.
    std::vector<QStringList> Rows;
    // Entries of the device's value array, and those that were read.
    int Total = 0;
    int ReadCount = 0;

    QStringList Headers() const;
    // The counts of D7's value array.
    void CountValues();
    QString Title() const;
    QString SumText() const;
    QString ReadText() const;

    // Lists D7's changeable parameters from the database (only those that differ from their
    // default when OnlyModified is set).
    void ListParams();
    // A data row drawn in red: shown with every row, read, and different from a numeric
    // default.
    bool IsRedRow(int row) const;
    // Double-click on the export column.
    void ToggleSave(int row);
    // Double-click on a read value: an input box offers it; a number replaces it.
    void EditValue(int row);
    // Double-click on the read count: the value-array entries not read yet.
    void ListUnread();

    void ExportText();
    void ExportExcel();

    // The spreadsheet cells of a row under ColumnMask.
    QStringList SheetCells(const QStringList& row) const;
    QString TemplateFile() const;

private:
    bool hasRows() const;
    // The save dialog with the proposed name; empty when cancelled or refused.
    QString askTarget(const QString& stem, const QString& suffix);

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    TDeviceRemovalWatch FRemovalWatch;
};
