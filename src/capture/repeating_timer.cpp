#include "capture/repeating_timer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel {

struct RepeatingTimer::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
};

RepeatingTimer::RepeatingTimer(std::chrono::steady_clock::duration interval, std::function<void()> handler)
    : state_(std::make_shared<State>()) {
    // Detached: the thread owns what it uses, so a handler may release the
    // timer's owner, and with it the timer, from inside a tick.
    std::thread([state = state_, interval, handler = std::move(handler)] {
        auto next = std::chrono::steady_clock::now() + interval;
        for (;;) {
            {
                std::unique_lock lock(state->mutex);
                if (state->wake.wait_until(lock, next, [&] { return state->cancelled; })) return;
            }
            handler();
            next += interval;
        }
    }).detach();
}

RepeatingTimer::~RepeatingTimer() { cancel(); }

void RepeatingTimer::cancel() {
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
    }
    state_->wake.notify_all();
}

}  // namespace quorvel
