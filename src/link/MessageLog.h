#pragma once
// The event log: link, file and database errors and device fault records, shown one after
// another by the main window's banner.

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Showing counts: 1..99 turns left, 100 and above always, 0 removes at the next turn.
constexpr uint8_t ShowAlways = 100;
constexpr uint8_t ShowFaultRecord = 101;
constexpr uint8_t ShowReceiveErr = 15;
constexpr uint8_t ShowBrief = 20;

struct TMess {
    QString sName;
    QString sInfo;
    std::array<uint16_t, 8> w_Val{};
    uint8_t bFault = 0;
    uint8_t bType = 0;
    QDateTime dTime;
    QDateTime eTime;
    bool ISShow = true;
    // What it says no longer holds (a port that answers again, a trip that was reset): out of
    // the banner, still in the log. Apart from ISShow, which the user sets.
    bool Retired = false;
    // A drive's fault record: the drive's name and series when it was read, so that a drive
    // deleted or changed since does not rename history.
    QString sDevName;
    QString sSeries;
};

class TMessLog {
public:
    // Messages the log holds; only a log of fault records alone goes past it.
    static constexpr int MaxMess = 999;
    using TNow = std::function<QDateTime()>;

    explicit TMessLog(TNow now = &QDateTime::currentDateTime);

    std::vector<TMess> MessList;
    int MessShowIndex = 0;

    // Adds a message, or refreshes the first one with the same fault, source and text.
    void AddMess(const QString& info, const QString& name, uint8_t fault, uint8_t showCount);
    // Appends m as it is (a drive's fault record is filed this way). When the log is full, the
    // oldest message that is no fault record goes to make room: the newest messages are kept,
    // and a fault record read from a drive is never lost to the limit.
    void AppendMess(TMess m);
    // A drive's fault record: the one kind of message without a text.
    static bool IsFaultRecord(const TMess& m) { return m.sInfo.isEmpty(); }
    // Deletes all messages; true when there was at least one.
    bool ClearMess();
    // The messages that pass which leave the banner (what they said no longer holds); they
    // stay in the log. The number that left. Added again, a message is back.
    int RetireMess(const std::function<bool(const TMess&)>& which);
    // The message at index, or nullptr.
    TMess* GetMess(int index);
    const TMess* GetMess(int index) const;
    // Moves the banner on; true when MessShowIndex names a message to show.
    bool NextShowMess();

    QDateTime now() const { return FNow(); }

private:
    // Drops the oldest message that is no fault record, keeping the banner on the message it
    // shows.
    void makeRoom();

    TNow FNow;
};
