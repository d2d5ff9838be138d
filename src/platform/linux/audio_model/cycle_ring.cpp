#include "platform/linux/audio_model/cycle_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvel::platform::audio_model {

CycleRing::CycleRing(size_t capacity, size_t wakeBytes)
    : bytes_(new uint8_t[std::bit_ceil(std::max<size_t>(capacity, 64))]()),
      mask_(std::bit_ceil(std::max<size_t>(capacity, 64)) - 1),
      wakeBytes_(std::clamp<uint64_t>(wakeBytes, 1, mask_ / 2)) {}

void CycleRing::copyIn(uint64_t at, const void* from, size_t size) noexcept {
    size_t start = size_t(at & mask_);
    size_t first = std::min(size, capacity() - start);
    std::memcpy(bytes_.get() + start, from, first);
    std::memcpy(bytes_.get(), static_cast<const uint8_t*>(from) + first, size - first);
}

void CycleRing::copyOut(uint64_t at, void* to, size_t size) const noexcept {
    size_t start = size_t(at & mask_);
    size_t first = std::min(size, capacity() - start);
    std::memcpy(to, bytes_.get() + start, first);
    std::memcpy(static_cast<uint8_t*>(to) + first, bytes_.get(), size - first);
}

namespace {

// Each record: its size, the rate it ran at, then its bytes.
struct RecordHeader {
    uint32_t size;
    uint32_t rate;
};

}  // namespace

bool CycleRing::push(const void* data, uint32_t size, uint32_t rate) noexcept {
    uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t tail = tail_.load(std::memory_order_acquire);
    uint64_t needed = sizeof(RecordHeader) + uint64_t(size);
    if (capacity() - (head - tail) < needed) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    RecordHeader header{size, rate};
    copyIn(head, &header, sizeof header);
    copyIn(head + sizeof header, data, size);
    // Sequentially consistent with the consumer's tail store and head load:
    // either the consumer sees this cycle before it sleeps, or we see how
    // much it left, and wake it when this cycle brings the content past the
    // wake-up size.
    head_.store(head + needed, std::memory_order_seq_cst);
    uint64_t left = tail_.load(std::memory_order_seq_cst);
    if (head - left < wakeBytes_ && head + needed - left >= wakeBytes_) wake_.notify();
    return true;
}

void CycleRing::waitForCycles(std::chrono::milliseconds timeout) {
    if (head_.load(std::memory_order_seq_cst) - tail_.load(std::memory_order_relaxed) >= wakeBytes_) return;
    wake_.wait(timeout);
}

bool CycleRing::pop(std::vector<uint8_t>& cycle, uint32_t* rate) {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    uint64_t head = head_.load(std::memory_order_seq_cst);
    if (head == tail) return false;
    RecordHeader header{};
    copyOut(tail, &header, sizeof header);
    cycle.resize(header.size);
    copyOut(tail + sizeof header, cycle.data(), header.size);
    if (rate) *rate = header.rate;
    tail_.store(tail + sizeof header + header.size, std::memory_order_seq_cst);
    return true;
}

}  // namespace quorvel::platform::audio_model
