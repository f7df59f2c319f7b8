/*
 * Holds an ini file as a list of lines so that it can be edited without disturbing the lines
 * nobody changed. The constructor finds the encoding and passes UTF-8 text to SetText, which cuts
 * it into lines, has parseLine sort them by kind and files them under their sections in order.
 * Reads search these lines, writes alter or insert them in memory, and only UpdateFile puts the
 * joined Text on disk. A line keeps its raw text and line end beside the parsed key and value, so
 * a change must keep both in step.
 */
#include "IniFile.h"

#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
const QByteArray Utf8Bom("\xEF\xBB\xBF");

#ifdef Q_OS_WIN
const QByteArray NativeEol("\r\n");
#else
const QByteArray NativeEol("\n");
#endif

// A line's text without the spaces around it, nor a byte-order mark there: one inside the
// file comes from text pasted out of another editor and is no part of a name or a value.
QString lineText(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    // The byte-order mark is compared separately because isSpace does not count it as a space.
    const auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

// A line break inside a value would start a new line, which the next reading would take for an
// entry or a header of its own. Each break character becomes one space, so "\r\n" leaves two.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
} // namespace

TIniFile::TIniFile(const QString& fileName)
    : FFileName(fileName) {
    // Comes before the early returns, so that an object without a file still has its first section
    // and reads give their defaults.
    SetText({});
    QFile f(fileName);
    // A missing file is no error: the object stays empty and a later save can create the file.
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        FLoaded = false;
        FLastError = fileName + QStringLiteral(": ") + f.errorString();
        return;
    }
    const TTextEncoding text = DetectTextEncoding(f.readAll());
    FEncoding = text.Kind;
    FEncodingNote = text.Description();
    if (text.Kind == TTextEncoding::Binary) {
        // Garbage would be read as settings of garbled names: none is read, and a save
        // refuses to write over it.
        FLoaded = false;
        FLastError = fileName + QStringLiteral(": ") + FEncodingNote;
        return;
    }
    SetText(text.Utf8Text);
}

TIniFile::~TIniFile() = default;

// The order of the tests decides unclear lines: ";a=1" is a comment and "[a=b]" a header, though
// both contain '='. A '[' without a ']' makes no header; such a line is an entry if it has '=',
// otherwise bare.
TIniFile::TLine TIniFile::parseLine(QByteArray text, QByteArray eol) {
    TLine line;
    line.Text = std::move(text);
    line.Eol = std::move(eol);
    const QString trimmed = lineText(line.Text);
    if (trimmed.isEmpty()) {
        line.Kind = TLine::Blank;
    } else if (trimmed.startsWith(QLatin1Char(';'))) {
        line.Kind = TLine::Comment;
    } else if (trimmed.startsWith(QLatin1Char('[')) && trimmed.indexOf(QLatin1Char(']')) > 0) {
        line.Kind = TLine::Header;
        // Text behind the bracket is ignored and spaces inside are dropped: "[ SYS ] x" names the
        // section "SYS".
        line.Key = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
    } else if (const qsizetype eq = line.Text.indexOf('='); eq >= 0) {
        line.Kind = TLine::Entry;
        line.Key = lineText(line.Text.left(eq));
        line.Value = lineText(line.Text.mid(eq + 1));
        // ValueAt is an offset in the raw bytes, not in the trimmed text, since WriteString cuts
        // the raw line there. For "COM = COM2" the '=' is at 4 and the value starts at 6, so the
        // part kept is "COM = ".
        qsizetype at = eq + 1;
        while (at < line.Text.size() && (line.Text[at] == ' ' || line.Text[at] == '\t')) ++at;
        line.ValueAt = static_cast<int>(at);
    } else {
        line.Kind = TLine::Bare;
        line.Value = trimmed;
    }
    return line;
}

