// A lock-free single-producer single-consumer ring of whole IO cycles. The
// producer is the audio server's real-time thread: push() never locks or allocates,
// drops a cycle whole when it does not fit, and makes one non-blocking system
// call only when the ring's content grows past the wake-up size, to wake the
// consumer, which sleeps while the ring holds less. A wake-up size of one
// byte wakes it on every cycle into an empty ring; a larger one lets it take
// several cycles per wake-up. Only one consumer may pop at a time: whoever
// pops holds the ring's consumer claim.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/audio_model/wake_signal.h"

namespace quorvel::platform::audio_model {

class CycleRing {
public:
    // Room for at least `capacity` bytes of cycles (headers included).
    explicit CycleRing(size_t capacity, size_t wakeBytes = 1);

    // Producer side: copies the whole cycle in, or drops it when full.
    // `rate` is the rate the graph ran the cycle at, 0 when not told.
    bool push(const void* data, uint32_t size, uint32_t rate = 0) noexcept;
    // Consumer side: the oldest cycle into `cycle` (its rate into `rate`); false when empty.
    bool pop(std::vector<uint8_t>& cycle, uint32_t* rate = nullptr);
    // Consumer side: returns once the ring holds the wake-up size,
    // wakeConsumer() was called, or `timeout` passed.
    void waitForCycles(std::chrono::milliseconds timeout);
    // Any thread: ends the consumer's wait early (to stop it, for one).
    void wakeConsumer() noexcept { wake_.notify(); }
    // The right to pop: true for one holder at a time until released.
    bool claimConsumer() noexcept { return !claimed_.exchange(true, std::memory_order_acquire); }
    void releaseConsumer() noexcept { claimed_.store(false, std::memory_order_release); }

    size_t capacity() const { return mask_ + 1; }
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void copyIn(uint64_t at, const void* from, size_t size) noexcept;
    void copyOut(uint64_t at, void* to, size_t size) const noexcept;

    std::unique_ptr<uint8_t[]> bytes_;
    size_t mask_;
    uint64_t wakeBytes_;
    alignas(64) std::atomic<uint64_t> head_{0};  // next byte the producer writes
    alignas(64) std::atomic<uint64_t> tail_{0};  // next byte the consumer reads
    alignas(64) std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> claimed_{false};
    WakeSignal wake_;
};

}  // namespace quorvel::platform::audio_model
