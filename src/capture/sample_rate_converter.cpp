#include "capture/sample_rate_converter.h"

#include <speex/speex_resampler.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace quorvel {
namespace {

// Rates beyond any audio interface; speex's filter would grow with the ratio.
constexpr double kMaxRate = 1'536'000.0;
// Rates are given to speex as exact fractions with this denominator.
constexpr uint32_t kRateScale = 1000;

int16_t* convertTypes(const float* input, size_t frames, int16_t* output) {
    for (size_t i = 0; i < frames; ++i) output[i] = toInt16(input[i]);
    return output + frames;
}

// Same rate: only the sample type changes.
class TypeConverter final : public SampleRateConverter {
public:
    size_t convert(const float* input, size_t frames, int16_t* output, size_t capacity) override {
        size_t count = std::min(frames, capacity);
        convertTypes(input, count, output);
        return count;
    }
    size_t latency() const override { return 0; }
};

struct ResamplerDeleter {
    void operator()(SpeexResamplerState* state) const { speex_resampler_destroy(state); }
};
using Resampler = std::unique_ptr<SpeexResamplerState, ResamplerDeleter>;

class SpeexConverter final : public SampleRateConverter {
public:
    explicit SpeexConverter(Resampler resampler) : resampler_(std::move(resampler)) {}

    size_t convert(const float* input, size_t frames, int16_t* output, size_t capacity) override {
        if (scratch_.size() < capacity) scratch_.resize(capacity);
        size_t produced = 0;
        // speex works in chunks; keep feeding until the cycle's input is used up
        // or the output is full. Input that does not fit is dropped, as a pull
        // converter handed a full output buffer would leave it unread.
        while (frames > 0 && produced < capacity) {
            spx_uint32_t taken = spx_uint32_t(std::min<size_t>(frames, UINT32_MAX));
            spx_uint32_t made = spx_uint32_t(std::min<size_t>(capacity - produced, UINT32_MAX));
            speex_resampler_process_float(resampler_.get(), 0, input, &taken, scratch_.data() + produced, &made);
            if (taken == 0 && made == 0) break;
            input += taken;
            frames -= taken;
            produced += made;
        }
        convertTypes(scratch_.data(), produced, output);
        return produced;
    }

    size_t latency() const override { return size_t(speex_resampler_get_output_latency(resampler_.get())); }

private:
    Resampler resampler_;
    std::vector<float> scratch_;
};

bool usableRate(double rate) { return std::isfinite(rate) && rate >= 1.0 && rate <= kMaxRate; }

}  // namespace

int16_t toInt16(float sample) {
    float scaled = sample * 32768.0f;
    if (!(scaled > -32768.0f)) return scaled != scaled ? 0 : -32768;  // NaN is silence
    if (scaled >= 32767.0f) return 32767;
    return int16_t(std::lrint(scaled));
}

std::unique_ptr<SampleRateConverter> makeSampleRateConverter(double inputRate, double outputRate, int quality) {
    if (!usableRate(inputRate) || !usableRate(outputRate)) return nullptr;
    if (inputRate == outputRate) return std::make_unique<TypeConverter>();
    // Fractional rates (44 099.5 Hz) stay exact as fractions over kRateScale.
    auto inScaled = uint64_t(std::llround(inputRate * kRateScale));
    auto outScaled = uint64_t(std::llround(outputRate * kRateScale));
    uint64_t divisor = std::gcd(inScaled, outScaled);
    inScaled /= divisor;
    outScaled /= divisor;
    if (inScaled > UINT32_MAX || outScaled > UINT32_MAX) return nullptr;
    int error = RESAMPLER_ERR_SUCCESS;
    Resampler resampler(speex_resampler_init_frac(
        1, spx_uint32_t(inScaled), spx_uint32_t(outScaled), spx_uint32_t(std::lround(inputRate)),
        spx_uint32_t(std::lround(outputRate)), quality, &error));
    if (!resampler || error != RESAMPLER_ERR_SUCCESS) return nullptr;
    return std::make_unique<SpeexConverter>(std::move(resampler));
}

}  // namespace quorvel
