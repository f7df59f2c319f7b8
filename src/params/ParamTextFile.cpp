/*
 * Turns parameter records into the INI text file and reads such a file back as key and value
 * lines. The three writers differ only in what they do with the file's earlier contents; all of
 * them then hand the TIniFile to writeRecords, which fills the SYS keys, takes one key per record
 * from RecordKeys and saves once at the end. Reading does not go through TIniFile:
 * ReadParamTextFile checks the size and passes the bytes to ReadRecordLines, whose own scan keeps
 * repeated keys that a lookup by key could not tell apart.
 */
#include "ParamTextFile.h"

#include "common/HexText.h"
#include "common/IniFile.h"

#include <QFile>
#include <QSet>
#include <QStringView>

namespace {
// A name as an INI key that reads back as the same one key.
QString keyOf(const QString& name) {
    QString key = name.trimmed();
    key.replace(QLatin1Char('='), QChar(0xFF1D));
    key.replace(QLatin1Char('\r'), QLatin1Char(' '));
    key.replace(QLatin1Char('\n'), QLatin1Char(' '));
    key = key.trimmed();
    if (key.isEmpty()) return QStringLiteral("?");
    // Only the first character is checked, because ReadRecordLines looks at the front of a line to
    // tell a comment or a section from a key; a ';' further on, as in 'a;b', stays as it is.
    switch (key.front().unicode()) {
    case ';':
        key[0] = QChar(0xFF1B);
        break;
    case '#':
        key[0] = QChar(0xFF03);
        break;
    case '[':
        key[0] = QChar(0xFF3B);
        break;
    default:
        break;
    }
    return key;
}
} // namespace

QString WriteRecordLine(uint16_t reg, uint16_t raw) {
    return QStringLiteral("06") + WordToHex(reg) + WordToHex(raw);
}

std::vector<QString> RecordKeys(const std::vector<TParamTextRecord>& records) {
    std::vector<QString> keys;
    keys.reserve(records.size());
    QSet<QString> used;
    used.reserve(static_cast<qsizetype>(records.size()));
    for (const TParamTextRecord& r : records) {
        const QString base = keyOf(r.Name);
        QString key = base;
        // The lower-case form is compared, while the key keeps its own spelling. The names 'A',
        // 'a' and 'A_2' become 'A', 'a_2' and 'A_2_2': the suffixed key is taken as well, so a
        // later name that looks like it has to move on.
        for (int n = 2; used.contains(key.toLower()); ++n)
            key = base + QLatin1Char('_') + QString::number(n);
        used.insert(key.toLower());
        keys.push_back(key);
    }
    return keys;
}

namespace {
TResult writeRecords(TIniFile& ini, const QString& modeType, const QDateTime& when,
                     const std::vector<TParamTextRecord>& records) {
    ini.WriteString(ParamTextSection::SYS, QStringLiteral("ModeType"), modeType);
    ini.WriteString(ParamTextSection::SYS, QStringLiteral("Date"),
                    when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // keys[i] belongs to records[i]; the loop below relies on both having the same length and
    // order.
    const std::vector<QString> keys = RecordKeys(records);
    // Only a key the file holds already is looked for; the others are added, so that a
    // large export does not search the section once for every line.
    QSet<QString> existing;
    for (const QString& key : ini.ReadSection(ParamTextSection::Record))
        existing.insert(key.toLower());
    for (size_t i = 0; i < records.size(); ++i) {
        if (existing.contains(keys[i].toLower()))
            ini.WriteString(ParamTextSection::Record, keys[i], records[i].Line);
        else
            ini.AppendString(ParamTextSection::Record, keys[i], records[i].Line);
    }
    if (!ini.UpdateFile()) return TResult::Failure(ini.LastError());
    return TResult::Success();
}
} // namespace

TResult WriteParamTextFile(const QString& fileName, const QString& modeType, const QDateTime& when,
                           const std::vector<TParamTextRecord>& records) {
    TIniFile ini(fileName);
    return writeRecords(ini, modeType, when, records);
}

TResult ReplaceParamTextRecords(const QString& fileName, const QString& modeType,
                                const QDateTime& when,
                                const std::vector<TParamTextRecord>& records) {
    TIniFile ini(fileName);
    // This has to be asked before the section is erased: saving after a failed load would replace
    // contents that were never read.
    if (!ini.Loaded()) return TResult::Failure(ini.LastError());
    ini.EraseSection(ParamTextSection::Record);
    return writeRecords(ini, modeType, when, records);
}

TResult WriteNewParamTextFile(const QString& fileName, const QString& modeType,
                              const QDateTime& when, const std::vector<TParamTextRecord>& records) {
    TIniFile ini(fileName);
    ini.SetText({});
    return writeRecords(ini, modeType, when, records);
}

std::vector<TParamTextLine> ReadRecordLines(const QByteArray& text) {
    std::vector<TParamTextLine> out;
    QByteArrayView data(text);
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
    const QString all = QString::fromUtf8(data);
    bool inRecord = false;
    // Splitting at the line feed leaves a carriage return at the end of a Windows line; the trim
    // below takes it off.
    for (QStringView line : QStringView(all).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';' || line.front() == u'#') continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // A '[' line without ']' is neither a header nor a record: the section that was open
            // goes on.
            if (close < 0) continue;
            inRecord = line.mid(1, close - 1)
                           .trimmed()
                           .compare(ParamTextSection::Record, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inRecord) continue;
        // The first '=' ends the key, so 'a = 1=2' gives key 'a' and value '1=2'.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            out.push_back({line.toString(), {}});
        else
            out.push_back(
                {line.left(eq).trimmed().toString(), line.mid(eq + 1).trimmed().toString()});
    }
    return out;
}

TResult ReadParamTextFile(const QString& fileName, std::vector<TParamTextLine>& lines) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return TResult::Failure(fileName + QStringLiteral(": ") + f.errorString());
    // A series has a few thousand parameters at most, a few hundred kilobytes written out: a
    // file many times that is no parameter file, and reading it whole would take the memory.
    if (f.size() > MaxParamFileBytes)
        return TResult::Failure(
            QStringLiteral("%1: %2 MB, more than a parameter file holds (at most %3 MB)")
                .arg(fileName)
                .arg(static_cast<double>(f.size()) / (1024 * 1024), 0, 'f', 1)
                .arg(MaxParamFileBytes / (1024 * 1024)));
    lines = ReadRecordLines(f.readAll());
    return TResult::Success();
}
