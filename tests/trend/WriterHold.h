#pragma once
// A trend writer's thread held at a job, as a disk that does not answer holds it: armed, the
// next job the thread takes waits until the test releases it. A hold that is never released
// ends by itself after Longest, and says so (Expired): whoever waited for the thread waited
// that long, and a test that would otherwise hang fails instead.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class TWriterHold {
public:
    static constexpr std::chrono::seconds Longest{10};

    // For SetJobHook (or the recorder's WriterHook); the hold outlives the writer.
    std::function<void()> Hook() {
        return [this] { hold(); };
    }
    void Arm() {
        std::lock_guard lock(FMutex);
        FArmed = true;
        FReleased = false;
    }
    // Until the thread is held (bounded by Longest too).
    bool WaitHeld() {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, Longest, [this] { return FHeld; });
    }
    void Release() {
        std::lock_guard lock(FMutex);
        FArmed = false;
        FReleased = true;
        FChanged.notify_all();
    }
    bool Held() const {
        std::lock_guard lock(FMutex);
        return FHeld;
    }
    bool Expired() const {
        std::lock_guard lock(FMutex);
        return FExpired;
    }

private:
    void hold() {
        std::unique_lock lock(FMutex);
        if (!FArmed) return;
        FArmed = false;
        FHeld = true;
        FChanged.notify_all();
        if (!FChanged.wait_for(lock, Longest, [this] { return FReleased; })) FExpired = true;
        FHeld = false;
    }

    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    bool FArmed = false;
    bool FHeld = false;
    bool FReleased = false;
    bool FExpired = false;
};
