#include "platform/linux/audio_model/channel_map.h"

namespace quorvel::platform::audio_model {

TapChannels tapChannelsFor(std::string_view position, uint32_t portIndex) {
    if (position == "FL" || position == "RL" || position == "SL") return {true, false};
    if (position == "FR" || position == "RR" || position == "SR") return {false, true};
    if (position == "MONO" || position == "FC") return {true, true};
    if (position == "LFE") return {false, false};
    return portIndex % 2 == 0 ? TapChannels{true, false} : TapChannels{false, true};
}

}  // namespace quorvel::platform::audio_model
