#pragma once
// Ways a write to a folder fails, for the tests that check every file the program writes: a
// read-only folder, a full file system, a file size limit, and a rename that fails. Each
// blocker undoes itself when it goes. Where the machine does not allow one (a full file system
// needs the right to mount, an immutable file root), Apply says why, for the test to skip.

#include <QString>
#include <memory>
#include <sys/resource.h>

class TWriteBlocker {
public:
    enum TKind {
        ReadOnlyFolder, // no file can be made in the folder
        FullDisk,       // the folder is a small file system with no space left
        SizeLimit,      // the process may not write more than a few bytes into any file
        RenameFails,    // the file itself cannot be replaced or removed
    };
    static const char* Name(TKind kind);

    TWriteBlocker(TKind kind, const QString& folder, const QString& file);
    ~TWriteBlocker();
    TWriteBlocker(const TWriteBlocker&) = delete;
    TWriteBlocker& operator=(const TWriteBlocker&) = delete;

    // Blocks writes; an empty text when it could, else why not. The size limit is applied only
    // by LimitNow, around the write itself, since it holds for the whole process.
    QString Apply();
    void LimitNow();
    void Lift();

private:
    TKind FKind;
    QString FFolder;
    QString FFile;
    QString FHolding; // the folder's files while a small file system is mounted over it
    bool FMounted = false;
    bool FImmutable = false;
    bool FReadOnly = false;
    bool FLimited = false;
    rlimit FOldLimit{};
};
