#pragma once
// Lists of handlers that others join and leave while the program runs: whoever holds a
// drive, its replies or its changes. A handler joins with Add and stays while the
// subscription it got lives; the list may go first. Handlers may leave (theirs or another's)
// while the list is being told.

#include <functional>
#include <map>
#include <memory>
#include <utility>

// Membership in a list of handlers, ended when destroyed or Reset.
class TSubscription {
public:
    TSubscription() = default;
    explicit TSubscription(std::function<void()> cancel)
        : FCancel(std::move(cancel)) {}
    TSubscription(TSubscription&& other) noexcept
        : FCancel(std::exchange(other.FCancel, nullptr)) {}
    TSubscription& operator=(TSubscription&& other) noexcept {
        if (this != &other) {
            Reset();
            FCancel = std::exchange(other.FCancel, nullptr);
        }
        return *this;
    }
    TSubscription(const TSubscription&) = delete;
    TSubscription& operator=(const TSubscription&) = delete;
    ~TSubscription() { Reset(); }

    void Reset() {
        if (const auto cancel = std::exchange(FCancel, nullptr)) cancel();
    }
    bool Active() const { return static_cast<bool>(FCancel); }

private:
    std::function<void()> FCancel;
};

// Entries by token, in the order they joined. Telling them allocates nothing, so that the
// receive path may tell its listeners at every frame.
template <class T> class TRegistry {
public:
    // Joins value; its token is what others name it by.
    [[nodiscard]] TSubscription Add(T value, int* token = nullptr) {
        const int t = FState->Next++;
        FState->Entries.emplace(t, std::make_shared<T>(std::move(value)));
        if (token) *token = t;
        std::weak_ptr<TState> state = FState;
        return TSubscription([state, t] {
            if (const auto s = state.lock()) s->Entries.erase(t);
        });
    }
    // The entry of the token, kept alive for the caller even if it leaves meanwhile.
    std::shared_ptr<T> Find(int token) const {
        const auto it = FState->Entries.find(token);
        return it == FState->Entries.end() ? nullptr : it->second;
    }
    bool Empty() const { return FState->Entries.empty(); }
    // Calls fn with each entry that was there when the call began, each looked up again
    // before its turn, so that an entry that left meanwhile is skipped.
    template <class Fn> void ForEach(Fn&& fn) {
        const std::shared_ptr<TState> keep = FState;
        const int end = keep->Next;
        int last = 0;
        for (auto it = keep->Entries.upper_bound(last);
             it != keep->Entries.end() && it->first < end; it = keep->Entries.upper_bound(last)) {
            last = it->first;
            const std::shared_ptr<T> entry = it->second; // it may leave while it runs
            fn(*entry);
        }
    }

private:
    struct TState {
        std::map<int, std::shared_ptr<T>> Entries;
        int Next = 1;
    };
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};

// Handlers told of an event with its arguments.
template <class... Args> class TSubscribers {
public:
    using THandler = std::function<void(Args...)>;
    [[nodiscard]] TSubscription Add(THandler handler) { return FHandlers.Add(std::move(handler)); }
    void Notify(Args... args) {
        if (FHandlers.Empty()) return;
        FHandlers.ForEach([&](const THandler& h) { h(args...); });
    }
    bool Empty() const { return FHandlers.Empty(); }

private:
    TRegistry<THandler> FHandlers;
};
