/*
 * Turns the dialog's texts into desktop labels and back. Select() copies a label into fields and
 * keeps its id; ReadFields() goes the other way, and Add(), Delete() and Update() pass through it
 * before they touch the label list, which they then save. The selection is an id and not a row, so
 * it does not depend on the order of the list. Value names come from valuesOf(), which reads a
 * drive's values once and keeps them until Refresh(); const methods fill that cache too, which is
 * why it is mutable.
 */
#include "LabelsLogic.h"

#include "app/MainCore.h"
#include "common/IntText.h"
#include "common/LangText.h"
#include "desktop/Desktop.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "params/ParamDb.h"

namespace {
// Gives valuesOf() something to return a reference to when there is no drive; it lives as long as
// the program, so the reference stays valid.
const std::vector<TMonitorValue> NoValues;

// A field holding a number a label keeps in one byte; none otherwise.
std::optional<int> byteOf(const QString& text) {
    int value = 0;
    // "0" and "255" pass; "256", a negative number or a text that does not convert gives none.
    if (!TextToInt(text, value) || value < 0 || value > 255) return std::nullopt;
    return value;
}

// Compares the index alone, so the first entry with it wins whatever its dot code. The pointer
// leads into the vector passed in and is good only as long as that is unchanged.
const TMonitorValue* valueAt(const std::vector<TMonitorValue>& values, int index) {
    for (const TMonitorValue& v : values)
        if (v.Ind == index) return &v;
    return nullptr;
}
} // namespace

TLabelsLogic::TLabelsLogic(TMainCore& core, TDesktop& desktop)
    : FCore(core)
    , FDesktop(desktop) {}

// Ends every reference valuesOf() has handed out, so none may be held across this call.
void TLabelsLogic::Refresh() {
    FValues.clear();
    FDbOpen.reset();
}

// The cache goes by Serial because an address can be changed or taken over by another drive.
// References stay valid while further drives are added, since a std::map does not move its
// elements.
const std::vector<TMonitorValue>& TLabelsLogic::valuesOf(int address) const {
    const TDeviceClass* dev = FCore.DevList->GetDeviceInd(address);
    if (!dev) return NoValues;
    if (const auto it = FValues.find(dev->Serial); it != FValues.end()) return it->second;
    // Asked on the first drive that needs names, and the answer then serves all drives until
    // Refresh().
    if (!FDbOpen) FDbOpen = FCore.Db->ISConnect();
    // The entry is created even when the database is not open: the drive then has an empty list,
    // and later calls return that from the cache.
    std::vector<TMonitorValue>& values = FValues[dev->Serial];
    if (*FDbOpen) values = NamedMonitorValues(*FCore.Db, *dev);
    return values;
}

// The address preset in TLabelFields is "1", so that drive is looked up first, then the first of
// the list. With drives at 5 and 7 only, the address becomes "5". With no drive at all, the
// presets are returned unchanged.
TLabelFields TLabelsLogic::DefaultFields() const {
    TLabelFields f;
    const TDeviceClass* dev = FCore.DevList->GetDeviceInd(f.Address.toInt());
    if (!dev && !FCore.DevList->FDeviceDatas.empty())
        dev = FCore.DevList->FDeviceDatas.front().get();
    if (!dev) return f;
    f.Address = QString::number(dev->DevID());
    // Without names the word and format stay as they always were.
    const std::vector<TMonitorValue>& values = valuesOf(dev->DevID());
    if (values.empty()) return f;
    f.Index = QString::number(values.front().Ind);
    f.Dot = QString::number(values.front().Dot);
    return f;
}

QStringList TLabelsLogic::ListLines() const {
    QStringList lines;
    for (const TDeskLabel& l : FDesktop.Labels.LabelList) {
        const QString address = QString::number(l.Address());
        const TDeviceClass* dev = FCore.DevList->GetDeviceInd(l.Address());
        // A label without a drive still takes a line: Select() uses the row as a position in the
        // same list, so leaving one out would shift all the rows after it.
        if (!dev) {
            lines << QStringLiteral("无主设备 - ") + address;
            continue;
        }
        const TMonitorValue* value = valueAt(valuesOf(l.Address()), l.Index());
        lines << dev->DevName + QStringLiteral(" - ") + (value ? value->Name : address);
    }
    return lines;
}

