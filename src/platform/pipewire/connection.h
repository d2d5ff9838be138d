// One connection to the PipeWire daemon, served by its own pw_thread_loop.
// Everything that touches PipeWire objects runs either on that loop's thread
// (events) or under its lock (`Connection::Lock`).
//
// A connection that breaks (the daemon restarts or dies) is made again on the
// loop thread: at once, then every kReconnectInterval, for as long as the
// Connection lives; a connection that could not be made at all is tried the
// same way. The owner's handlers run on the loop thread around each attempt:
// `lost` while the old core still exists (destroy every object made on it
// there), `made` once a new core is connected.
#pragma once

#include <pipewire/pipewire.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace quorvel::platform::pipewire {

class Connection {
public:
    Connection();  // never throws; connected() tells whether a daemon answered the connect
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static constexpr auto kReconnectInterval = std::chrono::milliseconds(250);

    // Under the lock; the handlers must not outlive the connection's owner.
    void setHandlers(std::function<void()> lost, std::function<void()> made);

    // True while the core connection exists and has not failed. Call under the lock.
    bool connected() const { return core_ != nullptr && !broken_; }
    pw_core* core() const { return core_; }
    pw_thread_loop* loop() const { return loop_; }

    // Holds the loop lock for its scope.
    class Lock {
    public:
        explicit Lock(const Connection& connection) : loop_(connection.loop_) {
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

    // A core sync: returns once the daemon has answered everything sent before
    // it, false on timeout or a lost connection. Call under the lock.
    bool roundTrip(std::chrono::milliseconds timeout);
    // Waits for a signal from the loop thread, at most until `deadline`. Call under the lock.
    bool waitUntil(const timespec& deadline);
    timespec deadlineIn(std::chrono::milliseconds timeout) const;
    // Wakes every waiter. Called on the loop thread.
    void signal() { pw_thread_loop_signal(loop_, false); }

private:
    static void onDone(void* data, uint32_t id, int seq);
    static void onError(void* data, uint32_t id, int seq, int res, const char* message);
    static void onReconnect(void* data, uint64_t expirations);
    // Under the lock: connects a new core; false when no daemon answered.
    bool connect();
    void disconnect();
    void scheduleReconnect(std::chrono::nanoseconds delay);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    bool broken_ = false;
    int lastDone_ = -1;
    spa_source* reconnectTimer_ = nullptr;
    std::function<void()> lost_, made_;
};

}  // namespace quorvel::platform::pipewire
