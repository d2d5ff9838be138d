// Brings interleaved float cycles from the rate the graph ran them at to the
// rate a tap announced, so a graph switched to another rate (44.1 kHz, a
// forced rate) loses nothing but the resampler's few milliseconds. The
// resampler is made when a cycle's rate first differs and made again when
// that rate changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct SpeexResamplerState_;

namespace quorvel::platform::audio_model {

class RateAdapter {
public:
    RateAdapter(uint32_t channels, uint32_t announcedRate);
    ~RateAdapter();
    RateAdapter(const RateAdapter&) = delete;
    RateAdapter& operator=(const RateAdapter&) = delete;

    uint32_t announcedRate() const { return announcedRate_; }
    // `bytes` of whole frames at `rate` into `out`, at the announced rate.
    // False when the rate is unusable; `out` is then empty.
    bool convert(const uint8_t* bytes, size_t size, uint32_t rate, std::vector<uint8_t>& out);

private:
    struct Release {
        void operator()(SpeexResamplerState_* state) const;
    };

    uint32_t channels_;
    uint32_t announcedRate_;
    uint32_t inputRate_ = 0;
    std::unique_ptr<SpeexResamplerState_, Release> resampler_;
};

}  // namespace quorvel::platform::audio_model
