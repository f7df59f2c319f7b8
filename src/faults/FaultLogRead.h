#pragma once
// One read of the fault log a drive keeps (its last three faults, entries A newest, B, C): the
// first request brings the three codes and entry A's data words, then each older entry is read
// on its own while it holds a fault. This holds which registers come next and turns the
// replies into records; the caller sends the requests, however it talks to the drive.

#include <array>
#include <cstdint>
#include <vector>

class TFaultLogRead {
public:
    static constexpr int EntryCount = 3;
    // Registers read for entry A: the three codes and its eight data words.
    static constexpr uint16_t FirstReadCount = 11;
    static constexpr uint16_t EntryReadCount = 8;

    // The request to send next: its first register and how many it reads.
    struct TRequest {
        uint16_t Register = 0;
        uint16_t Count = 0;
    };
    // One entry: eight data words, then the code.
    using TRecord = std::array<uint16_t, 9>;

    // The request whose reply Take() expects; only while the log is not Done().
    TRequest Next() const;
    // The words of the reply to Next(), register by register. False, taking nothing, when the
    // reply holds fewer words than were read or the log is done.
    bool Take(const std::vector<uint16_t>& words);
    // Every entry that holds a fault was read (none, when the newest code is 0).
    bool Done() const { return FDone; }

    // The entries' codes, newest first, once the first reply was taken; a code register
    // counts by its low byte only.
    const std::array<uint16_t, EntryCount>& Codes() const { return FCodes; }
    // The entries read so far, newest first.
    const std::vector<TRecord>& Records() const { return FRecords; }

private:
    std::array<uint16_t, EntryCount> FCodes{};
    std::vector<TRecord> FRecords;
    bool FDone = false;
};
