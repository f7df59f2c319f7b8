#pragma once
// Writing a trend recording: a folder of day files ("trend-yyyyMMdd.sqlite", SQLite in WAL
// mode), one file a local day. Samples and events are kept in memory until Commit, which
// writes them in one transaction: the recorder commits every second, so a program killed
// loses at most the last second, and the file opens clean afterwards. Beside the samples,
// each file keeps the range and mean of every value a minute, so that a day opens at once.
// Nothing written is ever written over: a minute seen again (the clock set back) gets a row
// of its own. One program records in a folder at a time (a lock file says which). The
// writing, the opening of a day file included, is done on a thread of the writer's own.

#include "TrendTypes.h"
#include "common/ValueFormat.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TTrendWriter {
public:
    explicit TTrendWriter(const QString& folder);
    ~TTrendWriter(); // commits what is pending and closes
    TTrendWriter(const TTrendWriter&) = delete;
    TTrendWriter& operator=(const TTrendWriter&) = delete;

    // The installation's scaling of the analog inputs, kept in the files with the samples
    // (and used for their minutes); set before Start.
    void SetScale(const TValueScale& scale);

    // Takes the folder (creating it) and starts the writing thread, which opens the file of
    // the day of nowMs. False with LastError() when the folder cannot be made or another
    // program records in it; a lock that names no living program (empty, not a lock, or of
    // a program that ended) is taken over. A file that cannot be opened or written is found
    // by the thread: Started() turns false, with LastError().
    bool Start(int64_t nowMs);
    // Writing, and no write failed since Start.
    bool Started() const;
    // Started, and a write failed since: the writing stopped; Stop lets the folder go.
    bool Failed() const;
    // Commits what is pending, records the stop and closes; Start again to go on. After a
    // failure it only lets the lock go. False when the last commit failed too (LastError())
    // or had failed before.
    bool Stop(int64_t nowMs);
    QString Folder() const;
    QString LastError() const;
    // Commits written since the writer was made.
    uint64_t Written() const;

    // A drive the samples and events that follow belong to: the handle stays the drive's for
    // the writer's life; the same identity gives the same handle.
    int Drive(const TTrendDrive& drive);
    // A reply of the drive: n words of its monitor data from position start, at time t.
    void AddSample(int drive, uint16_t start, const uint16_t* words, int n, int64_t t);
    // An event of the drive (drive -1 for none).
    void AddEvent(int drive, TTrendEventKind kind, int64_t t, int code = 0,
                  const QString& text = {});

    // Hands what is pending to the writer's own thread, which writes it in one transaction
    // in the file of its day (a new day opens a new file, and the retention is applied then),
    // so that a slow disk never holds up the caller (the link). False with LastError() when
    // a write failed (a full disk, a file gone read-only) or the disk does not keep up:
    // what was pending is dropped, what was written before stays, the writer closes and
    // lets the folder go; Start again to go on.
    bool Commit(int64_t nowMs);
    // Waits until what was committed is written (tests, and before reading a file).
    void Flush();
    // Samples and events waiting for the next Commit.
    int Pending() const;
    // What the writer had to do on its own since last asked, for the event log: a day file
    // that could not be read when it was opened for writing (damaged, someone else's, of
    // another version) was set aside under another name, which the reader still reads as
    // part of the recording, and a new one begun. Each text names both files and why.
    QStringList TakeNotices();

    // Oldest day files removed first while the folder's recording files are older than days
    // (0: no limit) or larger than megabytes together (0: no limit); the file being written
    // is never removed. Applied at Start and at each new day.
    void SetRetention(int days, int64_t megabytes);
    // Applies the retention now; the number of files removed.
    int ApplyRetention(int64_t nowMs);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
