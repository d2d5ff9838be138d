// The delivery side of an IO procedure: a task on the caller's serial queue
// that takes whole interleaved cycles out of a ring filled by the real-time
// thread, in order, and runs the block on each. It sleeps until the ring
// holds kDeliveryBatchMs of audio (or its wait times out) and then takes
// everything there is. A block that blocks
// (a stalled standard output) only lets the ring fill up; the real-time
// thread then drops whole cycles. Deliveries sharing a ring take turns: only
// the one holding the ring's consumer claim pops.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/audio_hardware.h"
#include "platform/linux/audio_model/cycle_ring.h"
#include "platform/linux/audio_model/rate_adapter.h"
#include "platform/serial_queue.h"

namespace quorvel::platform::audio_model {

// How much audio the ring gathers before it wakes the delivery: one wake-up
// per ~100 ms (pw-record's default latency), not one per graph cycle.
constexpr uint32_t kDeliveryBatchMs = 100;
constexpr size_t deliveryWakeBytes(uint32_t rate, uint32_t frameBytes) {
    return size_t(rate) * frameBytes * kDeliveryBatchMs / 1000;
}

class CycleDelivery : public std::enable_shared_from_this<CycleDelivery> {
public:
    // With an `announcedRate`, float cycles that ran at another rate are
    // converted to it first; without one, cycles are handed on as they are.
    CycleDelivery(std::shared_ptr<CycleRing> ring, uint32_t channels, SerialQueue& queue, AudioDeviceIOBlock block,
                  uint32_t announcedRate = 0)
        : ring_(std::move(ring)), channels_(channels), queue_(queue), block_(std::move(block)),
          adapter_(announcedRate ? std::make_unique<RateAdapter>(channels, announcedRate) : nullptr) {}

    void start();
    // Returns at once; the task ends after the cycle it may be running.
    void stop();
    bool running() const { return running_.load(std::memory_order_acquire); }

private:
    void drain();
    void deliver(std::vector<uint8_t>& cycle, uint32_t rate);

    std::shared_ptr<CycleRing> ring_;
    uint32_t channels_;
    SerialQueue& queue_;
    AudioDeviceIOBlock block_;
    std::unique_ptr<RateAdapter> adapter_;  // used by the draining task only
    std::vector<uint8_t> converted_;
    std::atomic<bool> running_{false};
};

}  // namespace quorvel::platform::audio_model
