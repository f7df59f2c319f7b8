#pragma once
// Ways a file on disk gets damaged, for the tests that feed every file the program reads to
// it damaged, and the checks that the program did not write over what it could not read.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

enum class TFileKind : unsigned {
    Ini = 1,    // settings and series files: lines of key=value in [sections]
    Json = 2,   // device list, channel file
    Sqlite = 4, // parameter database
    Text = 8,   // parameter text files, waveform files
    Zip = 16,   // spreadsheets
};
constexpr unsigned AnyKind = 31;

struct TDamage {
    const char* Name;
    unsigned Kinds;    // the kinds it applies to
    unsigned Reported; // the kinds whose readers must say something about it
    unsigned Valid;    // the kinds for which the damaged file is still a good file
    std::function<QByteArray(const QByteArray& good)> Make;
    bool Unreadable = false; // the file is there but cannot be read
    // A text the message must hold besides the file's own.
    const char* Says = "";

    bool AppliesTo(TFileKind k) const { return Kinds & unsigned(k); }
    bool ReportedFor(TFileKind k) const { return Reported & unsigned(k); }
    bool ValidFor(TFileKind k) const { return Valid & unsigned(k); }
};

const std::vector<TDamage>& Damages();

// What was on disk: the bytes, or that a folder stands where the file should be.
struct TFileState {
    bool Folder = false;
    QByteArray Bytes;
};

// Puts damaged in place of the file; an unreadable file is made unreadable (its permissions
// taken away, or for root, whom permissions do not stop, a folder of its name in its place).
TFileState ApplyDamage(const QString& path, const QByteArray& damaged, bool unreadable);
// Gives the test folder back its permissions.
void RestoreReadable(const QString& path);

// Empty when the file is as it was. For a settings file that was read (lines kept), the lines
// outside the keys the program writes (writtenKeys, "Section/Key") and outside its Labels
// section must all still be there.
QString CheckFileKept(const QString& path, const TFileState& before);
QString CheckLinesKept(const QString& path, const QByteArray& before,
                       const QStringList& writtenKeys);
