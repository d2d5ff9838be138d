// A repeating timer on its own thread: the first tick one interval after
// construction, then one every interval, on a fixed schedule (no leeway, no
// drift). Ticks never overlap. Cancelling does not wait for a tick under way.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

class RepeatingTimer {
public:
    RepeatingTimer(std::chrono::steady_clock::duration interval, std::function<void()> handler);
    ~RepeatingTimer();  // cancels
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quorvel