TLabelFields TLabelsLogic::Select(int row) {
    const auto& list = FDesktop.Labels.LabelList;
    // A row outside the list returns the preset fields and leaves the earlier selection in place.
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

// 0 stands for no selection; Find() catches a label that has been removed since it was selected.
bool TLabelsLogic::HasSelection() const {
    return FSelected != 0 && FDesktop.Labels.Find(FSelected);
}

QString TLabelsLogic::ownLine(int address, int index, int dot) const {
    // The address may be -1 when its field holds no usable number. No drive is found for it, the
    // value list is empty, and the line is named by its index, such as "index 7" followed by the
    // dot sample in brackets.
    const TMonitorValue* value = valueAt(valuesOf(address), index);
    const QString name =
        value ? value->Name : LangText(FCore.English, "位置 ", "index ") + QString::number(index);
    return name + QStringLiteral(" (") + DotSampleText(dot) + QLatin1Char(')');
}

TValueChoices TLabelsLogic::ValueChoices(const TLabelFields& f) const {
    TValueChoices c;
    const std::optional<int> address = byteOf(f.Address);
    const std::vector<TMonitorValue>& values = address ? valuesOf(*address) : NoValues;
    for (const TMonitorValue& v : values) c.Lines << MonitorValueText(v);
    const std::optional<int> index = byteOf(f.Index);
    const std::optional<int> dot = byteOf(f.Dot);
    // The named values are still offered, but Current stays -1 and no line is added.
    if (!index || !dot) return c;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].Ind == *index && values[i].Dot == *dot) {
            c.Current = static_cast<int>(i);
            return c;
        }
    }
    // A label stored before names were offered, or typed by hand, keeps its own word.
    c.Lines << ownLine(address.value_or(-1), *index, *dot);
    c.Current = static_cast<int>(c.Lines.size()) - 1;
    return c;
}

// Relies on ValueChoices() listing the named values first and in this order, so that a row is also
// a position in values. Only index and dot code are replaced; the other fields return as typed.
TLabelFields TLabelsLogic::ChooseValue(const TLabelFields& f, int row) const {
    const std::optional<int> address = byteOf(f.Address);
    const std::vector<TMonitorValue>& values = address ? valuesOf(*address) : NoValues;
    // Past the named values lies only the fields' own line.
    if (row < 0 || row >= static_cast<int>(values.size())) return f;
    TLabelFields chosen = f;
    chosen.Index = QString::number(values[static_cast<size_t>(row)].Ind);
    chosen.Dot = QString::number(values[static_cast<size_t>(row)].Dot);
    return chosen;
}

TResult TLabelsLogic::ReadFields(const TLabelFields& f, TDeskLabel& label) const {
    const TLangText text(FCore.English);
    int left = 0, top = 0, size = 0, index = 0, dot = 0, address = 0;
    // Once a conversion has failed, the others are skipped and r keeps its message. The label is
    // written only after all six have passed, so a failure leaves it as the caller gave it.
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
    // The three parts were checked to lie in 0..255, so the casts lose nothing.
    label.Tag = TDeskLabel::MakeTag(static_cast<uint8_t>(dot), static_cast<uint8_t>(index),
                                    static_cast<uint8_t>(address));
    return TResult::Success();
}

TResult TLabelsLogic::Add(const TLabelFields& fields) {
    TDeskLabel label;
    if (const TResult r = ReadFields(fields, label); !r) return r;
    FDesktop.Labels.Add(label);
    // The new label shows its drive's value at once, not only at the next reply.
    if (TDeviceClass* dev = FCore.DevList->GetDeviceInd(label.Address()))
        FDesktop.Labels.RefreshDeskLabels(*dev);
    // A failure here concerns the saving alone; the label is in the list already.
    return FDesktop.SaveLabels();
}

TResult TLabelsLogic::Delete(const TLabelFields& fields) {
    TDeskLabel label;
    if (const TResult r = ReadFields(fields, label); !r) return r;
    FDesktop.Labels.Delete(label.Tag);
    // Update() refuses from here on until another line is chosen.
    FSelected = 0;
    return FDesktop.SaveLabels();
}

TResult TLabelsLogic::Update(const TLabelFields& fields) {
    FCore.ChangeFlags |= ChangeFlag::Labels;
    if (!HasSelection())
        return TResult::Failure(LangText(FCore.English, "没有找到数据框", "no label selected"));
    TDeskLabel label;
    if (const TResult r = ReadFields(fields, label); !r) return r;
    // Change() is given no place, so Move() has to follow for the position. Both go by id, and the
    // label stays selected for a further update.
    FDesktop.Labels.Change(FSelected, label.FontSize, label.ColorIndex, label.Tag);
    // The place shown in the fields is applied as well: a label that cannot be seen or
    // reached on the desktop can be brought back by typing where it should stand.
    FDesktop.Labels.Move(FSelected, label.Left, label.Top);
    // Looked up by the address just set, so a label given to another drive takes that drive's
    // value.
    if (TDeviceClass* dev = FCore.DevList->GetDeviceInd(label.Address()))
        FDesktop.Labels.RefreshDeskLabels(*dev);
    return FDesktop.SaveLabels();
}
