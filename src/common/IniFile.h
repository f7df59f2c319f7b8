#pragma once
// An INI text file with the semantics the program's files were made with: a missing key or
// a value that does not parse gives the default, keys keep their file order, and writes
// reach the disk only through UpdateFile.

#include <QString>
#include <QStringList>
#include <memory>

class CSimpleIniTemplWrapper;

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    // False when the file exists but could not be read as INI text.
    bool Loaded() const { return FLoaded; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The keys of a section in file order.
    QStringList ReadSection(const QString& section) const;
    // The "key=value" lines of a section in file order.
    QStringList ReadSectionValues(const QString& section) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteFloat(const QString& section, const QString& key, double value);
    void EraseSection(const QString& section);

    // Writes the file through a temporary file renamed over the old one, so a failed write
    // never leaves a half-written file. False with LastError() set when it failed.
    bool UpdateFile();
    QString LastError() const { return FLastError; }

private:
    QString FFileName;
    std::unique_ptr<CSimpleIniTemplWrapper> FIni;
    bool FLoaded = true;
    QString FLastError;
};
