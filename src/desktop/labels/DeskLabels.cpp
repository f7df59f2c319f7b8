#include "DeskLabels.h"

#include "common/HexText.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"

#include <algorithm>

namespace {
struct TNamedColor {
    const char* Name;
    TRgb Rgb;
};
// A label's settings line stores the position in this table, so reordering it would recolour saved
// labels. White must stay at WhiteIndex, the fallback for unknown colours.
const TNamedColor Colors[ColorCount] = {
    {"Black", {0, 0, 0}},           {"Maroon", {128, 0, 0}},         {"Green", {0, 128, 0}},
    {"Olive color", {128, 128, 0}}, {"Navy Blue", {0, 0, 128}},      {"Violet", {128, 0, 128}},
    {"Cyan", {0, 128, 128}},        {"Gray", {128, 128, 128}},       {"Silvery", {192, 192, 192}},
    {"Red", {255, 0, 0}},           {"lime", {0, 255, 0}},           {"Yellow", {255, 255, 0}},
    {"Blue", {0, 0, 255}},          {"Purplish red", {255, 0, 255}}, {"Water green", {0, 255, 255}},
    {"White", {255, 255, 255}},
};

// Bytes a label line needs: address, left and top (two each), size, 00, colour, 00, dot
// code, index.
constexpr int LineBytes = 11;
constexpr int MaxLineBytes = 20;

QString hexByte(int value) {
    // The mask lets callers pass a wider number and get its low byte: 300 gives 2C, and 300 >> 8
    // gives 01. The zero padding keeps each byte at two digits, which the fixed positions in
    // ParseLabelLine depend on.
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// An empty text passes, so the caller has to check the length itself.
bool isHexText(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
    });
}
} // namespace

QString NoValueText() {
    return QStringLiteral("—");
}

QStringList ColorNames() {
    QStringList names;
    for (const TNamedColor& c : Colors) names << QString::fromLatin1(c.Name);
    return names;
}

TRgb ColorIndexToColor(int index) {
    return index >= 0 && index < WhiteIndex ? Colors[index].Rgb : Colors[WhiteIndex].Rgb;
}

int ColorToColorIndex(const TRgb& color) {
    // White is left out of the search because the fallback gives its position anyway.
    for (int i = 0; i < WhiteIndex; ++i)
        if (Colors[i].Rgb == color) return i;
    return WhiteIndex;
}

QString LabelKeyText(const TDeskLabel& l) {
    return hexByte(l.Address()) + hexByte(l.Left >> 8) + hexByte(l.Left) + hexByte(l.Top >> 8) +
           hexByte(l.Top);
}

QString LabelValueText(const TDeskLabel& l) {
    return hexByte(l.FontSize) + hexByte(0) + hexByte(l.ColorIndex) + hexByte(0) +
           hexByte(l.Dot()) + hexByte(l.Index());
}

std::optional<TDeskLabel> ParseLabelLine(const QString& key, const QString& value) {
    QString text = key + value;
    text.remove(QLatin1Char('='));
    text = text.trimmed();
    // At two digits a byte, 11 bytes need 22 characters. Key 03012C0064 with value 0C0009000105
    // gives address 3, left 300, top 100, size 12, colour 9 (Red), dot code 1 and index 5.
    if (text.size() < 2 * LineBytes || !isHexText(text)) return std::nullopt;
    uint8_t b[MaxLineBytes] = {};
    HexToBytes(b, MaxLineBytes, text);
    TDeskLabel l;
    l.Left = 256 * b[1] + b[2];
    l.Top = 256 * b[3] + b[4];
    l.Tag = TDeskLabel::MakeTag(b[9], b[10], b[0]);
    // Going through the colour and back turns an unknown position into White: 200 becomes 15,
    // while 9 stays 9.
    l.ColorIndex = static_cast<uint8_t>(ColorToColorIndex(ColorIndexToColor(b[7])));
    l.FontSize = b[5];
    return l;
}

TDeskLabels::TDeskLabels(TCommLayer& comm, const TValueScale& scale)
    : FComm(comm)
    , FScale(scale) {}

void TDeskLabels::LoadDeskLabels(const std::vector<TLabelLine>& lines, bool english) {
    // Set even when there are no lines. Labels already in the list are kept, as loading only
    // appends.
    Created = true;
    for (const TLabelLine& line : lines) {
        if (const std::optional<TDeskLabel> label = ParseLabelLine(line.Key, line.Value)) {
            Add(*label);
            continue;
        }
        FComm.AddMess(LangText(english, "桌面标签设置无法识别，已跳过：",
                               "desktop label setting not understood, skipped: ") +
                          line.Key + QLatin1Char('=') + line.Value,
                      QStringLiteral("Labels"), 0, ShowAlways);
    }
}

const std::vector<size_t>& TDeskLabels::labelsOf(uint8_t address) {
    // Rebuilding here, not at each change, means that loading many labels costs one rebuild. The
    // returned positions hold only until labels are added, removed or readdressed.
    if (FIndexStale) {
        for (auto& positions : FByAddress) positions.clear();
        for (size_t i = 0; i < LabelList.size(); ++i)
            FByAddress[LabelList[i].Address()].push_back(i);
        FIndexStale = false;
    }
    return FByAddress[address];
}

