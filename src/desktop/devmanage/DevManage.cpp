#include "DevManage.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/IniFile.h"
#include "common/IntText.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"

namespace {
// The picture words in field order: left, top, height, width.
constexpr uint8_t PictureWords[4] = {FDataAt::AnimLeft, FDataAt::AnimTop, FDataAt::AnimHeight,
                                     FDataAt::AnimWidth};
} // namespace

TDevManage::TDevManage(TMainCore& core)
    : FCore(core) {
    FWatch = core.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (D7 == dev) D7 = nullptr;
    });
}

std::optional<TDevFields> TDevManage::Show() {
    D7 = FCore.CurDevice;
    return FieldsOf(D7);
}

std::optional<TDevFields> TDevManage::FieldsOf(const TDeviceClass* dev) const {
    if (!dev) return std::nullopt;
    TDevFields f;
    f.Name = dev->DevName;
    f.Address = QString::number(dev->DevID());
    const int index = dev->GetToByte(FDataAt::TypeIndex);
    const auto& names = FCore.DevTypes.DevTypeNames;
    f.TypeIndex = names && index < names->size() ? index : -1;
    f.Animation = dev->GetToByte(FDataAt::Animation);
    f.Flags = dev->GetToByte(FDataAt::Flags) & FlagBits;
    std::array<int, 4> words{};
    for (int i = 0; i < 4; ++i) words[i] = dev->RightToWord(PictureWords[i]);
    if (PictureGeometry) {
        if (const std::optional<QRect> r = PictureGeometry(dev))
            words = {r->left(), r->top(), r->height(), r->width()};
    }
    f.Left = QString::number(words[0]);
    f.Top = QString::number(words[1]);
    f.Height = QString::number(words[2]);
    f.Width = QString::number(words[3]);
    return f;
}

bool TDevManage::CanUpdate(const TDevFields& f) const {
    return D7 && !f.Name.isEmpty() && IsNumText(f.Address);
}

TResult TDevManage::readPicture(const TDevFields& f, std::array<uint16_t, 4>& words) const {
    const QString* texts[4] = {&f.Left, &f.Top, &f.Height, &f.Width};
    const char* names[4] = {"Left", "Top", "Height", "Width"};
    for (int i = 0; i < 4; ++i) {
        int v = 0;
        if (const TResult r = TextToIntIn(*texts[i], 0, 0xFFFF, QLatin1String(names[i]), v); !r)
            return r;
        words[i] = static_cast<uint16_t>(v);
    }
    return TResult::Success();
}

void TDevManage::writeFields(std::array<uint8_t, 60>& data, const TDevFields& f,
                             const std::array<uint16_t, 4>& words) const {
    data[FDataAt::Flags] = f.Flags & FlagBits;
    data[FDataAt::Animation] = static_cast<uint8_t>(f.Animation);
    const auto& values = FCore.DevTypes.DevTypeValues;
    if (f.TypeIndex >= 0 && values && f.TypeIndex < values->size())
        data[FDataAt::TypeIndex] = static_cast<uint8_t>(f.TypeIndex);
    for (int i = 0; i < 4; ++i) {
        data[PictureWords[i]] = static_cast<uint8_t>(words[i] & 0xFF);
        data[PictureWords[i] + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

TResult TDevManage::Update(const TDevFields& f) {
    if (!CanUpdate(f)) return TResult::Success();
    // Every field is checked before any is taken, so a bad one leaves the drive as it was.
    std::array<uint16_t, 4> words{};
    if (const TResult r = readPicture(f, words); !r) return r;
    int address = 0;
    if (const TResult r = TextToInt(f.Address, address); !r) return r;
    const TLangText text(FCore.English);
    if (address < MinAddress || address > MaxAddress)
        return TResult::Failure(text("Modbus地址必须是 %1..%2", "the Modbus address must be %1..%2")
                                    .arg(MinAddress)
                                    .arg(MaxAddress));
    if (const TDeviceClass* used = FCore.DevList->GetDeviceInd(address); used && used != D7)
        return TResult::Failure(
            text("地址 %1 已被设备“%2”使用", "address %1 is already used by \"%2\"")
                .arg(address)
                .arg(used->DevName));
    std::array<uint8_t, 60> data = D7->FData;
    data[FDataAt::Address] = static_cast<uint8_t>(address);
    writeFields(data, f, words);
    // Name, address, series, polling, panel buttons and picture change together, at once,
    // for every window that shows the drive.
    return FCore.DevList->ChangeDevice(D7, f.Name, data);
}

bool TDevManage::CanAdd(const TDevFields& f) const {
    return !f.Name.isEmpty() && IsNumText(f.Address);
}

TResult TDevManage::CheckAdd(const TDevFields& f) const {
    const TLangText text(FCore.English);
    int address = 0;
    if (const TResult r = TextToInt(f.Address, address); !r) return r;
    if (address < MinAddress || address > MaxAddress)
        return TResult::Failure(text("Modbus地址必须是 %1..%2", "the Modbus address must be %1..%2")
                                    .arg(MinAddress)
                                    .arg(MaxAddress));
    if (const TDeviceClass* used = FCore.DevList->GetDeviceInd(address))
        return TResult::Failure(
            text("地址 %1 已被设备“%2”使用", "address %1 is already used by \"%2\"")
                .arg(address)
                .arg(used->DevName));
    std::array<uint16_t, 4> words{};
    return readPicture(f, words);
}

TResult TDevManage::Add(const TDevFields& f) {
    if (!CanAdd(f)) return TResult::Success();
    if (const TResult r = CheckAdd(f); !r) return r;
    std::array<uint16_t, 4> words{};
    (void)readPicture(f, words);
    std::array<uint8_t, 60> data{};
    data[FDataAt::Address] = static_cast<uint8_t>(f.Address.trimmed().toInt());
    writeFields(data, f, words);
    // Polled at once with its series, and shown in the tree and on the desktop.
    D7 =
        FCore.DevList->InsertDevice(f.Name, BytesToHex(data.data(), static_cast<int>(data.size())));
    FCore.DevList->SaveData = true;
    return TResult::Success();
}

TResult TDevManage::CheckDelete(const QString& addressText, int& address) const {
    const TLangText text(FCore.English);
    if (!IsNumText(addressText))
        return TResult::Failure(text("输入的内容不合法", "Illegal input！"));
    if (const TResult r = TextToInt(addressText, address); !r) return r;
    if (address < MinAddress || address > MaxAddress)
        return TResult::Failure(text("Modbus地址必须是 %1..%2", "the Modbus address must be %1..%2")
                                    .arg(MinAddress)
                                    .arg(MaxAddress));
    return TResult::Success();
}

bool TDevManage::Delete(int address) {
    if (!FCore.DevList->DeleDeviceInd(static_cast<uint8_t>(address))) return false;
    FCore.DevList->SaveData = true;
    return true;
}

std::optional<TDevFields> TDevManage::Next() {
    if (!D7) return std::nullopt;
    D7 = FCore.DevList->GetNext(D7->DevID());
    return FieldsOf(D7);
}
