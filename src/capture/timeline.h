// The PCM stream's timeline. Every byte a capture writes to stdout goes
// through here, so that while the source delivers nothing (its device gone,
// a reader being made again, the audio server restarting) silence keeps the
// stream at 32 000 bytes per second of wall time: owners compute timestamps
// from byte counts. The stream runs up to kCatchUp behind wall time (the
// source's own latency); a gap beyond that is filled down to kKeep.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace quorvel {

class Timeline {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kCatchUp = std::chrono::milliseconds(300);
    static constexpr auto kKeep = std::chrono::milliseconds(150);

    explicit Timeline(Clock::time_point start = Clock::now());

    // The source's audio, written now; silence first when a gap came before
    // it. Any thread.
    void writeAudio(const void* data, size_t bytes);
    // Once the source has been quiet for longer than `quiet`: silence up to
    // kKeep behind wall time. Never waits for a write under way, which a
    // stalled stdout may hold up for good.
    void fillGap(Clock::time_point now, Clock::duration quiet);
    // When the source's audio was last written (the start, before any).
    // Never waits, not even for a stalled write.
    Clock::time_point lastAudio() const;

private:
    // Under the lock: frames the stream lacks at `now`, after `pending` more.
    int64_t framesBehind(Clock::time_point now, size_t pending) const;
    void writeSilence(int64_t frames);

    const Clock::time_point start_;
    std::mutex mutex_;  // held while writing
    uint64_t written_ = 0;  // bytes, audio and silence
    std::atomic<Clock::rep> lastAudio_;
};

}  // namespace quorvel
