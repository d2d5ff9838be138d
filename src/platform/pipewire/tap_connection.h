// The process-tap engine's link to the PipeWire daemon: its own thread loop,
// context and core. Everything that touches PipeWire objects runs on that
// loop's thread or under its lock (the lock is recursive).
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <mutex>

namespace quorvel::platform::pipewire {

class TapConnection {
public:
    TapConnection();  // never throws: without a daemon, connected() is false
    ~TapConnection();
    TapConnection(const TapConnection&) = delete;
    TapConnection& operator=(const TapConnection&) = delete;

    bool connected() const { return core_ != nullptr; }
    pw_thread_loop* loop() const { return loop_; }
    pw_core* core() const { return core_; }
    // Waits (lock held) until the daemon answered everything sent so far.
    bool roundTrip(int timeoutMs = 2000);
    // The graph's clock rate as the daemon announced it.
    uint32_t clockRate() const { return clockRate_; }

    class Lock {
    public:
        explicit Lock(const TapConnection& connection) : loop_(connection.loop_) {
            if (loop_) pw_thread_loop_lock(loop_);
        }
        ~Lock() {
            if (loop_) pw_thread_loop_unlock(loop_);
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pw_thread_loop* loop_;
    };

private:
    static void onInfo(void* data, const pw_core_info* info);
    static void onDone(void* data, uint32_t id, int seq);
    static void onError(void* data, uint32_t id, int seq, int res, const char* message);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    int pendingSeq_ = -1;
    bool broken_ = false;
    uint32_t clockRate_ = 48000;
};

}  // namespace quorvel::platform::pipewire
