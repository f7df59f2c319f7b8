#pragma once
// A drive with the parameters of its series, as drivectl's parameter commands and its report
// see it: the groups the parameter list reads, the read-out rows of its changeable
// parameters, and where each register's row is.

#include "BusSession.h"
#include "CtlCommands.h"
#include "CtlInstallation.h"
#include "CtlParams.h"
#include "common/HexText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "devices/ParamGroupReply.h"
#include "link/ModbusException.h"
#include "params/ParamDb.h"
#include "params/PollGroupIds.h"
#include "paramtools/batchwrite/BatchWrite.h"
#include "paramtools/readout/ParamReadout.h"

#include <QFileInfo>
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
    TDriveParams(TCtlContext& c, const TCtlDrive& drive)
        : FC(c)
        , FDb(c.Inst.AppDir, c.Session.Comm)
        , FAddress(drive.Address)
        , FSeries(drive.Series) {}

    // The series of the drive and its groups; false, with the reason said, when the database
    // does not open or knows no parameters of the series.
    bool Prepare() {
        TBusSession& s = FC.Session;
        Dev = s.Device(FAddress);
        if (!FSeries.isEmpty()) Dev->sType = FSeries;
        if (!FDb.ISConnect()) {
            Say(FC, 2, FDb.DatabaseFile() + QStringLiteral(": ") + FDb.Connect1.LastError());
            return false;
        }
        s.List().CreatSendRecord = [this](TModbusSendC& table) {
            std::vector<uint16_t> ids;
            if (LoadPollGroupIds(FDb, table.Dev_Type, ids))
                table.BuildGroups(std::vector<int>(ids.begin(), ids.end()));
            return true;
        };
        s.List().SetDevSendC(Dev);
        const std::vector<QStringList> rows = Rows(TParamValues());
        if (!FQueryError.isEmpty()) {
            Say(FC, 2, FDb.DatabaseFile() + QStringLiteral(": ") + FQueryError);
            return false;
        }
        if (!Dev->SendClass() || Dev->SendClass()->Count() == 0 || rows.size() < 2) {
            Say(FC, 2,
                QStringLiteral("unknown series %1: %2 holds no parameters of it")
                    .arg(Dev->sType, QFileInfo(FDb.DatabaseFile()).fileName()));
            return false;
        }
        for (size_t r = 1; r < rows.size(); ++r) {
            const int reg = HexTextToWord(rows[r][TParamReadout::ColAddress]);
            if (reg >= 0) FRowOf[static_cast<uint16_t>(reg)] = {r};
        }
        return true;
    }

    // The read-out rows (row 0 the headers) of every changeable parameter with the values
    // given by register (registers missing read as not read); rowRegisters gets each row's
    // register.
    std::vector<QStringList> Rows(const TParamValues& values,
                                  std::vector<uint16_t>* rowRegisters = nullptr) {
        std::vector<QStringList> rows{TParamReadout::Headers(FC.Inst.Settings.English)};
        if (!AppendReadoutRows(FDb.Qf, Dev->sType, values, false, FC.Inst.Settings.English, Scale(),
                               rows, rowRegisters))
            FQueryError = FDb.Qf.LastError();
        return rows;
    }

    TValueScale Scale() const { return {FC.Inst.Settings.Kp, FC.Inst.Settings.KpOffset}; }

    // The read-out rows of the parameters read that differ from their default.
    std::vector<QStringList> ModifiedRows() {
        std::vector<QStringList> rows{TParamReadout::Headers(FC.Inst.Settings.English)};
        if (!AppendReadoutRows(FDb.Qf, Dev->sType, Dev->w_Value, true, FC.Inst.Settings.English,
                               Scale(), rows))
            FQueryError = FDb.Qf.LastError();
        return rows;
    }
    QString QueryError() const { return FQueryError; }
    TParamDb& Db() { return FDb; }

    // The decimals and defaults of the series' parameters, for the values of a sheet.
    TSheetParams SheetParams() {
        TSheetParams params;
        if (!TBatchWrite::LoadSheetParams(FDb.Qf, Dev->sType, params))
            FQueryError = FDb.Qf.LastError();
        return params;
    }

    // Where a register's parameter is: its read-out row.
    struct TPlace {
        size_t Row;
    };
    const TPlace* Place(uint16_t reg) const {
        const auto found = FRowOf.find(reg);
        return found == FRowOf.end() ? nullptr : &found->second;
    }

    // The lines of the file whose register is no changeable parameter of the series join bad.
    void CheckRegisters(const std::vector<TFileParam>& params, QStringList& bad) const {
        for (const TFileParam& p : params)
            if (!Place(p.Register))
                bad << p.Where + QStringLiteral(": register %1 is no changeable parameter of %2")
                                     .arg(Hex4(p.Register), Dev->sType);
    }

    // Reads every group of the drive into its values, each at most twice; false, with
    // the reason in why, when the drive refused one or stopped answering.
    bool ReadAll(QString& why) {
        TBusSession& s = FC.Session;
        TModbusSendC& table = *Dev->SendClass();
        const int count = table.Count();
        for (int i = 0; i < count; ++i) {
            const PSend_Reco g = table.Item(i);
            if (FC.Progress)
                FC.Err << QStringLiteral("\rreading drive %1: group %2 of %3")
                              .arg(FAddress)
                              .arg(i + 1)
                              .arg(count)
                       << Qt::flush;
            TRegReply r;
            for (int attempt = 0; attempt < 2 && r.Status != TRegReply::Answered; ++attempt) {
                r = s.Read(FAddress, g->Cmd_Addr, g->Rec_Leng);
                if (r.Status == TRegReply::Exception) break;
            }
            if (r.Status == TRegReply::Exception) {
                why = QStringLiteral("drive %1 refused reading %2: exception %3 (%4)")
                          .arg(FAddress)
                          .arg(Hex4(g->Cmd_Addr))
                          .arg(r.ExceptionCode)
                          .arg(ExceptionText(r.ExceptionCode));
                return false;
            }
            // The reply is stored as the parameter list stores it.
            if (!r.Ok() || !StoreGroupReply(*Dev, s.Comm.ReceBuf, g->Cmd_Addr, s.Comm.SysSeconds)) {
                why = QStringLiteral("drive %1 stopped answering at register %2 (%3 of %4 groups "
                                     "read; %5)")
                          .arg(FAddress)
                          .arg(Hex4(g->Cmd_Addr))
                          .arg(i)
                          .arg(count)
                          .arg(r.Text.trimmed());
                return false;
            }
        }
        if (FC.Progress) FC.Err << "\r\x1b[K" << Qt::flush;
        return true;
    }

    // The name the device types give the drive's series (what a parameter file names).
    QString TypeName() const {
        return FC.Inst.DevTypes.SeriesName(Dev->GetToByte(FDataAt::TypeIndex), Dev->sType);
    }

    TDeviceClass* Dev = nullptr;

private:
    TCtlContext& FC;
    TParamDb FDb;
    uint8_t FAddress;
    QString FSeries;
    QString FQueryError;
    std::map<uint16_t, TPlace> FRowOf;
};
