#include "capture/device_format.h"

#include <cmath>
#include <cstdio>

namespace quorvel {

using namespace platform;

namespace {

// Enough channels for any real device; a larger count is a corrupt description.
constexpr uint32_t kMaxChannels = 64;

bool consistent(const AudioStreamBasicDescription& d) {
    if (d.mFormatID != kAudioFormatLinearPCM) return false;
    if (!std::isfinite(d.mSampleRate) || d.mSampleRate <= 0) return false;
    if (d.mChannelsPerFrame == 0 || d.mChannelsPerFrame > kMaxChannels) return false;
    if (d.mFramesPerPacket != 1) return false;
    if (d.mBitsPerChannel == 0 || d.mBitsPerChannel % 8 != 0) return false;
    if (d.mBytesPerFrame == 0 || d.mBytesPerPacket != d.mBytesPerFrame) return false;
    bool interleaved = (d.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    uint32_t channelsPerBuffer = interleaved ? d.mChannelsPerFrame : 1;
    // Samples may sit in wider containers (24 bits in 4 bytes), never narrower ones.
    if (d.mBytesPerFrame % channelsPerBuffer != 0) return false;
    if (d.mBytesPerFrame / channelsPerBuffer * 8 < d.mBitsPerChannel) return false;
    bool isFloat = d.mFormatFlags & kAudioFormatFlagIsFloat;
    if (isFloat && d.mBitsPerChannel != 32 && d.mBitsPerChannel != 64) return false;
    return true;
}

}  // namespace

std::optional<DeviceFormat> DeviceFormat::from(const AudioStreamBasicDescription& description) {
    if (!consistent(description)) return std::nullopt;
    return DeviceFormat(description);
}

bool DeviceFormat::isInterleaved() const {
    return (description_.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
}

SampleType DeviceFormat::sampleType() const {
    const auto& d = description_;
    uint32_t channelsPerBuffer = (d.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? 1 : d.mChannelsPerFrame;
    bool packed = d.mBytesPerFrame == channelsPerBuffer * d.mBitsPerChannel / 8;
    // Samples are read in the machine's own (little-endian) byte order only.
    if (!packed || (d.mFormatFlags & kAudioFormatFlagIsBigEndian)) return SampleType::other;
    if ((d.mFormatFlags & kAudioFormatFlagIsFloat) && d.mBitsPerChannel == 32) return SampleType::float32;
    if (!(d.mFormatFlags & kAudioFormatFlagIsFloat) && (d.mFormatFlags & kAudioFormatFlagIsSignedInteger) &&
        d.mBitsPerChannel == 16)
        return SampleType::int16;
    return SampleType::other;
}

std::string DeviceFormat::description() const {
    const auto& d = description_;
    std::string type;
    switch (sampleType()) {
    case SampleType::float32: type = "Float32"; break;
    case SampleType::int16: type = "Int16"; break;
    case SampleType::other: {
        bool isFloat = d.mFormatFlags & kAudioFormatFlagIsFloat;
        bool isSigned = d.mFormatFlags & kAudioFormatFlagIsSignedInteger;
        type = std::string(isFloat ? "Float" : isSigned ? "Int" : "UInt") + std::to_string(d.mBitsPerChannel) +
               " in " + std::to_string(d.mBytesPerFrame) + "-byte frames" +
               ((d.mFormatFlags & kAudioFormatFlagIsBigEndian) ? ", big-endian" : "");
        break;
    }
    }
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.15g", d.mSampleRate);
    return std::to_string(d.mChannelsPerFrame) + " ch, " + rate + " Hz, " + type + ", " +
           (isInterleaved() ? "interleaved" : "deinterleaved");
}

}  // namespace quorvel
