// What a node's Format or EnumFormat param says about its raw audio.
#pragma once

#include <spa/pod/pod.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel::platform::pipewire {

struct RawAudioFormat {
    uint32_t rate = 0;                 // 0 when the param names none
    uint32_t channels = 0;
    std::vector<uint32_t> positions;   // SPA_AUDIO_CHANNEL_*, may be empty
};

// Reads rate, channels and positions from an audio Format/EnumFormat object;
// a choice counts as its default value. Nothing when it is not raw audio.
std::optional<RawAudioFormat> parseRawAudioFormat(const spa_pod* param);

}  // namespace quorvel::platform::pipewire
