// Conversion of the mono float working signal to the 16-bit output stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvel {

class SampleRateConverter {
public:
    virtual ~SampleRateConverter() = default;
    // Pull conversion with one-shot input: takes `input` (frames at the input
    // rate), writes at most `capacity` frames and returns how many. The filter
    // state carries over to the next call; the stream is never flushed.
    virtual size_t convert(const float* input, size_t frames, int16_t* output, size_t capacity) = 0;
    // Output frames the filter holds back from the start of the stream.
    virtual size_t latency() const = 0;
};

// The speexdsp quality the output is made with (see sample_rate_converter.cpp).
constexpr int kResamplerQuality = 6;

// Nothing when the rates cannot be converted (not finite, not positive, absurd).
std::unique_ptr<SampleRateConverter> makeSampleRateConverter(double inputRate, double outputRate,
                                                             int quality = kResamplerQuality);

// A float sample in [-1, 1) as a 16-bit sample: rounded to nearest, clipped.
int16_t toInt16(float sample);

}  // namespace quorvel
