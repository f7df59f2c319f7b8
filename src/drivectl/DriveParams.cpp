/*
 * Readies one drive for drivectl's parameter commands and reads its registers into the device
 * object. Prepare comes first: it fetches the device from the session, settles its series, has the
 * polling groups built from the database and indexes the read-out rows by register. ReadAll then
 * fills the device's values group by group, and ModifiedRows works on those same values. Database
 * failures inside the row and sheet methods end up in FQueryError, which callers read through
 * QueryError after the call, since the returned rows alone do not show them.
 */
#include "DriveParams.h"

#include "BusSession.h"
#include "common/HexText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "devices/ParamGroupReply.h"
#include "link/ModbusException.h"
#include "params/PollGroupIds.h"
#include "paramtools/readout/ParamReadout.h"

#include <QFileInfo>

// Returning status lets a caller report and leave in one statement. On a terminal the cursor goes
// back to column one and the line is erased first, or the message would be written over the tail
// of a progress line.
int Say(TCtlContext& c, int status, const QString& text) {
    if (c.Progress) c.Err << "\r\x1b[K";
    c.Err << QStringLiteral("drivectl: ") << text << Qt::endl;
    return status;
}

TDriveParams::TDriveParams(TCtlContext& c, const TCtlDrive& drive)
    : FC(c)
    , FDb(c.Inst.AppDir, c.Session.Comm)
    , FAddress(drive.Address)
    , FSeries(drive.Series) {}

bool TDriveParams::Prepare() {
    TBusSession& s = FC.Session;
    Dev = s.Device(FAddress);
    // A series given with the drive replaces the device's own before any lookup, because the rows
    // and the messages below go by sType. An empty one leaves the device as it is.
    if (!FSeries.isEmpty()) Dev->sType = FSeries;
    if (!FDb.ISConnect()) {
        Say(FC, 2, FDb.DatabaseFile() + QStringLiteral(": ") + FDb.Connect1.LastError());
        return false;
    }
    // Set before SetDevSendC so that the groups come from this database. It still answers true
    // when no ids load; the table then stays empty and the Count() check below reports it. The
    // callback holds this, so the object must stay in place while the list can call it.
    s.List().CreatSendRecord = [this](TModbusSendC& table) {
        std::vector<uint16_t> ids;
        if (LoadPollGroupIds(FDb, table.Dev_Type, ids))
            table.BuildGroups(std::vector<int>(ids.begin(), ids.end()));
        return true;
    };
    s.List().SetDevSendC(Dev);
    const std::vector<QStringList> rows = Rows(TParamValues());
    // Checked before the row count: a failed query can also leave only the header row, and would
    // otherwise be reported as an unknown series.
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
    // Row 0 is the header, so a series with parameters has at least two rows and the index starts
    // at 1. An address cell that gives a negative number gets no entry, and if two rows share a
    // register the later one wins.
    for (size_t r = 1; r < rows.size(); ++r) {
        const int reg = HexTextToWord(rows[r][TParamReadout::ColAddress]);
        if (reg >= 0) FRowOf[static_cast<uint16_t>(reg)] = {r};
    }
    return true;
}

std::vector<QStringList> TDriveParams::Rows(const TParamValues& values,
                                            std::vector<uint16_t>* rowRegisters) {
    std::vector<QStringList> rows{TParamReadout::Headers(FC.Inst.Settings.English)};
    if (!AppendReadoutRows(FDb.Qf, Dev->sType, values, false, FC.Inst.Settings.English, Scale(),
                           rows, rowRegisters))
        FQueryError = FDb.Qf.LastError();
    return rows;
}

std::vector<QStringList> TDriveParams::ModifiedRows() {
    std::vector<QStringList> rows{TParamReadout::Headers(FC.Inst.Settings.English)};
    if (!AppendReadoutRows(FDb.Qf, Dev->sType, Dev->w_Value, true, FC.Inst.Settings.English,
                           Scale(), rows))
        FQueryError = FDb.Qf.LastError();
    return rows;
}

TSheetParams TDriveParams::SheetParams() {
    TSheetParams params;
    if (!TBatchWrite::LoadSheetParams(FDb.Qf, Dev->sType, params)) FQueryError = FDb.Qf.LastError();
    return params;
}

// Goes through the whole list instead of stopping at the first bad line, so one run names them
// all. It relies on the index Prepare builds; before that every register would count as unknown.
void TDriveParams::CheckRegisters(const std::vector<TFileParam>& params, QStringList& bad) const {
    for (const TFileParam& p : params)
        if (!Place(p.Register))
            bad << p.Where + QStringLiteral(": register %1 is no changeable parameter of %2")
                                 .arg(Hex4(p.Register), Dev->sType);
}

TResult TDriveParams::ReadAll() {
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
            // An exception is an answer, so asking again is pointless; only a missing or unusable
            // reply gets the second attempt.
            if (r.Status == TRegReply::Exception) break;
        }
        if (r.Status == TRegReply::Exception) {
            return TResult::Failure(QStringLiteral("drive %1 refused reading %2: exception %3 (%4)")
                                        .arg(FAddress)
                                        .arg(Hex4(g->Cmd_Addr))
                                        .arg(r.ExceptionCode)
                                        .arg(ExceptionText(r.ExceptionCode)));
        }
        // The reply is stored as the parameter list stores it.
        if (!r.Ok() || !StoreGroupReply(*Dev, r.Reply, s.Comm.SysSeconds)) {
            // i counts from zero and so equals the groups already stored: failing on the third of
            // 12 says "2 of 12". Those earlier groups keep their new values in the device.
            return TResult::Failure(
                QStringLiteral("drive %1 stopped answering at register %2 (%3 of %4 groups "
                               "read; %5)")
                    .arg(FAddress)
                    .arg(Hex4(g->Cmd_Addr))
                    .arg(i)
                    .arg(count)
                    .arg(r.Text.trimmed()));
        }
    }
    // Only success clears the progress line here; after a failure it stays until Say erases it.
    if (FC.Progress) FC.Err << "\r\x1b[K" << Qt::flush;
    return TResult::Success();
}

QString TDriveParams::TypeName() const {
    return FC.Inst.DevTypes.SeriesName(Dev->GetToByte(FDataAt::TypeIndex), Dev->sType);
}
