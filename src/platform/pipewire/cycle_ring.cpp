#include "platform/pipewire/cycle_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvel::platform::pipewire {

CycleRing::CycleRing(size_t capacity)
    : bytes_(new uint8_t[std::bit_ceil(std::max<size_t>(capacity, 64))]()),
      mask_(std::bit_ceil(std::max<size_t>(capacity, 64)) - 1) {}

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

bool CycleRing::push(const void* data, uint32_t size) noexcept {
    uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t tail = tail_.load(std::memory_order_acquire);
    uint64_t needed = sizeof(uint32_t) + uint64_t(size);
    if (capacity() - (head - tail) < needed) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    copyIn(head, &size, sizeof size);
    copyIn(head + sizeof size, data, size);
    head_.store(head + needed, std::memory_order_release);
    return true;
}

bool CycleRing::pop(std::vector<uint8_t>& cycle) {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    uint64_t head = head_.load(std::memory_order_acquire);
    if (head == tail) return false;
    uint32_t size = 0;
    copyOut(tail, &size, sizeof size);
    cycle.resize(size);
    copyOut(tail + sizeof size, cycle.data(), size);
    tail_.store(tail + sizeof size + size, std::memory_order_release);
    return true;
}

}  // namespace quorvel::platform::pipewire
