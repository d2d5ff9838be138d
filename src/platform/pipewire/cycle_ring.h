// A lock-free single-producer single-consumer ring of whole IO cycles. The
// producer is PipeWire's real-time thread: push() never locks, allocates or
// makes a system call, and drops a cycle whole when it does not fit.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel::platform::pipewire {

class CycleRing {
public:
    // Room for at least `capacity` bytes of cycles (headers included).
    explicit CycleRing(size_t capacity);

    // Producer side: copies the whole cycle in, or drops it when full.
    bool push(const void* data, uint32_t size) noexcept;
    // Consumer side: the oldest cycle into `cycle`; false when empty.
    bool pop(std::vector<uint8_t>& cycle);

    size_t capacity() const { return mask_ + 1; }
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void copyIn(uint64_t at, const void* from, size_t size) noexcept;
    void copyOut(uint64_t at, void* to, size_t size) const noexcept;

    std::unique_ptr<uint8_t[]> bytes_;
    size_t mask_;
    alignas(64) std::atomic<uint64_t> head_{0};  // next byte the producer writes
    alignas(64) std::atomic<uint64_t> tail_{0};  // next byte the consumer reads
    alignas(64) std::atomic<uint64_t> dropped_{0};
};

}  // namespace quorvel::platform::pipewire
