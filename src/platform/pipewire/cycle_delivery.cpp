#include "platform/pipewire/cycle_delivery.h"

#include <chrono>
#include <thread>
#include <vector>

namespace quorvel::platform::pipewire {

void CycleDelivery::start() {
    if (running_.exchange(true)) return;
    queue_.async([self = shared_from_this()] { self->drain(); });
}

void CycleDelivery::drain() {
    std::vector<uint8_t> cycle;
    while (running()) {
        bool any = false;
        while (running() && ring_->pop(cycle)) {
            any = true;
            // One interleaved buffer: for a tap, its stereo is the last (the only) buffer.
            AudioBufferList input{AudioBuffer{channels_, uint32_t(cycle.size()), cycle.data()}};
            block_(input);
        }
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

}  // namespace quorvel::platform::pipewire
