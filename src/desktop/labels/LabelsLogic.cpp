#include "LabelsLogic.h"

#include "app/MainCore.h"
#include "common/IntText.h"
#include "common/LangText.h"
#include "desktop/Desktop.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"

TLabelsLogic::TLabelsLogic(TMainCore& core, TDesktop& desktop)
    : FCore(core)
    , FDesktop(desktop) {}

QStringList TLabelsLogic::ListLines() const {
    QStringList lines;
    for (const TDeskLabel& l : FDesktop.Labels.LabelList) {
        const TDeviceClass* dev = FCore.DevList->GetDeviceInd(l.Address());
        lines << (dev ? dev->DevName : QStringLiteral("无主设备")) + QStringLiteral(" - ") +
                     QString::number(l.Address());
    }
    return lines;
}

TLabelFields TLabelsLogic::Select(int row) {
    const auto& list = FDesktop.Labels.LabelList;
    if (row < 0 || row >= static_cast<int>(list.size())) return {};
    const TDeskLabel& l = list[static_cast<size_t>(row)];
    FSelected = l.Id;
    TLabelFields f;
    f.Address = QString::number(l.Address());
    f.Index = QString::number(l.Index());
    f.Left = QString::number(l.Left);
    f.Top = QString::number(l.Top);
    f.Dot = QString::number(l.Dot());
    f.Size = QString::number(l.FontSize);
    f.ColorIndex = l.ColorIndex;
    return f;
}

bool TLabelsLogic::HasSelection() const {
    return FSelected != 0 && FDesktop.Labels.Find(FSelected);
}

TResult TLabelsLogic::ReadFields(const TLabelFields& f, TDeskLabel& label) const {
    const TLangText text(FCore.English);
    int left = 0, top = 0, size = 0, index = 0, dot = 0, address = 0;
    TResult r = TextToIntIn(f.Left, 0, 0xFFFF, text("字位置Left", "font Left"), left);
    if (r) r = TextToIntIn(f.Top, 0, 0xFFFF, text("字位置Top", "font Top"), top);
    if (r) r = TextToIntIn(f.Size, 1, 255, text("字体尺寸", "font size"), size);
    if (r) r = TextToIntIn(f.Index, 0, 255, text("接收数组的地址", "memory index"), index);
    if (r) r = TextToIntIn(f.Dot, 0, 255, text("数据显示小数位", "display dot"), dot);
    if (r) r = TextToIntIn(f.Address, 0, 255, text("设备地址", "Modbus Address"), address);
    if (!r) return r;
    label.Left = left;
    label.Top = top;
    label.FontSize = static_cast<uint8_t>(size);
    label.ColorIndex = static_cast<uint8_t>(
        ColorToColorIndex(ColorIndexToColor(f.ColorIndex))); // no selection gives white
    label.Tag = TDeskLabel::MakeTag(static_cast<uint8_t>(dot), static_cast<uint8_t>(index),
                                    static_cast<uint8_t>(address));
    return TResult::Success();
}

TResult TLabelsLogic::Add(const TLabelFields& fields) {
    TDeskLabel label;
    if (const TResult r = ReadFields(fields, label); !r) return r;
    FDesktop.Labels.Add(label);
    FCore.ChangeFlags |= ChangeFlag::Labels;
    // The new label shows its drive's value at once, not only at the next reply.
    if (TDeviceClass* dev = FCore.DevList->GetDeviceInd(label.Address()))
        FDesktop.Labels.RefreshDeskLabels(*dev);
    return TResult::Success();
}

TResult TLabelsLogic::Delete(const TLabelFields& fields) {
    TDeskLabel label;
    if (const TResult r = ReadFields(fields, label); !r) return r;
    FDesktop.Labels.Delete(label.Tag);
    FSelected = 0;
    FCore.ChangeFlags |= ChangeFlag::Labels;
    return TResult::Success();
}

TResult TLabelsLogic::Update(const TLabelFields& fields) {
    FCore.ChangeFlags |= ChangeFlag::Labels;
    if (!HasSelection())
        return TResult::Failure(LangText(FCore.English, "没有找到数据框", "no label selected"));
    TDeskLabel label;
    if (const TResult r = ReadFields(fields, label); !r) return r;
    FDesktop.Labels.Change(FSelected, label.FontSize, label.ColorIndex, label.Tag);
    if (TDeviceClass* dev = FCore.DevList->GetDeviceInd(label.Address()))
        FDesktop.Labels.RefreshDeskLabels(*dev);
    return TResult::Success();
}
