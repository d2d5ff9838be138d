#include "platform/pulse/stereo_mix.h"

#include <algorithm>
#include <string_view>

#include "platform/linux/audio_model/channel_map.h"

namespace quorvel::platform::pulse {
namespace {

std::string_view shortName(pa_channel_position_t position) {
    switch (position) {
    case PA_CHANNEL_POSITION_MONO: return "MONO";
    case PA_CHANNEL_POSITION_FRONT_LEFT: return "FL";
    case PA_CHANNEL_POSITION_FRONT_RIGHT: return "FR";
    case PA_CHANNEL_POSITION_FRONT_CENTER: return "FC";
    case PA_CHANNEL_POSITION_LFE: return "LFE";
    case PA_CHANNEL_POSITION_REAR_LEFT: return "RL";
    case PA_CHANNEL_POSITION_REAR_RIGHT: return "RR";
    case PA_CHANNEL_POSITION_SIDE_LEFT: return "SL";
    case PA_CHANNEL_POSITION_SIDE_RIGHT: return "SR";
    default: return "";
    }
}

}  // namespace

std::vector<std::pair<bool, bool>> stereoRoutes(const pa_channel_map& map) {
    std::vector<std::pair<bool, bool>> routes;
    for (uint32_t channel = 0; channel < map.channels; ++channel) {
        auto feeds = audio_model::tapChannelsFor(shortName(map.map[channel]), channel);
        routes.emplace_back(feeds.left, feeds.right);
    }
    return routes;
}

void StereoMix::add(uint64_t key, const std::vector<std::pair<bool, bool>>& routes, const float* samples,
                    size_t frames) {
    auto& queue = queues_[key];
    const size_t channels = routes.size();
    for (size_t frame = 0; frame < frames; ++frame) {
        float left = 0, right = 0;
        for (size_t channel = 0; channel < channels; ++channel) {
            float sample = samples[frame * channels + channel];
            if (routes[channel].first) left += sample;
            if (routes[channel].second) right += sample;
        }
        queue.push_back(left);
        queue.push_back(right);
    }
    while (queue.size() >= size_t(blockFrames_) * 2) {
        out_.assign(size_t(blockFrames_) * 2, 0.0f);
        for (auto& [other, pending] : queues_) {
            size_t take = std::min(pending.size(), out_.size());
            for (size_t i = 0; i < take; ++i) out_[i] += pending[i];
            pending.erase(pending.begin(), pending.begin() + long(take));
        }
        block_(out_.data(), blockFrames_);
    }
}

}  // namespace quorvel::platform::pulse
