// Cycles the graph ran at another rate than the tap announced: converted to
// the announced rate, tone and level kept, also across a rate switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/audio_model/rate_adapter.h"
#include "support/signal_analysis.h"

namespace quorvel::testing {
namespace {

using platform::audio_model::RateAdapter;

constexpr uint32_t kAnnounced = 48000;
constexpr double kTone = 1000;
constexpr double kLevel = 0.5;

// `seconds` of the tone at `rate`, as interleaved stereo float cycles of 1024
// frames, converted; the left channel of what came out.
std::vector<double> convertedTone(RateAdapter& adapter, uint32_t rate, double seconds) {
    const size_t total = size_t(seconds * rate);
    std::vector<double> left;
    std::vector<uint8_t> out;
    for (size_t start = 0; start < total; start += 1024) {
        auto mono = sine(kTone, rate, std::min<size_t>(1024, total - start), kLevel, start);
        std::vector<float> stereo(2 * mono.size());
        for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
        EXPECT_TRUE(adapter.convert(reinterpret_cast<const uint8_t*>(stereo.data()), stereo.size() * sizeof(float),
                                    rate, out));
        std::vector<float> frames(out.size() / sizeof(float));
        std::memcpy(frames.data(), out.data(), out.size());
        for (size_t i = 0; i + 1 < frames.size(); i += 2) left.push_back(frames[i]);
    }
    return left;
}

struct RateCase {
    std::string name;
    uint32_t rate;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class PipeWireRateAdapter : public ::testing::TestWithParam<RateCase> {};

TEST_P(PipeWireRateAdapter, KeepsToneLevelAndDuration) {
    RateAdapter adapter(2, kAnnounced);
    auto left = convertedTone(adapter, GetParam().rate, 1.0);
    // One second in, one second out, but for the resampler's short delay.
    EXPECT_NEAR(double(left.size()), kAnnounced, kAnnounced * 0.01);
    ASSERT_GT(left.size(), kAnnounced / 2);
    size_t from = left.size() / 4, to = left.size() * 3 / 4;
    EXPECT_NEAR(peakFrequency(left, from, to, kAnnounced, 900, 1100, 2), kTone, 4);
    EXPECT_NEAR(rms(left, from, to), kLevel / std::sqrt(2.0), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Rates, PipeWireRateAdapter,
                         ::testing::Values(RateCase{"CD44100", 44100}, RateCase{"Studio96000", 96000},
                                           RateCase{"Low32000", 32000}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

TEST(PipeWireRateAdapterSwitch, ARateChangeMidStreamRebuildsTheConverter) {
    RateAdapter adapter(2, kAnnounced);
    auto first = convertedTone(adapter, 44100, 0.5);
    auto second = convertedTone(adapter, 96000, 0.5);
    for (const auto* part : {&first, &second}) {
        ASSERT_GT(part->size(), kAnnounced / 4);
        size_t from = part->size() / 4, to = part->size() * 3 / 4;
        EXPECT_NEAR(peakFrequency(*part, from, to, kAnnounced, 900, 1100, 2), kTone, 4);
    }
}

TEST(PipeWireRateAdapterSwitch, ABrokenRateGivesNothing) {
    RateAdapter adapter(2, kAnnounced);
    std::vector<float> stereo(2048, 0.25f);
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(adapter.convert(reinterpret_cast<const uint8_t*>(stereo.data()), stereo.size() * 4, 0, out));
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace quorvel::testing
