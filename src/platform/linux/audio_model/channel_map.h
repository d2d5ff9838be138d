// Which of the tap's two channels a tapped stream's output port feeds.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::platform::audio_model {

struct TapChannels {
    bool left = false;
    bool right = false;
};

// FL/FR to themselves, MONO and FC to both, RL/SL to FL, RR/SR to FR, LFE
// nowhere; any other position by the port's index (even left, odd right).
TapChannels tapChannelsFor(std::string_view position, uint32_t portIndex);

}  // namespace quorvel::platform::audio_model
