#pragma once
// A drive with the parameters of its series, as drivectl's parameter commands and its report
// see it: the groups the parameter list reads, the read-out rows of its changeable
// parameters, and where each register's row is.

#include "CtlCommands.h"
#include "CtlInstallation.h"
#include "CtlParams.h"
#include "common/ValueFormat.h"
#include "devices/ParamValues.h"
#include "params/ParamDb.h"
#include "paramtools/batchwrite/BatchWrite.h"

#include <map>
#include <vector>

// Says text on the error stream as drivectl's one line; answers status.
int Say(TCtlContext& c, int status, const QString& text);

// One parameter write of a parameter file.
struct TFileParam {
    QString Where; // the line as messages name it
    uint16_t Register = 0;
    uint16_t Value = 0;
};

// A drive with the parameters of its series: the groups the parameter list reads, and the
// read-out rows of its changeable parameters.
class TDriveParams {
public:
    TDriveParams(TCtlContext& c, const TCtlDrive& drive);

    // The series of the drive and its groups; false, with the reason said, when the database
    // does not open or knows no parameters of the series.
    bool Prepare();

    // The read-out rows (row 0 the headers) of every changeable parameter with the values
    // given by register (registers missing read as not read); rowRegisters gets each row's
    // register.
    std::vector<QStringList> Rows(const TParamValues& values,
                                  std::vector<uint16_t>* rowRegisters = nullptr);

    TValueScale Scale() const { return {FC.Inst.Settings.Kp, FC.Inst.Settings.KpOffset}; }

    // The read-out rows of the parameters read that differ from their default.
    std::vector<QStringList> ModifiedRows();
    QString QueryError() const { return FQueryError; }
    TParamDb& Db() { return FDb; }

    // The decimals and defaults of the series' parameters, for the values of a sheet.
    TSheetParams SheetParams();

    // Where a register's parameter is: its read-out row.
    struct TPlace {
        size_t Row;
    };
    const TPlace* Place(uint16_t reg) const {
        const auto found = FRowOf.find(reg);
        return found == FRowOf.end() ? nullptr : &found->second;
    }

    // The lines of the file whose register is no changeable parameter of the series join bad.
    void CheckRegisters(const std::vector<TFileParam>& params, QStringList& bad) const;

    // Reads every group of the drive into its values, each at most twice; the reason when the
    // drive refused one or stopped answering.
    TResult ReadAll();

    // The name the device types give the drive's series (what a parameter file names).
    QString TypeName() const;

    TDeviceClass* Dev = nullptr;

private:
    TCtlContext& FC;
    TParamDb FDb;
    uint8_t FAddress;
    QString FSeries;
    QString FQueryError;
    std::map<uint16_t, TPlace> FRowOf;
};
