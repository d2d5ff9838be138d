// The delivery side of an IO procedure: a task on the caller's serial queue
// that takes whole interleaved cycles out of a ring filled by the real-time
// thread, in order, and runs the block on each. A block that blocks (a stalled standard output) only
// lets the ring fill up; the real-time thread then drops whole cycles.
#pragma once

#include <atomic>
#include <memory>

#include "platform/audio_hardware.h"
#include "platform/pipewire/cycle_ring.h"
#include "platform/serial_queue.h"

namespace quorvel::platform::pipewire {

class CycleDelivery : public std::enable_shared_from_this<CycleDelivery> {
public:
    CycleDelivery(std::shared_ptr<CycleRing> ring, uint32_t channels, SerialQueue& queue, AudioDeviceIOBlock block)
        : ring_(std::move(ring)), channels_(channels), queue_(queue), block_(std::move(block)) {}

    void start();
    // Returns at once; the task ends after the cycle it may be running.
    void stop() { running_.store(false, std::memory_order_release); }
    bool running() const { return running_.load(std::memory_order_acquire); }

private:
    void drain();

    std::shared_ptr<CycleRing> ring_;
    uint32_t channels_;
    SerialQueue& queue_;
    AudioDeviceIOBlock block_;
    std::atomic<bool> running_{false};
};

}  // namespace quorvel::platform::pipewire
