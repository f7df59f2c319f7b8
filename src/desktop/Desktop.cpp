#include "Desktop.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "params/ParamDb.h"

#include <algorithm>

namespace {
// Below these, a stored place or size counts as not set.
constexpr int MinPlace = 2;
constexpr int MinSize = 10;
constexpr int FirstLeft = 120;
constexpr int Gap = 20;
constexpr int DefaultTop = 460;
} // namespace

TDesktop::TDesktop(TMainCore& core)
    : Labels(core.Comm, core.Scale)
    , FCore(core) {
    FWatch = core.DevList->WatchRemoval([this](TDeviceClass* dev) {
        // Another drive at the same address keeps the labels.
        for (const auto& d : FCore.DevList->FDeviceDatas)
            if (d.get() != dev && d->DevID() == dev->DevID()) return;
        if (Labels.RemoveOfAddress(dev->DevID())) (void)SaveLabels();
    });
    // A drive given another address keeps its labels, unless another drive keeps the old one.
    FRecordsWatch = core.Db->WatchRecords([this] {
        FValues.clear();
        FDbOpen.reset();
    });
    FChangeWatch = core.DevList->WatchChanges([this](TDeviceClass* dev, const TDevChangeInfo& c) {
        FValues.erase(dev->Serial); // another series names other values
        if (!(c.What & DevChange::Address)) return;
        for (const auto& d : FCore.DevList->FDeviceDatas)
            if (d.get() != dev && d->DevID() == c.OldAddress) return;
        if (Labels.ReAddress(c.OldAddress, dev->DevID())) (void)SaveLabels();
    });
}

QString TDesktop::AnimationFile(int n) {
    return QStringLiteral("Lst/animat%1.gif").arg(n);
}

TAnimPlace TDesktop::AnimationPlace(const TDeviceClass& dev) {
    TAnimPlace p;
    const int left = dev.RightToWord(FDataAt::AnimLeft);
    const int top = dev.RightToWord(FDataAt::AnimTop);
    const int height = dev.RightToWord(FDataAt::AnimHeight);
    const int width = dev.RightToWord(FDataAt::AnimWidth);
    p.Left = left >= MinPlace ? left : (dev.DID - 1) * (DefaultPictureSize + Gap) + FirstLeft;
    p.Top = top >= MinPlace ? top : DefaultTop;
    if (height >= MinSize) p.Height = height;
    if (width >= MinSize) p.Width = width;
    return p;
}

bool TDesktop::AnimationRuns(const TDeviceClass& dev) {
    return dev.GetDevState();
}

void TDesktop::ReportPictureError(int n, const QString& error) {
    // The picture's own file and what is wrong with it: nothing of the database.
    FCore.Comm.AddMess(error, AnimationFile(n), 0, ShowAlways);
}

const std::vector<TMonitorValue>& TDesktop::valuesOf(const TDeviceClass& dev) {
    auto& [slices, values] = FValues[dev.Serial];
    if (slices == dev.cmdLst.size() && (slices > 0 || !values.empty())) return values;
    slices = dev.cmdLst.size();
    values.clear();
    // Asked once: a missing database is told once, not at every reply.
    if (!FDbOpen) FDbOpen = FCore.Db->ISConnect();
    if (*FDbOpen) values = NamedMonitorValues(*FCore.Db, dev);
    return values;
}

TLabelShown TDesktop::LabelShown(const TDeskLabel& label) {
    const TLangText text(FCore.English);
    const TDeviceClass* dev = FCore.DevList->GetDeviceInd(label.Address());
    const TMonitorValue* value = nullptr;
    if (dev)
        for (const TMonitorValue& v : valuesOf(*dev))
            if (v.Ind == label.Index() && (!value || v.Dot == label.Dot())) value = &v;
    QString reading = label.Text;
    if (value && label.Text != NoValueText() && !value->Unit.isEmpty())
        reading += QLatin1Char(' ') + value->Unit;
    const QString name = value ? value->Name : text("位置 %1", "position %1").arg(label.Index());
    const QString drive =
        dev ? QStringLiteral("%1  #%2").arg(dev->DevName).arg(label.Address())
            : text("没有地址为 %1 的设备", "no drive at address %1").arg(label.Address());
    return {ShowLabelNames ? name + QLatin1Char(' ') + reading : reading,
            drive + QLatin1Char('\n') + name + QStringLiteral(": ") + reading};
}

void TDesktop::LabelDragged(int id, int left, int top) {
    if (Labels.Move(id, left, top)) (void)SaveLabels(); // a failure is in the banner
}

TResult TDesktop::SaveLabels() {
    FCore.ChangeFlags |= ChangeFlag::Labels;
    FCore.Settings.Labels = Labels.Lines();
    return FCore.SaveSettingsNow(ChangeFlag::Labels);
}

void TDesktop::PictureDragged(TDeviceClass& dev, int left, int top) {
    // A stored place below 2 would mean "not set" at the next start.
    dev.SetDataWord(FDataAt::AnimLeft, static_cast<uint16_t>(std::clamp(left, MinPlace, 0xFFFF)));
    dev.SetDataWord(FDataAt::AnimTop, static_cast<uint16_t>(std::clamp(top, MinPlace, 0xFFFF)));
    FCore.DevList->SaveData = true;
    (void)FCore.SaveDeviceList();
}
