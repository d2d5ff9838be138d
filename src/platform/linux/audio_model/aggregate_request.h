// What an aggregate device description asks for, read the same way on every
// audio server: its own UID, the output device it is bound to, the tap it
// delivers and whether it follows the default output.
#pragma once

#include <optional>
#include <string>

#include "platform/audio_hardware.h"

namespace quorvel::platform::audio_model {

struct AggregateRequest {
    std::string uid;
    std::string mainUID;              // "master": the output device's UID
    std::string tapUUID;              // the first entry of "taps"
    bool followsDefault = false;      // "followdefault": the default output, whichever it is now
};

// Nothing when "uid", "master" or a tap's "uid" is missing.
std::optional<AggregateRequest> readAggregateRequest(const AggregateDeviceDescription& description);

// A process tap's format: stereo F32 interleaved at `rate`.
AudioStreamBasicDescription tapFormat(uint32_t rate);

}  // namespace quorvel::platform::audio_model
