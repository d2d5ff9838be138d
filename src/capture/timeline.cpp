#include "capture/timeline.h"

#include <algorithm>
#include <vector>

#include "base/globals.h"

namespace quorvel {
namespace {

constexpr int64_t kFramesPerSecond = 16000;
constexpr size_t kBytesPerFrame = 2;

int64_t framesIn(std::chrono::nanoseconds span) { return span.count() * kFramesPerSecond / 1000000000; }

}  // namespace

Timeline::Timeline(Clock::time_point start) : start_(start), lastAudio_(start.time_since_epoch().count()) {}

int64_t Timeline::framesBehind(Clock::time_point now, size_t pending) const {
    return framesIn(now - start_) - int64_t((written_ + pending) / kBytesPerFrame);
}

void Timeline::writeSilence(int64_t frames) {
    if (frames <= 0) return;
    std::vector<uint8_t> silence(size_t(frames) * kBytesPerFrame, 0);
    out.write(silence.data(), silence.size());
    written_ += silence.size();
}

void Timeline::writeAudio(const void* data, size_t bytes) {
    std::lock_guard lock(mutex_);
    writing_.store(true, std::memory_order_release);
    auto now = Clock::now();
    // Audio that arrives late still brings the time it covers: only what is
    // missing beyond it, after a pause in arrivals, was a gap.
    bool paused = now - lastAudio() > kCatchUp;
    if (paused && framesBehind(now, bytes) > framesIn(kCatchUp))
        writeSilence(framesBehind(now, bytes) - framesIn(kKeep));
    out.write(data, bytes);
    written_ += bytes;
    lastAudio_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    writing_.store(false, std::memory_order_release);
}

void Timeline::fillGap(Clock::time_point now, Clock::duration quiet) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock || now - lastAudio() < quiet) return;
    int64_t behind = framesBehind(now, 0);
    if (behind > framesIn(kKeep)) writeSilence(behind - framesIn(kKeep));
}

Timeline::Clock::time_point Timeline::lastAudio() const {
    return Clock::time_point(Clock::duration(lastAudio_.load(std::memory_order_acquire)));
}

}  // namespace quorvel
