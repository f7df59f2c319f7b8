#pragma once
// Records, while the bus is polled, every monitor reply of every drive with its time, the
// changes of the drives' state seen on the wire (run, stop, trip, reset, silent, answering
// again; the state each is in when recording begins), the fault records read from them and
// the clock being set, into a trend recording folder. Written once a second (Tick); a write
// that fails stops the recording with an event message naming the file and the reason,
// never the polling, lets the folder go, and it is tried again every RetrySeconds. The
// writing is done on the writer's thread: a disk that does not keep up never holds up the
// polling or the window; what it cannot take is dropped and counted (Dropped()), and said.

#include "TrendTypes.h"
#include "TrendWriter.h"

#include "common/Subscribers.h"
#include "common/ValueFormat.h"

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

class TCommLayer;
class TDevList;
class TDeviceClass;
class TParamDb;

// Where an installation records: the settings' folder (below the installation when relative),
// or Data/Trend of the installation. appDir ends with its separator.
QString TrendFolderOf(const QString& settingsFolder, const QString& appDir);

class TTrendRecorder {
public:
    // db may be null: the values are then named by their position.
    TTrendRecorder(TDevList& list, TCommLayer& comm, TParamDb* db, bool english);
    ~TTrendRecorder();
    TTrendRecorder(const TTrendRecorder&) = delete;
    TTrendRecorder& operator=(const TTrendRecorder&) = delete;

    // The wall clock in milliseconds since the epoch, and a clock that nobody sets (it moves
    // on through a suspend as well); tests set their own.
    std::function<int64_t()> NowMs;
    std::function<int64_t()> SteadyMs;
    // The installation's scaling of the analog inputs (TMainCore::Scale), as the monitor
    // panel shows them: kept in the recording. Set before Start.
    TValueScale Scale;
    // A drive not heard for this long, or for three of its poll cycles when they are
    // longer, is recorded as silent.
    int SilentSeconds = 5;
    // How long after a failed write recording is tried again.
    int RetrySeconds = 30;
    // The wall clock moving this much more or less than the steady one between two ticks
    // was set: an event.
    static constexpr int64_t ClockJumpMs = 2000;
    // Told every text the recorder puts into the event log (drivectl prints them).
    std::function<void(const QString&)> OnMessage;
    // Called on the writing thread before each job; set before Start. Tests hold the thread
    // there, as a disk that does not answer holds it.
    std::function<void()> WriterHook;

    // Starts recording into the folder; false with LastError() when it cannot (an event
    // message says so too, and it is tried again as after a failed write).
    bool Start(const QString& folder, int days, int64_t megabytes);
    // The end of the recording (of the program, of drivectl record): what the writer took is
    // written first, TTrendWriter::ExitWaitMs at most; a last write that fails is said.
    void Stop();
    bool Recording() const;
    QString Folder() const;
    QString LastError() const;
    // The times recording stopped since Start because a write failed (each said in the
    // event log): drivectl record's exit status.
    int Failures() const { return FFailures; }
    // What the writer dropped since Start because the disk did not keep up (said in the
    // event log when it begins, and with these counts when it ends).
    TTrendDropped Dropped() const;

    // Once a second: state changes and new fault records become events, and what is
    // pending is written; after a failure, the retry.
    void Tick();
    // Waits, timeoutMs at most, until what the last Tick handed over is written (tests that
    // step time: a write that failed is then seen by the next Tick); false when it is not.
    bool Flush(int timeoutMs = TTrendWriter::ExitWaitMs);

private:
    // What the recording last said of a drive (by its serial), and what was seen of it
    // since.
    struct TKnown {
        QString Key;
        size_t Slices = 0;
        int Handle = -1;
        int Look = -1; // a TDriveLook, -1 before the first (the state at start)
        uint16_t Fault = 0;
        int64_t SinceWall = 0; // recording of the drive began
        int64_t SinceSteady = 0;
        int64_t HeardWall = -1; // its last reply
        int64_t HeardSteady = -1;
        int64_t AnswerWall = -1; // its first reply since it was silent (or since the start)
        int64_t AnswerSteady = -1;
        int64_t StateSteady = -1; // its last reply of a state register
        int64_t StateWall = -1;
        int64_t TripSteady = -1; // tripped, its fault code not read yet, since
        int64_t TripWall = -1;
        bool Silent = false; // judged silent, no reply since
        bool PendingOnline = false;
        int64_t BlockSteady = -1;   // the last reply of its first monitor block
        std::deque<int64_t> Cycles; // the times between those replies, the newest last
    };

    bool begin(int64_t now);
    int driveOf(TDeviceClass& dev);
    TKnown& known(TDeviceClass& dev);
    int64_t silentMs(const TKnown& k) const;
    QString stateWord(const TDeviceClass& dev, int look) const;
    void reply(TDeviceClass* dev, uint16_t reg);
    void wentSilent(TKnown& k);
    void stateEvents(int64_t now, int64_t steady);
    void faultRecords(int64_t now);
    void clockCheck(int64_t now, int64_t steady);
    void failed(const QString& why);
    void tell(const QString& text, uint8_t showCount);
    void tellNotices();
    void dropsSeen(bool ending);

    TDevList& FList;
    TCommLayer& FComm;
    TParamDb* FDb;
    bool FEnglish;
    std::unique_ptr<TTrendWriter> FWriter;
    QString FFolder;
    int FDays = 0;
    int64_t FMegaBytes = 0;
    QString FError;
    QString FToldError; // the failure the event log holds, not said again on each retry
    int FFailures = 0;
    TTrendDropped FDropped;  // of the writer that was, once it is gone
    TTrendDropped FDropSeen; // at the last tick
    TTrendDropped FDropFrom; // when the drops began
    bool FDropping = false;
    int64_t FRetryAt = -1; // steady time of the next try; -1 while recording
    // Started again after a failure; it goes on once a commit is written (Written() beyond
    // this).
    bool FResuming = false;
    uint64_t FResumeCommits = 0;
    int64_t FStartSteady = 0;
    int64_t FLastWall = -1;
    int64_t FLastSteady = -1;
    TSubscription FReplies;
    std::map<int, TKnown> FKnown;
    std::set<std::tuple<QString, int, uint16_t, uint16_t>> FFaultsSeen;
};