void TIniFile::SetText(const QByteArray& text) {
    FSections.assign(1, TSection{});
    FBom.clear();
    FEol.clear();
    QByteArray data = text;
    if (data.startsWith(Utf8Bom)) {
        FBom = Utf8Bom;
        data.remove(0, Utf8Bom.size());
    }
    qsizetype at = 0;
    while (at < data.size()) {
        qsizetype end = data.indexOf('\n', at);
        QByteArray eol = "\n";
        // The last line may have no line end. It keeps an empty one, so that Text gives it back
        // the same way.
        if (end < 0) {
            end = data.size();
            eol.clear();
        }
        QByteArray lineText = data.mid(at, end - at);
        // A '\r' belongs to the line end only directly before '\n'; elsewhere it stays in the
        // line's text. "A=1\r\nB=2" gives "A=1" with "\r\n" and "B=2" with no line end.
        if (!eol.isEmpty() && lineText.endsWith('\r')) {
            lineText.chop(1);
            eol = "\r\n";
        }
        // The first line end found is used for lines added later. It must be copied before eol is
        // moved into the line.
        if (FEol.isEmpty()) FEol = eol;
        TLine line = parseLine(std::move(lineText), std::move(eol));
        if (line.Kind == TLine::Header) {
            TSection s;
            s.HasHeader = true;
            s.Header = std::move(line);
            FSections.push_back(std::move(s));
        } else {
            // Lines before the first header go into the section without a header that was set up
            // at the top, so back() is valid from the start.
            FSections.back().Body.push_back(std::move(line));
        }
        at = end + 1;
    }
    // Only a text without any line end gets the platform's own.
    if (FEol.isEmpty()) FEol = NativeEol;
}

// An erased section counts as gone only while nothing but blank lines is left in it.
bool TIniFile::isGone(const TSection& s) {
    return s.Erased && std::all_of(s.Body.begin(), s.Body.end(),
                                   [](const TLine& line) { return line.Kind == TLine::Blank; });
}

QByteArray TIniFile::Text() const {
    QByteArray out = FBom;
    for (const TSection& s : FSections) {
        if (isGone(s)) continue;
        if (s.HasHeader) out += s.Header.Text + s.Header.Eol;
        for (const TLine& line : s.Body) out += line.Text + line.Eol;
    }
    return out;
}

bool TIniFile::sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The part above the first header matches no name, not even an empty one, so entries there are
// kept in the file but cannot be read by key.
bool TIniFile::isSection(const TSection& s, const QString& name) const {
    return s.HasHeader && sameName(s.Header.Key, name);
}

// The first match in file order wins, also across several sections of the same name; later
// duplicates are ignored. The pointer is for use at once, as adding lines or sections may move
// what it points to.
const TIniFile::TLine* TIniFile::findEntry(const QString& section, const QString& key) const {
    for (const TSection& s : FSections) {
        if (!isSection(s, section)) continue;
        for (const TLine& line : s.Body)
            if (line.Kind == TLine::Entry && sameName(line.Key, key)) return &line;
    }
    return nullptr;
}

// A key that is present with nothing behind '=' gives an empty text, not the default.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const TLine* line = findEntry(section, key);
    return line ? line->Value : def;
}

// Decimal is tried first, then hex behind a '$': "$1F" gives 31. Empty text, "80.5" or a number
// too large for int gives the default.
int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString text = ReadString(section, key, QString()).trimmed();
    bool ok = false;
    int v = text.toInt(&ok, 10);
    if (!ok && text.startsWith(QLatin1Char('$'))) v = text.mid(1).toInt(&ok, 16);
    return ok ? v : def;
}

// Any number other than 0 is true. A word such as "true" is no number and gives the default.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// The decimal sign is a point whatever the system's language: "9.8" is read, "9,8" gives the
// default.
double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
    bool ok = false;
    const double v = ReadString(section, key, QString()).trimmed().toDouble(&ok);
    return ok ? v : def;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    return findEntry(section, key) != nullptr;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList out;
    for (const TSection& s : FSections) {
        if (!isSection(s, section)) continue;
        for (const TLine& line : s.Body)
            if (line.Kind == TLine::Entry) out << line.Key;
    }
    return out;
}

// Entries are put together from the trimmed parts, so "a = b" is returned as "a=b". Bare lines
// come as they are; comments and blank lines are left out.
QStringList TIniFile::ReadSectionValues(const QString& section) const {
    QStringList out;
    for (const TSection& s : FSections) {
        if (!isSection(s, section)) continue;
        for (const TLine& line : s.Body) {
            if (line.Kind == TLine::Entry)
                out << line.Key + QLatin1Char('=') + line.Value;
            else if (line.Kind == TLine::Bare)
                out << line.Value;
        }
    }
    return out;
}

// Passes over erased sections and an empty top part, which put nothing in the file. Null means
// that the file has no lines yet.
TIniFile::TSection* TIniFile::lastSection() {
    for (auto s = FSections.rbegin(); s != FSections.rend(); ++s)
        if (!isGone(*s) && (s->HasHeader || !s->Body.empty())) return &*s;
    return nullptr;
}

