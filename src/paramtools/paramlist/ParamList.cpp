#include "ParamList.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "devices/ParamGroupReply.h"
#include "params/ParamDb.h"
#include "params/ParamStatements.h"
#include "params/ParamText.h"
#include "params/RecordTexts.h"

#include <algorithm>

namespace {
// The last register a group lists, from its first.
int lastListed(uint16_t first) {
    return first + TParamList::GroupSpan;
}
} // namespace

TParamList::TParamList(TMainCore& core)
    : FCore(core) {
    TReplyEvents events;
    events.OnReply = [this](TDeviceClass* sender, const TReply& reply) { RecPro(sender, reply); };
    FOwner = FCore.DevList->NewReplyOwner(std::move(events));
    FRemovalWatch = FCore.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (dev != DevK) return;
        FormClose();
        DevK = nullptr;
        if (OnDeviceGone) OnDeviceGone();
    });
    FChangeWatch = FCore.DevList->WatchChanges([this](TDeviceClass* dev, const TDevChangeInfo& c) {
        if (dev != DevK) return;
        // Another series lists other groups; another address is another drive, whose values
        // are read anew.
        if (c.What & (DevChange::Series | DevChange::Address)) relist();
        if ((c.What & (DevChange::Name | DevChange::Address)) && OnDeviceRenamed) OnDeviceRenamed();
    });
    FRecordWatch = FCore.Db->WatchRecords([this] { FRecordsChanged = true; });
}

TParamList::~TParamList() {
    FormClose();
}

bool TParamList::FormShow(TDeviceClass* dev) {
    DevK = dev;
    if (!DevK) return true;
    bool built = true;
    if (!DevK->SendClass()) built = FCore.DevList->SetDevSendC(DevK);
    if (FRecordsChanged) {
        relist();
        return built;
    }
    // Rows of another series would be shown without values: a new series lists its own.
    const bool newSeries = LoadGroupList();
    if (newSeries) showEmptyGroup();
    if (newSeries || Cell(1, ColName).isEmpty()) {
        LoadSelectedGroup();
    } else {
        // Same series, maybe another drive: its values, none of the drive shown before.
        ShowValues();
        Timer1Timer();
    }
    return built;
}

void TParamList::relist() {
    FRecordsChanged = false;
    if (!DevK) return;
    s_DevClass.clear();
    LoadGroupList();
    showEmptyGroup();
    LoadSelectedGroup();
}

void TParamList::FormClose() {
    // Reads already queued are still answered and stored; no more are queued (the list is
    // no longer active).
}

bool TParamList::LoadGroupList() {
    if (!DevK || s_DevClass == DevK->sType) return false;
    s_DevClass = DevK->sType;
    Groups.clear();
    TResultSet& qu = FCore.Db->Qu;
    // A failed query lists no groups, as a series without groups does.
    if (OpenGroupList(qu, s_DevClass)) {
        for (qu.First(); !qu.Eof(); qu.Next())
            Groups << qu.FieldByName(QStringLiteral("FunctNo")).AsString().left(2) +
                          QLatin1Char(' ') +
                          qu.FieldByName(QStringLiteral("FunctGroup")).AsString();
    }
    // A stored position beyond the list (the list got shorter) falls back to the first group.
    if (Groups.isEmpty())
        GroupIndex = -1;
    else
        GroupIndex = SelectorTag >= 0 && SelectorTag < Groups.size() ? SelectorTag : 0;
    if (OnGroupsChanged) OnGroupsChanged();
    return true;
}

void TParamList::LoadSelectedGroup() {
    if (GroupIndex < 0 || GroupIndex >= Groups.size()) return;
    LoadGroup(Groups[GroupIndex].left(2));
}

void TParamList::showEmptyGroup() {
    Rows.assign(1, TRow{});
    RowRegisters.clear();
    Loaded = false;
    if (OnRowsChanged) OnRowsChanged();
}

void TParamList::LoadGroup(const QString& key) {
    if (!DevK) return;
    w_Addr = DevK->GetKeyIndex(key);
    // No such group in this series: the rows stay, and no value of theirs is read any more.
    if (w_Addr >= 65534) return;
    TResultSet& qf = FCore.Db->Qf;
    if (!OpenGroupParams(qf, DevK->sType, w_Addr) || qf.IsEmpty()) {
        showEmptyGroup();
        return;
    }
    w_Addr = static_cast<uint16_t>(qf.FieldByName(QStringLiteral("ID")).AsInteger());
    Rows.clear();
    RowRegisters.clear();
    Rows.reserve(static_cast<size_t>(qf.RecordCount()));
    const int idColumn = qf.FieldIndex(QStringLiteral("ID"));
    for (qf.First(); !qf.Eof(); qf.Next()) {
        const TRecordTexts t = RecordTexts(qf, FCore.English, FCore.Scale);
        Rows.push_back(
            {t.FunctNo, t.Name, QString(), t.Unit, t.Default, t.MaxValue, t.MinValue, t.Mark});
        RowRegisters.push_back(static_cast<uint16_t>(qf.Fields(idColumn).AsInteger()));
    }
    Loaded = true;
    if (OnRowsChanged) OnRowsChanged();
    ShowValues();
    Timer1Timer();
}

