#include "platform/linux/audio_model/wake_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace quorvel::platform::audio_model {

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) close(fd_);
}

void WakeSignal::notify() noexcept {
    if (fd_ < 0) return;
    uint64_t one = 1;
    // EAGAIN only when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof one);
}

void WakeSignal::wait(std::chrono::milliseconds timeout) {
    if (fd_ < 0) {
        // Without an eventfd the consumer falls back to polling.
        std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(4)));
        return;
    }
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, int(timeout.count())) > 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(fd_, &count, sizeof count);
    }
}

}  // namespace quorvel::platform::audio_model
