#pragma once
// Reading every parameter group of a drive in one go, so that a backup needs no browsing of
// each group. The reads go through the one-shot list, a few at a time so that other windows'
// requests (a stop command) still find room; each reply is stored as the parameter list
// stores it. A drive that stops answering ends the read; a group the drive refuses is counted
// apart, with the exception it gave.

#include "common/Result.h"
#include "devices/DevListClass.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class TDeviceClass;
class TMainCore;

class TReadAllParams {
public:
    // Own requests waiting in the one-shot list at a time.
    static constexpr int MaxWaiting = 2;
    // A group read is written at most twice before it counts as unanswered.
    static constexpr uint8_t RetryCode = 1;
    // Groups in a row without an answer that end the read.
    static constexpr int SilentGroupsToStop = 2;
    // Times a group read goes again when another frame was taken for its answer.
    static constexpr int MaxTries = 3;

    explicit TReadAllParams(TMainCore& core);
    ~TReadAllParams();
    TReadAllParams(const TReadAllParams&) = delete;
    TReadAllParams& operator=(const TReadAllParams&) = delete;

    // Starts reading every group of dev (giving the device its group table first when it has
    // none). Fails, with the message for the user, when there is nothing to read.
    TResult Start(TDeviceClass* dev);
    // Queues what the list has room for; the window's timer calls it while reading.
    void Tick();
    // Stops reading; requests already queued are still answered and stored.
    void Cancel();

    bool Running() const { return FRunning; }
    // The drive of the last read (running or ended); null before any, or once it was deleted.
    TDeviceClass* Device() const { return FDev; }
    int GroupCount() const { return static_cast<int>(FGroups.size()); }
    int GroupsRead() const { return FRead; }
    // Groups the drive refused (an exception of its own), and those that got no answer (a
    // gateway's exception 10 or 11 among them: the drive itself did not answer).
    int GroupsRefused() const { return FRefused; }
    int GroupsUnanswered() const { return FSilent; }
    // How far the read came: "已读 3 / 12 组", with the refused and unanswered groups when
    // there are any.
    QString ProgressText() const;

    std::function<void()> OnProgress;
    // The end of a read: success when every group was read, otherwise the message naming how
    // many were.
    std::function<void(const TResult&)> OnFinished;

private:
    enum class TState : uint8_t { Pending, Waiting, Read, Refused, Silent };
    struct TGroup {
        uint16_t Addr;
        uint8_t Length;
        TState State;
        uint8_t Tries;
        uint32_t Request; // id of the read waiting, 0 for none
    };

    void feed();
    void onReply(TDeviceClass* sender, const TReply& reply);
    // A group read that ended unanswered (every try timed out).
    void onSilent(uint32_t id);
    void onException(uint32_t id, uint8_t code);
    void settle(int group, TState state);
    // Ends the read when every group is settled, otherwise queues more.
    void finishOrFeed();
    void finish(const TResult& result);
    // ", 5 refused (exception 2 illegal data address), 4 unanswered" of what is not read.
    QString notReadText() const;
    // The group whose read is request id; -1 for none.
    int groupOf(uint32_t id) const;

    TMainCore& FCore;
    TDeviceClass* FDev = nullptr;
    std::vector<TGroup> FGroups;
    size_t FNext = 0;
    int FWaiting = 0;
    int FRead = 0;
    int FSilentInRow = 0;
    int FSilent = 0;
    int FRefused = 0;
    // Exception code: groups refused with it; and the gateways' codes of unanswered groups.
    std::map<uint8_t, int> FRefusedCodes;
    std::map<uint8_t, int> FGatewayCodes;
    bool FRunning = false;
    TReplyOwner FOwner;
    TDeviceRemovalWatch FRemovalWatch;
};
