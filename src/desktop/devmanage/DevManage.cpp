#include "DevManage.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "common/IniFile.h"
#include "common/IntText.h"
#include "common/LangText.h"
#include "desktop/Desktop.h"
#include "devices/DriveBadge.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"

#include <algorithm>

namespace {
// The picture words in field order: left, top, height, width.
constexpr uint8_t PictureWords[4] = {FDataAt::AnimLeft, FDataAt::AnimTop, FDataAt::AnimHeight,
                                     FDataAt::AnimWidth};

// Where the desktop puts the picture of a drive with this data and place in the list.
QRect pictureOf(const TDeviceClass& dev) {
    const TAnimPlace p = TDesktop::AnimationPlace(dev);
    const int size = TDesktop::DefaultPictureSize;
    return QRect(p.Left, p.Top, p.Width ? p.Width : size, p.Height ? p.Height : size);
}

bool showsPicture(const std::array<uint8_t, 60>& data) {
    const int n = data[FDataAt::Animation];
    return n >= 1 && n <= TDesktop::AnimationCount;
}
} // namespace

TDevManage::TDevManage(TMainCore& core)
    : FCore(core) {
    FWatch = core.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (D7 == dev) D7 = nullptr;
    });
}

QString TDevManage::Caption() const {
    return LangText(FCore.English, "设备管理", "device management");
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

// The checks Add and Update share, in the order of the fields; self is the drive changed,
// which may keep its own address.
TResult TDevManage::checkFields(const TDevFields& f, const TDeviceClass* self) const {
    const TLangText text(FCore.English);
    int address = 0;
    if (const TResult r = TextToInt(f.Address, address); !r) return r;
    if (address < MinAddress || address > MaxAddress)
        return TResult::Failure(text("Modbus地址必须是 %1..%2", "the Modbus address must be %1..%2")
                                    .arg(MinAddress)
                                    .arg(MaxAddress));
    for (const auto& d : FCore.DevList->FDeviceDatas) {
        if (d.get() == self || d->DevID() != address) continue;
        return TResult::Failure(
            text("地址 %1 已被设备“%2”使用", "address %1 is already used by \"%2\"")
                .arg(address)
                .arg(d->DevName));
    }
    std::array<uint16_t, 4> words{};
    return readPicture(f, words);
}

TResult TDevManage::CheckUpdate(const TDevFields& f) const {
    if (!D7) return TResult::Failure(QStringLiteral("DevClass is NULL"));
    return checkFields(f, D7);
}

TResult TDevManage::Update(const TDevFields& f) {
    if (!CanUpdate(f)) return TResult::Success();
    // Every field is checked before any is taken, so a bad one leaves the drive as it was.
    if (const TResult r = CheckUpdate(f); !r) return r;
    std::array<uint16_t, 4> words{};
    (void)readPicture(f, words);
    std::array<uint8_t, 60> data = D7->FData;
    data[FDataAt::Address] = static_cast<uint8_t>(f.Address.trimmed().toInt());
    writeFields(data, f, words);
    // Name, address, series, polling, panel buttons and picture change together, at once,
    // for every window that shows the drive.
    const TResult changed = FCore.DevList->ChangeDevice(D7, f.Name, data);
    if (changed) (void)FCore.SaveDeviceList();
    return changed;
}

bool TDevManage::CanAdd(const TDevFields& f) const {
    return !f.Name.isEmpty() && IsNumText(f.Address);
}

TResult TDevManage::CheckAdd(const TDevFields& f) const {
    return checkFields(f, nullptr);
}

QString TDevManage::AddQuestion(const TDevFields& f) const {
    // The type the drive will have: the one chosen, else the first, as a restart gives it.
    const int index = f.TypeChosen && f.TypeIndex >= 0 ? f.TypeIndex : 0;
    if (!FCore.DevTypes.DevTypeNames)
        return LangText(FCore.English, "确定添加设备“%1”（地址 %2）吗？",
                        "Add the drive \"%1\" (address %2)？")
            .arg(f.Name, f.Address.trimmed());
    return LangText(FCore.English, "确定添加设备“%1”（地址 %2，类型 %3）吗？",
                    "Add the drive \"%1\" (address %2, type %3)？")
        .arg(f.Name, f.Address.trimmed(), FCore.DevTypes.DevTypeNameOf(index));
}

TResult TDevManage::Add(const TDevFields& f) {
    if (!CanAdd(f)) return TResult::Success();
    if (const TResult r = CheckAdd(f); !r) return r;
    std::array<uint16_t, 4> words{};
    (void)readPicture(f, words);
    std::array<uint8_t, 60> data{};
    data[FDataAt::Address] = static_cast<uint8_t>(f.Address.trimmed().toInt());
    TDevFields taken = f;
    if (!f.TypeChosen) taken.TypeIndex = -1;
    if (!f.AnimationChosen) taken.Animation = 0;
    writeFields(data, taken, words);
    placeClear(data);
    // Polled at once with its series, and shown in the tree and on the desktop.
    D7 =
        FCore.DevList->InsertDevice(f.Name, BytesToHex(data.data(), static_cast<int>(data.size())));
    FCore.DevList->SaveData = true;
    // On disk at once; a failure is in the banner, and the close tries again.
    (void)FCore.SaveDeviceList();
    return TResult::Success();
}

std::vector<QRect> TDevManage::pictures() const {
    std::vector<QRect> rects;
    for (const auto& d : FCore.DevList->FDeviceDatas) {
        if (PictureGeometry) {
            if (const std::optional<QRect> r = PictureGeometry(d.get())) {
                rects.push_back(*r);
                continue;
            }
        }
        if (showsPicture(d->FData)) rects.push_back(pictureOf(*d));
    }
    return rects;
}

void TDevManage::placeClear(std::array<uint8_t, 60>& data) const {
    if (!showsPicture(data)) return;
    // The place the fields give, or the desktop's own for the drive's place in the list.
    TDeviceClass added(FCore.Comm, QString(), QString());
    added.FData = data;
    added.DID = static_cast<uint8_t>(FCore.DevList->FDeviceDatas.size() + 1);
    QRect r = pictureOf(added);
    const std::vector<QRect> others = pictures();
    bool moved = false;
    // A picture with the badge under it, which names the drive and must stay readable.
    const auto withBadge = [](const QRect& p) {
        return p.adjusted(-BadgeOverhang / 2, 0, BadgeOverhang / 2, BadgeDepth);
    };
    // Along the row, past each picture in the way: the fields mostly still hold the place of
    // the drive shown before, and a picture on top of another hides it.
    for (;;) {
        int past = -1;
        for (const QRect& o : others)
            if (withBadge(o).intersects(withBadge(r))) past = std::max(past, o.right());
        if (past < 0) break;
        r.moveLeft(past + 1 + PictureGap);
        moved = true;
    }
    if (!moved) return;
    const uint16_t place[2] = {static_cast<uint16_t>(std::min(r.left(), 0xFFFF)),
                               static_cast<uint16_t>(std::min(r.top(), 0xFFFF))};
    for (int i = 0; i < 2; ++i) {
        data[PictureWords[i]] = static_cast<uint8_t>(place[i] & 0xFF);
        data[PictureWords[i] + 1] = static_cast<uint8_t>(place[i] >> 8);
    }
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
    if (!FCore.DevList->GetDeviceInd(address))
        return TResult::Failure(
            text("没有地址为 %1 的设备", "no drive has the address %1").arg(address));
    return TResult::Success();
}

QString TDevManage::DeleteQuestion(int address) const {
    const TDeviceClass* dev = FCore.DevList->GetDeviceInd(address);
    return LangText(FCore.English, "确定要删除设备“%1”（地址 %2）吗？",
                    "sure delete the drive \"%1\" (address %2)？")
        .arg(dev ? dev->DevName : QString(), QString::number(address));
}

bool TDevManage::Delete(int address) {
    auto& devs = FCore.DevList->FDeviceDatas;
    const auto it = std::find_if(devs.begin(), devs.end(),
                                 [address](const auto& d) { return d->DevID() == address; });
    if (it == devs.end()) return false;
    const size_t at = static_cast<size_t>(it - devs.begin());
    if (!FCore.DevList->DeleDeviceInd(static_cast<uint8_t>(address))) return false;
    // The fields go on to the drive that took its place in the list.
    D7 = at < devs.size() ? devs[at].get() : at > 0 ? devs[at - 1].get() : nullptr;
    FCore.DevList->SaveData = true;
    (void)FCore.SaveDeviceList();
    return true;
}

std::optional<TDevFields> TDevManage::Next() {
    if (!D7) return std::nullopt;
    D7 = FCore.DevList->GetNext(D7->DevID());
    return FieldsOf(D7);
}