// The search also finds an erased section, so refilling one brings it back at its old place. A new
// section goes to the end; the reference returned holds only until sections are added or removed.
TIniFile::TSection& TIniFile::sectionForWrite(const QString& name) {
    for (TSection& s : FSections)
        if (isSection(s, name)) return s;
    if (TSection* last = lastSection()) {
        TLine& line = last->Body.empty() ? last->Header : last->Body.back();
        // Without this the added text would run on in the same line, when the file ended without a
        // line end.
        if (line.Eol.isEmpty()) line.Eol = FEol;
        // A blank line between sections, as the files are laid out.
        if (line.Kind != TLine::Blank) last->Body.push_back(parseLine({}, FEol));
    }
    TSection s;
    s.HasHeader = true;
    s.Header = parseLine('[' + name.toUtf8() + ']', FEol);
    FSections.push_back(std::move(s));
    return FSections.back();
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString v = oneLine(value);
    if (const TLine* found = findEntry(section, oneLine(key).trimmed())) {
        // Values are trimmed on reading, so the comparison trims too: a difference in outer spaces
        // alone is no change.
        if (found->Value == v.trimmed()) return; // the line stays as it was written
        auto* line = const_cast<TLine*>(found);
        // The key and the spacing around '=' stay as they were.
        line->Text = line->Text.left(line->ValueAt) + v.toUtf8();
        // The text before ValueAt did not change, so the offset stays right for the next write.
        line->Value = v.trimmed();
        return;
    }
    AppendString(section, key, value);
}

// Adds a line even if the key exists already, which is what lets a section hold the same key
// twice.
void TIniFile::AppendString(const QString& section, const QString& key, const QString& value) {
    const QString k = oneLine(key).trimmed();
    const QString v = oneLine(value);
    TSection& s = sectionForWrite(oneLine(section).trimmed());
    s.Erased = false;
    // Behind the section's last line that is not blank, so the blank line that separates
    // it from the next section stays in its place.
    auto at = s.Body.end();
    while (at != s.Body.begin() && std::prev(at)->Kind == TLine::Blank) --at;
    // In a section without entries the line before the new one is the header itself, and that may
    // be the last line of the file without a line end.
    TLine& before = at == s.Body.begin() ? s.Header : *std::prev(at);
    if (before.Eol.isEmpty()) before.Eol = FEol;
    s.Body.insert(at, parseLine(k.toUtf8() + '=' + v.toUtf8(), FEol));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Seven digits hide the noise of a widened float: 9.8f is about 9.8000002 as a double and is
// written as "9.8".
void TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
    WriteString(section, key, QString::number(value, 'g', 7));
}

// Of several sections with the name, the first stays as an empty placeholder and the others are
// removed. Comment lines inside them go as well.
void TIniFile::EraseSection(const QString& section) {
    bool first = true;
    for (auto s = FSections.begin(); s != FSections.end();) {
        if (!isSection(*s, section)) {
            ++s;
        } else if (first) {
            // Kept, unwritten, as the place where later keys bring it back; with the blank
            // lines that separate it from the next section, for when it comes back.
            const auto blanks = std::find_if(s->Body.rbegin(), s->Body.rend(), [](const TLine& l) {
                                    return l.Kind != TLine::Blank;
                                }).base();
            // blanks points just behind the last line that is not blank. For an entry, a blank, an
            // entry and two blanks, the first three lines go and the last two stay.
            s->Body.erase(s->Body.begin(), blanks);
            s->Erased = true;
            first = false;
            ++s;
        } else {
            s = FSections.erase(s);
        }
    }
}

// Expects that the caller has checked Loaded(), as SettingsWrite.cpp does; here only the encoding
// can refuse the write. The whole file is replaced, not just the changed lines.
bool TIniFile::UpdateFile() {
    // Written in UTF-8 it would no longer be the file its editor saved.
    if (FEncoding == TTextEncoding::Utf16 || FEncoding == TTextEncoding::Gbk) {
        FLastError = FFileName + QStringLiteral(": ") + FEncodingNote +
                     QStringLiteral(", not written over so that it stays as it is");
        return false;
    }
    // The first write of a new installation creates its folder too.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    const TResult saved = SaveWholeFile(FFileName, Text());
    // Set after success as well, so that the message of an earlier failure does not remain.
    FLastError = saved.Message();
    return saved.Ok();
}
