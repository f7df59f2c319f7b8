#pragma once
// An INI text file with the semantics the program's files were made with: a missing key or
// a value that does not parse gives the default, section lists hold every line in file
// order, and writes reach the disk only through UpdateFile.
//
// The file is kept as its lines. A write changes only the line of its key (or adds one),
// so comments, spacing, line ends, repeated keys and sections nobody writes stay byte for
// byte: installations carry hand-edited files, and a library that keeps one entry per key
// cannot give them back as they were.

#include "TextCheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    // False when the file exists but could not be read, or is binary data; LastError() then
    // says why, and nothing of it is read.
    bool Loaded() const { return FLoaded; }
    // What the file's bytes were when it is no UTF-8 text: "GBK (GB18030) text" (read as
    // such, and never written over), "some bytes are not UTF-8 text"; empty for UTF-8.
    const QString& EncodingNote() const { return FEncodingNote; }

    // Section and key names compare without regard to case. Where a key is repeated, the
    // first line counts.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The keys of a section in file order, repeated keys as often as they occur.
    QStringList ReadSection(const QString& section) const;
    // Every line of a section in file order, comments and blank lines left out: "key=value"
    // (key and value trimmed) for an entry, the trimmed text for a line without '='.
    QStringList ReadSectionValues(const QString& section) const;

    // Sets the value of the key's first line, or adds a line at the end of the section
    // (the section at the end of the file when there is none). A line break in a key or
    // value becomes a space: it would otherwise add a line of its own to the file.
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Adds a line at the end of the section even when the key is there already: for the
    // sections that are lists, written anew after EraseSection.
    void AppendString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteFloat(const QString& section, const QString& key, double value);
    // Removes the section, header included. Keys written to it afterwards bring it back in
    // its old place.
    void EraseSection(const QString& section);

    // The whole text as UpdateFile would write it.
    QByteArray Text() const;
    // Takes text as the file's content, as if it had been read.
    void SetText(const QByteArray& text);

    // Writes the file through a temporary file renamed over the old one, so a failed write
    // never leaves a half-written file. False with LastError() set when it failed.
    bool UpdateFile();
    QString LastError() const { return FLastError; }

private:
    struct TLine {
        enum TKind { Blank, Comment, Header, Entry, Bare };
        QByteArray Text; // as read, without its line end
        QByteArray Eol;  // "\n", "\r\n", or empty for a last line without one
        TKind Kind = Blank;
        QString Key;     // Entry: trimmed key; Header: trimmed section name
        QString Value;   // Entry: trimmed value; Bare: trimmed text
        int ValueAt = 0; // Entry: where the value starts in Text
    };
    struct TSection {
        bool HasHeader = false; // false only for the lines before the first header
        bool Erased = false;
        TLine Header;
        std::vector<TLine> Body;
    };

    static TLine parseLine(QByteArray text, QByteArray eol);
    static bool sameName(const QString& a, const QString& b);
    // An erased section nothing was written to since: neither its header nor its blank
    // lines are written.
    static bool isGone(const TSection& s);
    bool isSection(const TSection& s, const QString& name) const;
    const TLine* findEntry(const QString& section, const QString& key) const;
    TSection& sectionForWrite(const QString& name);
    // The section whose lines end the file as written; null for an empty file.
    TSection* lastSection();

    QString FFileName;
    QByteArray FBom;
    QByteArray FEol;                 // the line end of lines this file adds
    std::vector<TSection> FSections; // the first holds the lines before the first header
    bool FLoaded = true;
    QString FLastError;
    TTextEncoding::TKind FEncoding = TTextEncoding::Utf8;
    QString FEncodingNote;
};
