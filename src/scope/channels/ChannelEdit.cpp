#include "ChannelEdit.h"

#include "app/MainCore.h"
#include "common/HexText.h"
#include "scope/oscill/Oscill.h"

#include <optional>

const QStringList TChannelEdit::Lengths{"500dot",  "1000dot", "2000dot",
                                        "3000dot", "5000dot", "10000dot"};

namespace {
// A field of digits only, as a number; nothing for any other text or one too long to count.
std::optional<qulonglong> digits(const QString& text) {
    if (!IsDigitText(text)) return std::nullopt;
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    return ok ? std::optional<qulonglong>(n) : std::nullopt;
}
} // namespace

TChannelEdit::TChannelEdit(TMainCore& core, TOscill& osc)
    : FCore(core)
    , FOsc(osc) {}

QString TChannelEdit::LengthEntry(int showLen) {
    const QString entry = QString::number(showLen) + QStringLiteral("dot");
    return showLen != 500 && Lengths.contains(entry) ? entry : Lengths.front();
}

QString TChannelEdit::Show(const QString& channelText) {
    Confirmed = false;
    return ChannelText(channelText);
}

void TChannelEdit::LengthChosen(const QString& entry) {
    bool ok = false;
    const int n = entry.chopped(3).toInt(&ok);
    if (ok && n > 0) FOsc.flashBottomAxis(n, 0);
}

QString TChannelEdit::ChannelText(const QString& text) {
    if (text.isEmpty()) return {};
    Position = FOsc.OsciChannels.FindByName(text);
    const TOsc_Rec* d = FOsc.OsciChannels.At(Position);
    if (!d) return QStringLiteral("not find Name");
    Fields = {QString::number(d->dot), QString::number(d->Addr), QString::number(d->scale),
              d->unit1, QString::number(d->level)};
    return {};
}

QString TChannelEdit::SaveSet(const TChannelFields& fields) {
    const std::optional<qulonglong> dot = digits(fields.dot);
    const std::optional<qulonglong> addr = dot ? digits(fields.Addr) : std::nullopt;
    const std::optional<qulonglong> scale = addr ? digits(fields.scale) : std::nullopt;
    // The level is checked too, so a typed letter never becomes a 0.
    const std::optional<qulonglong> level = scale ? digits(fields.level) : std::nullopt;
    if (!level) return QStringLiteral("Input Error");
    // The ratio divides every sample: 0 or one the 16-bit field cannot hold is refused, not
    // stored as something else.
    if (*scale < 1 || *scale > 65535)
        return FCore.English ? QStringLiteral("The ratio must be 1..65535.")
                             : QStringLiteral("可调变比须为 1..65535。");
    Fields = fields;
    if (Position < 0 || Position >= FOsc.OsciChannels.size()) return {};
    TOsc_Rec& d = FOsc.OsciChannels.Items[static_cast<size_t>(Position)];
    // Stored into the field widths, as the file keeps them.
    d.dot = static_cast<uint8_t>(*dot);
    d.Addr = static_cast<uint8_t>(*addr);
    d.scale = static_cast<uint16_t>(*scale);
    d.unit1 = fields.unit1;
    d.level = static_cast<uint8_t>(*level);
    FCore.ChangeFlags |= ChangeFlag::OsciChannels;
    return {};
}

QString TChannelEdit::SaveClose(const TChannelFields& fields) {
    const QString message = SaveSet(fields);
    Confirmed = true;
    return message;
}
