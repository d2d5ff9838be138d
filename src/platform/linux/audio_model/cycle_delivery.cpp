#include "platform/linux/audio_model/cycle_delivery.h"

#include <chrono>
#include <vector>

namespace quorvel::platform::audio_model {
namespace {

// How long the task sleeps on an empty ring before it looks again on its own;
// cycles and stop() wake it earlier.
constexpr auto kIdleWait = std::chrono::milliseconds(500);

}  // namespace

void CycleDelivery::start() {
    if (running_.exchange(true)) return;
    queue_.async([self = shared_from_this()] { self->drain(); });
}

void CycleDelivery::stop() {
    running_.store(false, std::memory_order_release);
    ring_->wakeConsumer();
}

void CycleDelivery::drain() {
    // One consumer per ring: a delivery started while an earlier one on the
    // same ring still finishes its last cycle waits for it to let go.
    while (!ring_->claimConsumer()) {
        if (!running()) return;
        ring_->waitForCycles(kIdleWait);
    }
    std::vector<uint8_t> cycle;
    uint32_t rate = 0;
    while (running()) {
        while (running() && ring_->pop(cycle, &rate)) deliver(cycle, rate);
        if (running()) ring_->waitForCycles(kIdleWait);
    }
    ring_->releaseConsumer();
    ring_->wakeConsumer();  // a delivery waiting for the claim takes over at once
}

void CycleDelivery::deliver(std::vector<uint8_t>& cycle, uint32_t rate) {
    std::vector<uint8_t>* bytes = &cycle;
    if (adapter_ && rate != 0 && rate != adapter_->announcedRate()) {
        if (!adapter_->convert(cycle.data(), cycle.size(), rate, converted_)) return;
        bytes = &converted_;
    }
    if (bytes->empty()) return;
    // One interleaved buffer: for a tap, its stereo is the last (the only) buffer.
    AudioBufferList input{AudioBuffer{channels_, uint32_t(bytes->size()), bytes->data()}};
    block_(input);
}

}  // namespace quorvel::platform::audio_model
