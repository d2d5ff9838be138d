// One connection to a PulseAudio server (or pipewire-pulse), served by its
// own pa_threaded_mainloop. Everything that touches libpulse objects runs
// either on that loop's thread (callbacks) or under its lock
// (`Context::Lock`; the loop's lock is recursive).
//
// The server is never started on the user's behalf (no autospawn). A
// connection that fails or ends is made again on the loop thread: at once,
// then every kReconnectInterval for as long as the Context lives. The
// owner's handlers run on the loop thread: `lost` while the old context
// still exists (drop every stream made on it there), `made` once a new one
// is ready.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>

namespace quorvel::platform::pulse {

class Context {
public:
    // Never throws; waits at most kFirstConnectWait for a server to answer.
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static constexpr auto kReconnectInterval = std::chrono::milliseconds(250);
    static constexpr auto kFirstConnectWait = std::chrono::milliseconds(1000);

    // Under the lock: ends the connection for good (no reconnect); pending
    // requests are dropped without their callbacks.
    void close();

    // Under the lock; the handlers must not outlive the context's owner.
    void setHandlers(std::function<void()> lost, std::function<void()> made);

    // True while a connection is ready. Call under the lock.
    bool connected() const { return context_ != nullptr && ready_; }
    pa_context* context() const { return context_; }
    pa_threaded_mainloop* loop() const { return loop_; }
    pa_mainloop_api* api() const { return loop_ ? pa_threaded_mainloop_get_api(loop_) : nullptr; }

    class Lock {
    public:
        explicit Lock(const Context& context) : loop_(context.loop_) {
            if (loop_) pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() {
            if (loop_) pa_threaded_mainloop_unlock(loop_);
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Under the lock: waits until `operation` is done (its callback must call
    // signal()), false on timeout or a lost connection. Takes the operation.
    bool wait(pa_operation* operation, std::chrono::milliseconds timeout);
    // Under the lock: waits for one signal from the loop thread, at most `timeout`.
    bool waitFor(std::chrono::milliseconds timeout);
    // Wakes every waiter. On the loop thread.
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }

private:
    static void onState(pa_context* context, void* data);
    static void onReconnect(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* data);
    bool connect();  // under the lock: false when the attempt failed at once
    void disconnect();
    void scheduleReconnect(std::chrono::milliseconds delay);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    pa_time_event* reconnectTimer_ = nullptr;
    std::function<void()> lost_, made_;
};

}  // namespace quorvel::platform::pulse
