// The PCM stream's timeline. Every byte a capture writes to stdout goes
// through here, so that while the source delivers nothing (its device gone,
// the audio server restarting) silence keeps the stream at 32 000 bytes per
// second of wall time: owners compute timestamps from byte counts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>

namespace quorvel {

class Timeline {
public:
    using Clock = std::chrono::steady_clock;
    explicit Timeline(Clock::time_point start = Clock::now());

    // The source's audio, written now. Any thread.
    void writeAudio(const void* data, size_t bytes);
    // Once the source has been quiet for longer than `quiet`: silence for the
    // wall time since its last audio (or the last silence). Never waits for a
    // write under way, which a stalled stdout may hold up for good.
    void fillGap(Clock::time_point now, Clock::duration quiet);
    // When the source's audio was last written (the start, before any).
    // Never waits, not even for a stalled write.
    Clock::time_point lastAudio() const;

private:
    std::mutex mutex_;  // held while writing
    std::atomic<Clock::rep> lastAudio_;
    Clock::time_point coveredUntil_;  // wall time the stream accounts for so far
};

}  // namespace quorvel
