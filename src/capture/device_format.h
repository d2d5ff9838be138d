// The device's stream format, read from its 40-byte stream description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/audio_hardware.h"

namespace quorvel {

enum class SampleType { float32, int16, other };

class DeviceFormat {
public:
    // Nothing for a description that is not a representable linear PCM layout.
    static std::optional<DeviceFormat> from(const platform::AudioStreamBasicDescription& description);

    double sampleRate() const { return description_.mSampleRate; }
    uint32_t channelCount() const { return description_.mChannelsPerFrame; }
    bool isInterleaved() const;
    SampleType sampleType() const;
    // Bytes of one frame in one buffer: all channels when interleaved, one otherwise.
    uint32_t bytesPerFrame() const { return description_.mBytesPerFrame; }
    std::string description() const;

private:
    explicit DeviceFormat(const platform::AudioStreamBasicDescription& description) : description_(description) {}
    platform::AudioStreamBasicDescription description_;
};

}  // namespace quorvel
