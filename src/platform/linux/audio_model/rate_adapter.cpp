#include "platform/linux/audio_model/rate_adapter.h"

#include <speex/speex_resampler.h>

#include <cstring>

namespace quorvel::platform::audio_model {
namespace {

// The servers' rates stay within this; anything else is a broken position.
constexpr uint32_t kHighestRate = 768000;

}  // namespace

void RateAdapter::Release::operator()(SpeexResamplerState_* state) const { speex_resampler_destroy(state); }

RateAdapter::RateAdapter(uint32_t channels, uint32_t announcedRate)
    : channels_(channels), announcedRate_(announcedRate) {}

RateAdapter::~RateAdapter() = default;

bool RateAdapter::convert(const uint8_t* bytes, size_t size, uint32_t rate, std::vector<uint8_t>& out) {
    out.clear();
    if (rate == 0 || rate > kHighestRate || channels_ == 0) return false;
    if (rate != inputRate_ || !resampler_) {
        int error = 0;
        resampler_.reset(speex_resampler_init(channels_, rate, announcedRate_, SPEEX_RESAMPLER_QUALITY_DEFAULT, &error));
        if (!resampler_ || error != RESAMPLER_ERR_SUCCESS) {
            resampler_.reset();
            return false;
        }
        speex_resampler_skip_zeros(resampler_.get());
        inputRate_ = rate;
    }
    const size_t frameBytes = channels_ * sizeof(float);
    spx_uint32_t inFrames = spx_uint32_t(size / frameBytes);
    spx_uint32_t outFrames = spx_uint32_t(uint64_t(inFrames) * announcedRate_ / rate + 16);
    out.resize(size_t(outFrames) * frameBytes);
    speex_resampler_process_interleaved_float(resampler_.get(), reinterpret_cast<const float*>(bytes), &inFrames,
                                              reinterpret_cast<float*>(out.data()), &outFrames);
    out.resize(size_t(outFrames) * frameBytes);
    return true;
}

}  // namespace quorvel::platform::audio_model
