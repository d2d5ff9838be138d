// A wake-up the real-time thread gives a waiting consumer: an eventfd, so
// notify() is one non-blocking write that never locks or allocates, and a
// notification given before the consumer waits is not lost.
#pragma once

#include <chrono>

namespace quorvel::platform::audio_model {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread, the real-time one included.
    void notify() noexcept;
    // Returns once notified (clearing it) or after `timeout`.
    void wait(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
};

}  // namespace quorvel::platform::audio_model
