// Mixes the record streams of one tap onto FL/FR: each stream's frames are
// mapped by the channel map rule (channel_map.h) into a queue of its own,
// and the sum goes out in blocks once any queue holds a block. Streams of
// one application run on one clock, so their queues fill at the same pace;
// a stream that has less than a block (it started late, or its input is
// corked) adds what it has. On the loop thread only.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace quorvel::platform::pulse {

// Which of FL/FR each position of `map` feeds, as (left, right) per channel.
std::vector<std::pair<bool, bool>> stereoRoutes(const pa_channel_map& map);

class StereoMix {
public:
    using Block = std::function<void(const float* stereo, size_t frames)>;
    StereoMix(uint32_t blockFrames, Block block) : blockFrames_(blockFrames), block_(std::move(block)) {}

    // `frames` of `channels`-channel audio from stream `key`.
    void add(uint64_t key, const std::vector<std::pair<bool, bool>>& routes, const float* samples, size_t frames);
    void forget(uint64_t key) { queues_.erase(key); }

private:
    uint32_t blockFrames_;
    Block block_;
    std::map<uint64_t, std::deque<float>> queues_;  // interleaved stereo
    std::vector<float> out_;
};

}  // namespace quorvel::platform::pulse
