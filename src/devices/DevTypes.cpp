/*
 * Turns "key=value" lines into two parallel lists and looks up a type's shown name or series by
 * index. ParseDevTypes fills both in step, and SeriesName relies on index i meaning the same line
 * in each. While the lists are absent, the index lookups give empty text and SeriesName hands its
 * argument back.
 */
#include "DevTypes.h"

#include "link/MessageLog.h"

namespace {
constexpr int MinKeyLength = 3;
constexpr int MaxKeyLength = 28;
constexpr int MaxValueLength = 99;
constexpr uint8_t ErrorShowCount = 100;

QString entryAt(const std::optional<QStringList>& list, int index) {
    if (!list) return {};
    // A negative index cannot come from a type byte; it is treated as out of range too.
    if (index < 0 || index >= list->size()) return QStringLiteral("KM410");
    return list->at(index);
}
} // namespace

void TDevTypes::ParseDevTypes(const QStringList& lines, TMessLog& messLog) {
    if (lines.isEmpty()) {
        DevTypeNames.reset();
        DevTypeValues.reset();
        return;
    }
    DevTypeNames.emplace();
    DevTypeValues.emplace();
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The position of the first '=' is the key's length; a line without one gives -1 and fails
        // the lower bound too.
        if (eq < MinKeyLength || eq > MaxKeyLength) {
            messLog.AddMess(QStringLiteral("error input ") + line, QString(), 0, ErrorShowCount);
            return;
        }
        DevTypeNames->append(line.left(eq));
        // Later '=' characters stay in the value, which is cut at 99 characters.
        DevTypeValues->append(line.mid(eq + 1, MaxValueLength));
    }
}

QString TDevTypes::DevTypeNameOf(int typeIndex) const {
    return entryAt(DevTypeNames, typeIndex);
}

QString TDevTypes::DevTypeValueOf(int typeIndex) const {
    return entryAt(DevTypeValues, typeIndex);
}

QString TDevTypes::SeriesName(int typeIndex, const QString& sType) const {
    if (!DevTypeValues || !DevTypeNames) return sType;
    if (typeIndex >= 0 && typeIndex < DevTypeValues->size() &&
        DevTypeValues->at(typeIndex) == sType)
        return DevTypeNames->at(typeIndex);
    const qsizetype i = DevTypeValues->indexOf(sType);
    return i >= 0 ? DevTypeNames->at(i) : sType;
}
