#pragma once
// Records, while the bus is polled, every monitor reply of every drive with its time, the
// drives' state changes (run, stop, trip, silent, answering again) and the fault records read
// from them, into a trend recording folder. Written once a second (Tick); a write that fails
// stops the recording with an event message, never the polling, and it is tried again a
// little later.

#include "TrendTypes.h"

#include "common/Subscribers.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

class TCommLayer;
class TDevList;
class TDeviceClass;
class TParamDb;
class TTrendWriter;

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

    // The wall clock in milliseconds since the epoch; tests set their own.
    std::function<int64_t()> NowMs;
    // A drive not heard for this long is recorded as silent.
    int SilentSeconds = 5;
    // How long after a failed write recording is tried again.
    int RetrySeconds = 30;

    // Starts recording into the folder; false with LastError() when it cannot (an event
    // message says so too).
    bool Start(const QString& folder, int days, int64_t megabytes);
    void Stop();
    bool Recording() const;
    QString Folder() const;
    QString LastError() const;

    // Once a second: state changes and new fault records become events, and what is
    // pending is written.
    void Tick();

private:
    int driveOf(TDeviceClass& dev);
    void reply(TDeviceClass* dev, uint16_t reg);
    void stateEvents(int64_t now);
    void faultRecords(int64_t now);
    void failed(const QString& why);

    TDevList& FList;
    TCommLayer& FComm;
    TParamDb* FDb;
    bool FEnglish;
    std::unique_ptr<TTrendWriter> FWriter;
    QString FFolder;
    int FDays = 0;
    int64_t FMegaBytes = 0;
    QString FError;
    int64_t FRetryAt = -1;
    TSubscription FReplies;
    // What each drive was last recorded as, by its serial: identity, handle, and look.
    struct TKnown {
        QString Key;
        size_t Slices = 0;
        int Handle = -1;
        int Look = -1;
    };
    std::map<int, TKnown> FKnown;
    std::set<std::tuple<QString, int, uint16_t, uint16_t>> FFaultsSeen;
};
