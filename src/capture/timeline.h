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
    // it: a pause since the last write ended, not time spent waiting on a
    // slow owner (that audio waited in the ring and arrives now). Any thread.
    void writeAudio(const void* data, size_t bytes);
    // Once the source has been quiet for longer than `quiet`: silence up to
    // kKeep behind wall time. Never waits for a write under way, which a
    // stalled stdout may hold up for good.
    void fillGap(Clock::time_point now, Clock::duration quiet);
    // When the last write of the source's audio ended (the start, before
    // any). Never waits, not even for a stalled write.
    Clock::time_point lastAudio() const;
    // True while a write waits on stdout: then the source is not quiet, the
    // owner is slow, and what comes meanwhile waits in the delivery's ring.
    bool writing() const { return writing_.load(std::memory_order_acquire); }

private:
    // Under the lock: frames the stream lacks at `now`, after `pending` more.
    int64_t framesBehind(Clock::time_point now, size_t pending) const;
    void writeSilence(int64_t frames);

    const Clock::time_point start_;
    std::mutex mutex_;  // held while writing
    uint64_t written_ = 0;  // bytes, audio and silence
    std::atomic<Clock::rep> lastAudio_;
    std::atomic<bool> writing_{false};
};

}  // namespace quorvel