void TParamList::ShowValues() {
    if (!Loaded || !DevK) return;
    const TParamValues& values = DevK->w_Value;
    bool changed = false;
    for (size_t r = 0; r < Rows.size() && r < RowRegisters.size(); ++r) {
        const uint16_t e = values.At(RowRegisters[r]);
        // The list takes the decimals from the minimum's text and the sign from its '-'.
        const QString& m = Rows[r][ColMin];
        QString text;
        if (!values.IsRead(RowRegisters[r])) {
            // Not read from this drive (yet): empty, never another drive's value.
        } else if (m.size() < 2) {
            text = FormatValue(&e, 0, FCore.Scale, 1);
        } else if (m.startsWith(QLatin1Char('-')) && e > 32767) {
            const auto magnitude = static_cast<uint16_t>(65536 - e);
            text = QLatin1Char('-') +
                   FormatValue(&magnitude, static_cast<uint16_t>(DecimalCount(m)), FCore.Scale, 1);
        } else {
            text = FormatValue(&e, static_cast<uint16_t>(DecimalCount(m)), FCore.Scale, 1);
        }
        if (Rows[r][ColValue] != text) {
            Rows[r][ColValue] = text;
            changed = true;
        }
    }
    if (changed && OnValuesChanged) OnValuesChanged();
}

void TParamList::Timer1Timer() {
    if (!Active || !DevK) return;
    if (FRecordsChanged) relist();
    if (!DevK->SendClass() && !FCore.DevList->SetDevSendC(DevK)) return;
    TModbusSendC& table = *DevK->SendClass();
    const PSend_Reco start = table.GetSendRecInd(w_Addr);
    if (!start) return;
    PSend_Reco p = start;
    // Each group once: the walk wraps round the table.
    do {
        if (p->Cmd_Addr < w_Addr || p->Cmd_Addr >= lastListed(w_Addr)) break;
        uint16_t readAt = 0;
        if (!DevK->w_Value.GroupRead(p->Cmd_Addr, readAt) ||
            FCore.DevList->GetIntervalSecond(readAt) > StaleSeconds)
            FOwner.Send(DevK->DevID(), 3, p->Cmd_Addr, p->Rec_Leng, 0);
        p = table.GetSendNext(p, 1);
    } while (p && p != start);
}

void TParamList::RecPro(TDeviceClass* Sender, const TReply& reply) {
    // A read asked for another drive's list (the window since opened for this one) is still
    // that drive's.
    if (!Sender || !StoreGroupReply(*Sender, reply, FCore.Comm.SysSeconds)) return;
    if (Sender == DevK) ShowValues();
}

void TParamList::ClearRows() {
    for (TRow& row : Rows) row.fill(QString());
}

void TParamList::stepGroup(int step) {
    if (Groups.isEmpty()) return;
    const int n = static_cast<int>(Groups.size());
    int index = GroupIndex + step;
    if (GroupIndex < 0 && step < 0) index = n - 1;
    GroupIndex = (index % n + n) % n;
    if (OnGroupsChanged) OnGroupsChanged();
    LoadSelectedGroup();
}

void TParamList::PriorGroup() {
    stepGroup(-1);
}

void TParamList::NextGroup() {
    stepGroup(1);
}

void TParamList::GroupChosen(int index) {
    if (index < 0 || index >= Groups.size()) return;
    GroupIndex = index;
    LoadSelectedGroup();
}

void TParamList::SetActive(bool active) {
    if (Active == active) return;
    Active = active;
    if (Active && FRecordsChanged) relist();
    // Coming to the front shows fresh values at once rather than within a second.
    if (Active) Timer1Timer();
}

QString TParamList::Cell(int row, int col) const {
    if (row < 1 || row > static_cast<int>(Rows.size()) || col < 0 || col >= Columns) return {};
    return Rows[static_cast<size_t>(row - 1)][static_cast<size_t>(col)];
}

bool TParamList::IsRedRow(int row) const {
    const QString value = Cell(row, ColValue);
    const QString def = Cell(row, ColDefault);
    return !value.isEmpty() && IsNumText(def) && def != value &&
           Cell(row, ColMark) != AttributeMark(2);
}

QStringList TParamList::HeaderTexts(bool english) {
    const TLangText text(english);
    return {text("功能码", "F.Code"), text("名称", "ParameterName"), text("当前值", "Value"),
            text("单位", "Unit"),     text("默认值", "Default"),     text("最大值", "Max"),
            text("最小值", "Min"),    text("更改", "Property")};
}
