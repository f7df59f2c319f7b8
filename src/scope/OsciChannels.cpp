/*
 * Loads the channel definitions from JSON into Items, writes them back and looks them up by name
 * or position. Load reads the file and hands its bytes to Parse, which appends one definition at a
 * time and stops at the first bad one. When that leaves the list incomplete, Load remembers the
 * file name in FUnreadFile, and Save refuses to write to that name. Load and Parse do not clear
 * Items, so loading twice adds the definitions twice.
 */
#include "OsciChannels.h"

#include "common/SaveFile.h"
#include "link/MessageLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>

namespace {
const QString GetJSON = QStringLiteral("GetJSON");
const QString SaveJSON = QStringLiteral("SaveJSON");
const QByteArray Bom("\xEF\xBB\xBF");

// A whole number from a JSON number or from a string holding one.
std::optional<int64_t> wholeNumber(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The limit lies just below 2^53 (about 9.007e15), up to which a double holds every whole
        // number exactly, and it keeps the cast in range. The cast drops a fraction: 3.7 gives 3,
        // whereas the string "3.7" is refused below.
        if (!std::isfinite(d) || std::abs(d) > 9.0e15) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    if (v.isString()) {
        bool ok = false;
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Text fields are strings; a number is taken as its text.
std::optional<QString> text(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // The default format keeps six significant digits: 5 becomes "5", but 1234567 becomes
    // "1.23457e+06".
    if (v.isDouble()) return QString::number(v.toDouble());
    return std::nullopt;
}
} // namespace

bool TOsciChannels::Load(const QString& fileName, TMessLog& log) {
    // A new load forgets the earlier failure, so Save is barred only by the latest one.
    FUnreadFile.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        // A missing file holds nothing to lose; one that is there but cannot be read does.
        if (f.exists()) FUnreadFile = fileName;
        log.AddMess(fileName + QStringLiteral(": ") + f.errorString(), GetJSON, 0, ShowAlways);
        return false;
    }
    if (Parse(f.readAll(), fileName, log)) return true;
    FUnreadFile = fileName;
    return false;
}

bool TOsciChannels::Parse(QByteArray bytes, const QString& source, TMessLog& log) {
    const auto fail = [&](const QString& why) {
        log.AddMess(source + QStringLiteral(": ") + why, GetJSON, 0, ShowAlways);
        return false;
    };
    // The mark that Save puts in front is taken off first, so an error offset counts from the byte
    // after it.
    if (bytes.startsWith(Bom)) bytes.remove(0, Bom.size());
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        return fail(err.errorString() + QStringLiteral(" at ") + QString::number(err.offset));
    // A document whose top level is not an object gives an empty object here, and so ends in the
    // same message as a missing "Devs".
    const QJsonValue devs = doc.object().value(QStringLiteral("Devs"));
    if (!devs.isArray()) return fail(QStringLiteral("\"Devs\" not found"));

    int position = 0;
    for (const QJsonValue& element : devs.toArray()) {
        ++position;
        // An element that is not an object becomes an empty one and fails at "name1". Positions in
        // messages count from 1.
        const QJsonObject o = element.toObject();
        const auto missing = [&](const char* key) {
            return fail(QStringLiteral("channel %1: \"%2\" missing or not a number")
                            .arg(position)
                            .arg(QLatin1String(key)));
        };
        const std::optional<QString> name = text(o.value(QStringLiteral("name1")));
        if (!name) return missing("name1");
        const std::optional<QString> unit = text(o.value(QStringLiteral("unit1")));
        if (!unit) return missing("unit1");
        const std::optional<int64_t> dot = wholeNumber(o.value(QStringLiteral("dot")));
        if (!dot) return missing("dot");
        const std::optional<int64_t> addr = wholeNumber(o.value(QStringLiteral("Addr")));
        if (!addr) return missing("Addr");
        const std::optional<int64_t> scale = wholeNumber(o.value(QStringLiteral("scale")));
        if (!scale) return missing("scale");
        TOsc_Rec rec;
        rec.name1 = *name;
        rec.unit1 = *unit;
        // Stored into the field widths, as the drive-side tools have always read them.
        rec.dot = static_cast<uint8_t>(*dot);
        rec.Addr = static_cast<uint8_t>(*addr);
        rec.scale = static_cast<uint16_t>(*scale);
        rec.level = 2; // the file's level is not read
        // Reached only when all five keys were good, so no half-filled definition gets into the
        // list.
        Items.push_back(rec);
    }
    return true;
}

TResult TOsciChannels::Save(const QString& fileName, TMessLog& log) const {
    // Tested before the unread file, so a load that yielded nothing does not lead to an error
    // message when saving.
    if (Items.empty()) return TResult::Success();
    const auto fail = [&](const QString& why) {
        log.AddMess(why, SaveJSON, 0, ShowAlways);
        return TResult::Failure(why);
    };
    // The names are compared as text, so saving under another name is still allowed.
    if (!FUnreadFile.isEmpty() && fileName == FUnreadFile)
        return fail(fileName + QStringLiteral(": not written: it could not be read at start"));
    QJsonArray devs;
    for (const TOsc_Rec& rec : Items) {
        QJsonObject o;
        o.insert(QStringLiteral("name1"), rec.name1);
        o.insert(QStringLiteral("unit1"), rec.unit1);
        // Numbers go out as strings, which wholeNumber accepts when the file is read again.
        o.insert(QStringLiteral("dot"), QString::number(rec.dot));
        o.insert(QStringLiteral("Addr"), QString::number(rec.Addr));
        o.insert(QStringLiteral("scale"), QString::number(rec.scale));
        o.insert(QStringLiteral("level"), QString::number(rec.level));
        devs.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("Devs"), devs);

    const TResult saved =
        SaveWholeFile(fileName, Bom + QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n');
    return saved ? saved : fail(saved.Message());
}

// The comparison is case-sensitive, and of two equal names the first wins. The -1 for no match can
// be passed straight to At, which answers it with nullptr.
int TOsciChannels::FindByName(const QString& name) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].name1 == name) return static_cast<int>(i);
    return -1;
}

// Keeps the order of Items, so a position in this list is also the index for At.
QStringList TOsciChannels::Names() const {
    QStringList names;
    for (const TOsc_Rec& rec : Items) names << rec.name1;
    return names;
}

// The pointer leads into Items and is good only until the vector changes, for example when Load
// appends to it.
const TOsc_Rec* TOsciChannels::At(int index) const {
    return index >= 0 && index < size() ? &Items[static_cast<size_t>(index)] : nullptr;
}
