// A single-producer, single-consumer ring of whole audio cycles. The producer
// is PipeWire's real-time thread: push takes no lock, allocates nothing and
// makes no system call. A cycle that does not fit is dropped whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvel::platform::pipewire {

class CycleRing {
public:
    explicit CycleRing(size_t capacitySamples) : cells_(capacitySamples) {}
    CycleRing(const CycleRing&) = delete;
    CycleRing& operator=(const CycleRing&) = delete;

    // Producer. `fill(float* into)` writes exactly `samples` samples.
    template <typename Fill>
    bool push(uint32_t samples, Fill&& fill) {
        const size_t capacity = cells_.size();
        const size_t need = size_t(samples) + 1;
        size_t head = head_.load(std::memory_order_relaxed);
        const size_t tail = tail_.load(std::memory_order_acquire);
        const size_t free = capacity - (head - tail);
        size_t position = head % capacity;
        const size_t linear = capacity - position;
        if (need > linear) {
            // The record would cross the end: mark the rest as skipped, start over at 0.
            if (linear + need > free) return dropOne();
            writeHeader(position, kSkip);
            head += linear;
            position = 0;
        } else if (need > free) {
            return dropOne();
        }
        writeHeader(position, samples);
        fill(&cells_[position + 1]);
        head_.store(head + need, std::memory_order_release);
        return true;
    }

    // Consumer. Replaces `into` with the oldest cycle; false when there is none.
    bool pop(std::vector<float>& into) {
        const size_t capacity = cells_.size();
        size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t head = head_.load(std::memory_order_acquire);
        if (tail == head) return false;
        size_t position = tail % capacity;
        uint32_t samples = readHeader(position);
        if (samples == kSkip) {
            tail += capacity - position;
            position = 0;
            samples = readHeader(0);
        }
        into.assign(cells_.begin() + long(position + 1), cells_.begin() + long(position + 1 + samples));
        tail_.store(tail + samples + 1, std::memory_order_release);
        return true;
    }

    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t kSkip = 0xffffffffu;
    bool dropOne() {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    void writeHeader(size_t position, uint32_t value) { std::memcpy(&cells_[position], &value, sizeof value); }
    uint32_t readHeader(size_t position) const {
        uint32_t value;
        std::memcpy(&value, &cells_[position], sizeof value);
        return value;
    }

    std::vector<float> cells_;
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace quorvel::platform::pipewire
