#pragma once
// The read-out of a drive's changeable parameters: what the parameter list has read into the
// device, beside default and limits, with the rows that differ from their default marked for
// export; and the two exports, a parameter text file (what the batch writer reads back) and
// a spreadsheet made from the template. The window TSerialF shows the rows and forwards the
// user's actions here.

#include "common/Result.h"
#include "common/ValueFormat.h"
#include "devices/DevListClass.h"
#include "devices/ParamValues.h"
#include "params/ParamTextFile.h"
#include "params/Xlsx.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TDeviceClass;
class TMainCore;
class TResultSet;
class TUserPrompt;

// What a read-out row stands for beside its texts.
struct TReadoutValue {
    uint16_t Register = 0;
    int Dot = 0;
    // The register value to save; none while not read.
    std::optional<uint16_t> Raw;
    // The default is a special one (model dependent, study param, factory corrected).
    bool TextDefault = false;
};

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
    // The read-out is opened for dev: rows listed for another drive go.
    void SetDevice(TDeviceClass* dev);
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
    static QStringList Headers(bool english);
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
    // Double-click on a read value: an input box offers it; a number replaces it, with the
    // decimals of the parameter (as the editor gives them), or is refused with a message when
    // the register cannot hold it.
    void EditValue(int row);
    // Why a data row is listed, or marked for export, when no comparison says so: its default
    // is not a number. Empty for every other row.
    QString ListedWhy(int row) const;
    // The line under the grid: how many listed rows have such a default; empty when none.
    QString NoteText() const;
    // Double-click on the read count: the value-array entries not read yet.
    void ListUnread();

    void ExportText();
    void ExportExcel();
    // The rows as the exports save them: a value shown in a form that does not give its
    // register value back (a bit pattern) becomes the register value as a number.
    std::vector<QStringList> ExportRows() const;

    // The spreadsheet cells of a row under ColumnMask, or under the mask given.
    QStringList SheetCells(const QStringList& row) const;
    static QStringList SheetCells(const QStringList& row, int columnMask);
    QString TemplateFile() const;

private:
    // The register value, dot code and default of a data row; null for none.
    const TReadoutValue* rowValue(int row) const;
    void clearRows();
    bool hasRows() const;
    // D7 as the user names it: "Fan (地址 1)".
    QString driveText() const;
    // The registers of D7's series, group by group.
    std::vector<uint16_t> seriesRegisters() const;
    // The save dialog with the proposed name (stem, the drive, the time); empty when
    // cancelled or refused.
    QString askTarget(const QString& stem, const QString& suffix, bool askOverwrite = true);

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    TDeviceRemovalWatch FRemovalWatch;
    // What each data row of Rows stands for, row r at r - 1.
    std::vector<TReadoutValue> FRowValues;
};

// The shown text of a register's value with the parameter's dot code: empty when not read; a
// signed parameter (its minimum begins with '-') shows values above 32767 as negative.
QString ReadoutValueText(const TParamValues& values, uint16_t reg, int dot, const QString& minimum,
                         const TValueScale& scale);

// Appends to rows (row 0 holds the headers, numbering goes on from there) the read-out row of
// each changeable parameter of the series with the value of its register (a drive's
// w_Value), in the database's order: every one, or with onlyModified those read and different
// from their default. rowRegisters, when given, gets each appended row's register. False, with
// the statement's error in q, when the parameters cannot be listed.
bool AppendReadoutRows(TResultSet& q, const QString& series, const TParamValues& values,
                       bool onlyModified, bool english, const TValueScale& scale,
                       std::vector<QStringList>& rows,
                       std::vector<uint16_t>* rowRegisters = nullptr);
// The same, with what each appended row stands for appended to rowValues.
bool AppendReadoutRows(TResultSet& q, const QString& series, const TParamValues& values,
                       bool onlyModified, bool english, const TValueScale& scale,
                       std::vector<QStringList>& rows, std::vector<TReadoutValue>& rowValues);

// The text-file records of the data rows marked for export whose value is a number.
std::vector<TParamTextRecord> ReadoutTextRecords(const std::vector<QStringList>& rows);
// The spreadsheet of the data rows (row 0 is the headers) from the template, cells under the
// column mask, the device line (SheetDeviceLine) in row 2; written whole or not at all.
TResult WriteReadoutSheet(const QString& templateFile, const QString& target,
                          const std::vector<QStringList>& rows, int columnMask,
                          const TSheetProgress& progress = {}, const QString& deviceLine = {});
