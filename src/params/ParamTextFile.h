#pragma once
// The parameter text file: INI text whose [SYS] section names the drive type and the time of
// the export, and whose [Record] section holds one line a parameter, name=06AAAAVVVV: a
// Modbus write (function, register, value, in upper-case hex) without the drive address.
// A read line may carry MMMMNNNN behind a "03" command (limits, shown only).

#include "common/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace ParamTextSection {
inline const QString SYS = QStringLiteral("SYS");
inline const QString Record = QStringLiteral("Record");
} // namespace ParamTextSection

// One parameter of an export: its name and its line value ("06F00A0064").
struct TParamTextRecord {
    QString Name;
    QString Line;
};

// The line value of a write: "06", the register and the raw value, four hex digits each.
QString WriteRecordLine(uint16_t reg, uint16_t raw);

// The keys the records are written under. A name is its own key; a name that is already the
// key of an earlier record (INI keys ignore case) gets "_2", "_3", ... so that no parameter
// replaces another. Characters that would change the line's meaning ('=' and line breaks
// anywhere, a leading ';', '#' or '[') become their full-width forms; an empty name is "?".
std::vector<QString> RecordKeys(const std::vector<TParamTextRecord>& records);

// Writes SYS/ModeType, SYS/Date ("yyyy-MM-dd hh:mm:ss") and one Record line a record, in
// order, into fileName. Keys already in the file are replaced and its other keys kept. The
// file is replaced through a temporary file, so a failed write leaves it as it was.
TResult WriteParamTextFile(const QString& fileName, const QString& modeType, const QDateTime& when,
                           const std::vector<TParamTextRecord>& records);
// The same, with the file's Record section replaced: afterwards it holds the records given and
// nothing else, while the file's other sections and SYS keys stay. A file that exists but
// cannot be read fails and is left as it was.
TResult ReplaceParamTextRecords(const QString& fileName, const QString& modeType,
                                const QDateTime& when,
                                const std::vector<TParamTextRecord>& records);
// The same into a file of its own: whatever fileName held before is replaced whole, never
// merged (a backup holds the drive's parameters and nothing else).
TResult WriteNewParamTextFile(const QString& fileName, const QString& modeType,
                              const QDateTime& when, const std::vector<TParamTextRecord>& records);

// One key=value line of the Record section; a line without '=' is its key with no value.
struct TParamTextLine {
    QString Key;
    QString Value;
    bool operator==(const TParamTextLine&) const = default;
};

// The lines of the Record section in file order, every line kept (also repeated keys), key
// and value trimmed; blank lines and ';' or '#' comments skipped. Section names ignore case.
// UTF-8 text, with or without byte-order mark.
std::vector<TParamTextLine> ReadRecordLines(const QByteArray& text);
// The largest parameter text file that is read.
constexpr qint64 MaxParamFileBytes = 16LL * 1024 * 1024;
// The same from a file; fails with the reason when it cannot be read or is larger than any
// parameter file (MaxParamFileBytes), naming its size.
TResult ReadParamTextFile(const QString& fileName, std::vector<TParamTextLine>& lines);
