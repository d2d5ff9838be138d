#include "capture/timeline.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cli/globals.h"

namespace quorvel {
namespace {

constexpr int64_t kFramesPerSecond = 16000;
constexpr size_t kBytesPerFrame = 2;

}  // namespace

Timeline::Timeline(Clock::time_point start) : lastAudio_(start.time_since_epoch().count()), coveredUntil_(start) {}

void Timeline::writeAudio(const void* data, size_t bytes) {
    std::lock_guard lock(mutex_);
    out.write(data, bytes);
    coveredUntil_ = Clock::now();
    lastAudio_.store(coveredUntil_.time_since_epoch().count(), std::memory_order_release);
}

void Timeline::fillGap(Clock::time_point now, Clock::duration quiet) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock || now - lastAudio() < quiet) return;
    auto gap = std::chrono::duration_cast<std::chrono::nanoseconds>(now - coveredUntil_).count();
    int64_t frames = gap * kFramesPerSecond / 1000000000;
    if (frames <= 0) return;
    std::vector<uint8_t> silence(size_t(frames) * kBytesPerFrame, 0);
    out.write(silence.data(), silence.size());
    // Exactly the time the frames cover, so rounding never accumulates.
    coveredUntil_ += std::chrono::nanoseconds(frames * 1000000000 / kFramesPerSecond);
}

Timeline::Clock::time_point Timeline::lastAudio() const {
    return Clock::time_point(Clock::duration(lastAudio_.load(std::memory_order_acquire)));
}

}  // namespace quorvel
