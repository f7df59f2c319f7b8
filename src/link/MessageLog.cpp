/*
 * Keeps messages in the order they were added and walks a banner through them, one turn at a time.
 * Adding a message already held refreshes it in place; NextShowMess spends its showing count and
 * removes it once that is used up. MessShowIndex is the banner's position, shared by the walk and
 * by the removal that makes room.
 */
#include "MessageLog.h"

#include <algorithm>

TMessLog::TMessLog(TNow now)
    : FNow(std::move(now)) {}

void TMessLog::AddMess(const QString& info, const QString& name, uint8_t fault, uint8_t showCount) {
    // An empty text marks a fault record, and those come in through AppendMess.
    if (info.isEmpty()) return;
    const QDateTime t = now();
    for (TMess& m : MessList) {
        if (m.bFault == fault && m.sName == name && m.sInfo == info) {
            m.ISShow = true;
            m.Retired = false;
            // Only the last time moves on: dTime keeps the first occurrence, and the showing count
            // starts afresh.
            m.eTime = t;
            m.bType = showCount;
            return;
        }
    }
    TMess m;
    m.sName = name;
    m.sInfo = info;
    m.bFault = fault;
    m.bType = showCount;
    m.dTime = t;
    m.eTime = t;
    m.ISShow = true;
    AppendMess(std::move(m));
}

void TMessLog::AppendMess(TMess m) {
    if (static_cast<int>(MessList.size()) >= MaxMess) makeRoom();
    MessList.push_back(std::move(m));
}

void TMessLog::makeRoom() {
    const auto oldest = std::find_if(MessList.begin(), MessList.end(),
                                     [](const TMess& m) { return !IsFaultRecord(m); });
    // A log of nothing but fault records grows past the limit rather than lose one.
    if (oldest == MessList.end()) return;
    const int pos = static_cast<int>(oldest - MessList.begin());
    MessList.erase(oldest);
    // With the banner at 5 and message 2 removed, the one shown is now at 4.
    if (pos < MessShowIndex) --MessShowIndex;
}

bool TMessLog::ClearMess() {
    const bool had = !MessList.empty();
    MessList.clear();
    return had;
}

// The pointer holds only until a message is added to or removed from the list.
TMess* TMessLog::GetMess(int index) {
    if (index < 0 || index >= static_cast<int>(MessList.size())) return nullptr;
    return &MessList[static_cast<size_t>(index)];
}

const TMess* TMessLog::GetMess(int index) const {
    return const_cast<TMessLog*>(this)->GetMess(index);
}

int TMessLog::RetireMess(const std::function<bool(const TMess&)>& which) {
    int n = 0;
    for (TMess& m : MessList)
        if (!m.Retired && which(m)) {
            m.Retired = true;
            ++n;
        }
    return n;
}

bool TMessLog::NextShowMess() {
    if (MessList.empty()) return false;
    int pos = MessShowIndex;
    const int steps = static_cast<int>(MessList.size());
    for (int step = 0; step < steps; ++step) {
        ++pos;
        if (pos >= static_cast<int>(MessList.size())) pos = 0;
        TMess& m = MessList[static_cast<size_t>(pos)];
        if (!m.ISShow || m.Retired) continue;
        MessShowIndex = pos;
        if (m.bType >= ShowAlways) return true;
        // A count of 2 gives two turns, 2 to 1 and 1 to 0; the third removes the message.
        if (m.bType > 0) {
            --m.bType;
            return true;
        }
        MessList.erase(MessList.begin() + pos);
        if (MessList.empty()) return false;
        // The message that moved into the freed position is not looked at again now.
    }
    return false;
}
