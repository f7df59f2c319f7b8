#pragma once
// Writing a trend recording: a folder of day files ("trend-yyyyMMdd.sqlite", SQLite in WAL
// mode), one file a local day. Samples and events are kept in memory until Commit, which
// writes them in one transaction: the recorder commits every second, so a program killed
// loses at most the last second, and the file opens clean afterwards. Beside the samples,
// each file keeps the range and mean of every value a minute, so that a day opens at once.
// Nothing written is ever written over: a minute seen again (the clock set back) gets a row
// of its own. One program records in a folder at a time (a lock file says which). The
// writing, the opening of a day file, the stop and the retention included, is done on a
// thread of the writer's own: no call of the caller's (the window's) waits for that thread
// or for the disk, except Flush and WaitClosed, which wait for it on purpose, for a bounded
// time.

#include "TrendTypes.h"
#include "common/ValueFormat.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What the hand-off dropped because the writing thread was too far behind (a disk that does
// not keep up): commits refused whole, and the replies and events they held.
struct TTrendDropped {
    uint64_t Commits = 0;
    uint64_t Replies = 0;
    uint64_t Events = 0;
};

class TTrendWriter {
public:
    // How far the writing thread may fall behind: while what it was handed first and has
    // not written yet has waited this long (by the steady clock), a commit is dropped. A
    // disk two minutes behind; a caller faster than real time (a test, a benchmark) is
    // never dropped for being fast.
    static constexpr int64_t MostBehindMs = 120000;
    // How long the end of the writer waits for its thread to write what it took (the
    // destructor, and the recorder at the end of the program).
    static constexpr int ExitWaitMs = 10000;

    explicit TTrendWriter(const QString& folder);
    // Commits what is pending and stops; waits (ExitWaitMs at most, counted from Stop) for the
    // thread to write what it took, and leaves it to finish on its own after that.
    ~TTrendWriter();
    TTrendWriter(const TTrendWriter&) = delete;
    TTrendWriter& operator=(const TTrendWriter&) = delete;

    // The installation's scaling of the analog inputs, kept in the files with the samples
    // (and used for their minutes); set before Start.
    void SetScale(const TValueScale& scale);
    // The steady clock (ms) the wait of what was handed over is told by; called by the
    // caller's calls only. Tests step their own.
    void SetSteadyClock(std::function<int64_t()> steadyMs);

    // Takes the folder (creating it) and starts the writing thread, which opens the file of
    // the day of nowMs. False with LastError() when the folder cannot be made or another
    // program records in it; a lock that names no living program (empty, not a lock, or of
    // a program that ended) is taken over. A file that cannot be opened or written is found
    // by the thread: Started() turns false, with LastError().
    bool Start(int64_t nowMs);
    // Writing, and no write failed since Start.
    bool Started() const;
    // A write failed since Start: the writing stopped, and the thread let the folder go.
    bool Failed() const;
    // Hands what is pending and the stop to the thread, which writes them, closes the file
    // and lets the folder go (Closed(), or WaitClosed()); Start again to go on, at once if
    // need be. Never waits: false only when a write had failed before (LastError()); a last
    // write that fails is Failed() once closed.
    bool Stop(int64_t nowMs);
    // No recording is open: the thread wrote the stop (or failed) and let the folder go.
    bool Closed() const;
    // Waits, timeoutMs at most, until Closed(): for the end of the program and for tests.
    bool WaitClosed(int timeoutMs = ExitWaitMs);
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
    // so that a slow disk never holds up the caller. With the thread MostBehindMs behind,
    // the replies and events pending are dropped instead and counted (Dropped()); the
    // drives and the minutes' ranges go with the next commit taken, so what was taken
    // before and what comes after are written whole. False with LastError() when a write
    // failed (a full disk, a file gone read-only): what was pending is dropped, what was
    // written before stays, the thread closes and lets the folder go; Start again to go on.
    bool Commit(int64_t nowMs);
    // Waits, timeoutMs at most, until what was handed over is written (the end of the
    // program, tests, before reading a file); false when it is not (or a write failed).
    // Flush(0) only asks.
    bool Flush(int timeoutMs = ExitWaitMs);
    // What Commit dropped since the writer was made.
    TTrendDropped Dropped() const;
    // The day file being written (or about to be), for messages.
    QString FilePath() const;
    // Samples and events waiting for the next Commit.
    int Pending() const;
    // What the writer had to do on its own since last asked, for the event log: a day file
    // that could not be read when it was opened for writing (damaged, someone else's, of
    // another version) was set aside under another name, which the reader still reads as
    // part of the recording, and a new one begun. Each text names both files and why.
    QStringList TakeNotices();

    // Oldest day files removed first while the folder's recording files are older than days
    // (0: no limit) or larger than megabytes together (0: no limit); the file being written
    // is never removed. Applied by the thread at Start and at each new day.
    void SetRetention(int days, int64_t megabytes);
    // Has the thread apply the retention now, after what was handed over before.
    void ApplyRetention(int64_t nowMs);
    // Files the retention removed since the writer was made.
    int Removed() const;

    // Called on the writing thread before each job it takes; set before the first Start.
    // Tests hold the thread there, as a disk that does not answer holds it.
    void SetJobHook(std::function<void()> hook);

private:
    struct TImpl;
    // Shared with the thread, which may outlive the writer when its disk does not answer.
    std::shared_ptr<TImpl> F;
};