void TDeskLabels::RefreshDeskLabels(const TDeviceClass& dev) {
    const int words = static_cast<int>(dev.MonitBuf.size());
    for (size_t i : labelsOf(static_cast<uint8_t>(dev.DevID()))) {
        TDeskLabel& l = LabelList[i];
        // Only what the drive sent as its series.
        if (l.Index() >= words || !dev.MonitRead(l.Index()) || dev.SeriesMismatch()) continue;
        const QString text =
            FormatValue(dev.MonitBuf.data() + l.Index(), l.Dot(), FScale, words - l.Index());
        if (text == l.Text) continue;
        l.Text = text;
        if (OnChanged) OnChanged(l);
    }
}

void TDeskLabels::ForgetValues(uint8_t address) {
    for (size_t i : labelsOf(address)) {
        TDeskLabel& l = LabelList[i];
        if (l.Text == NoValueText()) continue;
        l.Text = NoValueText();
        if (OnChanged) OnChanged(l);
    }
}

// The pointer is valid only until a label is added or removed, since either can move the elements
// of the vector.
TDeskLabel* TDeskLabels::Find(int id) {
    const auto it = std::find_if(LabelList.begin(), LabelList.end(),
                                 [id](const TDeskLabel& l) { return l.Id == id; });
    return it == LabelList.end() ? nullptr : &*it;
}

const TDeskLabel* TDeskLabels::Find(int id) const {
    return const_cast<TDeskLabels*>(this)->Find(id);
}

const TDeskLabel& TDeskLabels::Add(TDeskLabel label) {
    Created = true;
    // Replaces whatever Id the caller passed. Numbers are not reused after a removal, so an old id
    // cannot come to mean another label.
    label.Id = FNextId++;
    LabelList.push_back(std::move(label));
    FIndexStale = true;
    if (OnAdded) OnAdded(LabelList.back());
    return LabelList.back();
}

bool TDeskLabels::Delete(uint32_t tag) {
    const auto it = std::find_if(LabelList.begin(), LabelList.end(),
                                 [tag](const TDeskLabel& l) { return l.Tag == tag; });
    if (it == LabelList.end()) return false;
    // Saved first, because the erase invalidates the iterator and OnRemoved needs the id.
    const int id = it->Id;
    LabelList.erase(it);
    FIndexStale = true;
    if (OnRemoved) OnRemoved(id);
    return true;
}

bool TDeskLabels::Change(int id, uint8_t fontSize, uint8_t colorIndex, uint32_t tag) {
    TDeskLabel* l = Find(id);
    if (!l) return false;
    l->FontSize = fontSize;
    // The tag comparison must come before the new tag is stored. The tag includes the dot code, so
    // changing only the decimals also resets the text.
    l->ColorIndex = colorIndex;
    // Another value: the old one's text would mislead until the next reply.
    if (l->Tag != tag) l->Text = NoValueText();
    l->Tag = tag;
    FIndexStale = true;
    if (OnChanged) OnChanged(*l);
    return true;
}

bool TDeskLabels::Move(int id, int left, int top) {
    TDeskLabel* l = Find(id);
    if (!l) return false;
    // The settings line keeps each as 16 bits.
    l->Left = std::clamp(left, 0, 0xFFFF);
    // A top of 70000 becomes 65535 and -5 becomes 0. The address is untouched, so the index stays
    // valid.
    l->Top = std::clamp(top, 0, 0xFFFF);
    if (OnChanged) OnChanged(*l);
    return true;
}

bool TDeskLabels::RemoveOfAddress(uint8_t address) {
    bool any = false;
    for (size_t i = 0; i < LabelList.size();) {
        if (LabelList[i].Address() != address) {
            ++i;
            continue;
        }
        const int id = LabelList[i].Id;
        // i is not advanced after an erase, because the next label has moved into this position.
        LabelList.erase(LabelList.begin() + static_cast<std::ptrdiff_t>(i));
        FIndexStale = true;
        if (OnRemoved) OnRemoved(id);
        any = true;
    }
    return any;
}

bool TDeskLabels::ReAddress(uint8_t from, uint8_t to) {
    bool any = false;
    for (TDeskLabel& l : LabelList) {
        if (l.Address() != from) continue;
        // Only the address byte changes: dot code 1, index 5 and address 3 make 66819, and moving
        // to address 4 makes 66820. The text is kept, as the value is still the same one.
        l.Tag = TDeskLabel::MakeTag(l.Dot(), l.Index(), to);
        FIndexStale = true;
        if (OnChanged) OnChanged(l);
        any = true;
    }
    return any;
}

std::vector<TLabelLine> TDeskLabels::Lines() const {
    std::vector<TLabelLine> lines;
    for (const TDeskLabel& l : LabelList) lines.push_back({LabelKeyText(l), LabelValueText(l)});
    return lines;
}
