#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/sample_rate_converter.h"
#include "support/signal_analysis.h"

namespace quorvel {
namespace {

using testing::decibels;
using testing::rms;
using testing::sine;
using testing::zeroCrossingFrequency;

// Converts `input` in cycles of `cycle` frames, with the reader's capacity rule.
std::vector<double> convertInCycles(SampleRateConverter& converter, const std::vector<float>& input, double rate,
                                    size_t cycle, std::vector<size_t>* perCycle = nullptr) {
    std::vector<double> result;
    std::vector<int16_t> output;
    for (size_t at = 0; at < input.size(); at += cycle) {
        size_t frames = std::min(cycle, input.size() - at);
        output.resize(size_t(std::trunc(double(frames) * 16000.0 / rate)) + 32);
        size_t made = converter.convert(input.data() + at, frames, output.data(), output.size());
        if (perCycle) perCycle->push_back(made);
        for (size_t i = 0; i < made; ++i) result.push_back(output[i] / 32768.0);
    }
    return result;
}

struct RateCase {
    double rate;
    size_t cycle;
};

class ResamplerQuality : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResamplerQuality, OneKilohertzKeepsFrequencyAndLevel) {
    auto [rate, cycle] = GetParam();
    auto converter = makeSampleRateConverter(rate, 16000);
    ASSERT_TRUE(converter);
    auto output = convertInCycles(*converter, sine(1000, rate, size_t(rate) * 2, 0.5), rate, cycle);
    ASSERT_GT(output.size(), 30000u);
    size_t from = 1000, to = output.size() - 100;
    EXPECT_NEAR(zeroCrossingFrequency(output, from, to, 16000), 1000.0, 0.01);
    EXPECT_NEAR(decibels(rms(output, from, to) * std::sqrt(2.0) / 0.5), 0.0, 0.1);
}

TEST_P(ResamplerQuality, ToneThatWouldAliasIsRejected) {
    auto [rate, cycle] = GetParam();
    // 12 kHz would fold onto 4 kHz; below 24 kHz take a tone near Nyquist instead.
    double tone = rate >= 24000 ? 12000 : rate * 0.45;
    auto converter = makeSampleRateConverter(rate, 16000);
    ASSERT_TRUE(converter);
    // Full scale: anything the filter lets through must show above the 16-bit floor.
    auto output = convertInCycles(*converter, sine(tone, rate, size_t(rate) * 2, 1.0), rate, cycle);
    double level = rms(output, 1000, output.size()) * std::sqrt(2.0);
    double rejection = level > 0 ? -decibels(level) : std::numeric_limits<double>::infinity();
    EXPECT_GE(rejection, 96.0);
}

// Where a step from silence to `level` reaches half its height, in output frames.
size_t halfStep(const std::vector<double>& output, double level) {
    for (size_t i = 0; i < output.size(); ++i)
        if (output[i] >= level / 2) return i;
    return output.size();
}

TEST_P(ResamplerQuality, SixtySecondsGiveTheFullCountDelayedByAConstantLatency) {
    auto [rate, cycle] = GetParam();
    auto converter = makeSampleRateConverter(rate, 16000);
    ASSERT_TRUE(converter);
    std::vector<float> minute(size_t(rate) * 60, 0.25f);
    auto output = convertInCycles(*converter, minute, rate, cycle);
    // Nothing is flushed and nothing held back beyond the filter's delay: the
    // last `latency` frames of input are still inside the filter at the end.
    EXPECT_NEAR(double(output.size()), 960000.0, 1.0);
    EXPECT_NEAR(double(halfStep(output, 0.25)), double(converter->latency()), 2.0);
    EXPECT_LE(converter->latency(), 64u);  // about 3 ms
    // The same however the input is cut into cycles.
    auto other = makeSampleRateConverter(rate, 16000);
    auto differentCycles = convertInCycles(*other, minute, rate, 4096);
    EXPECT_EQ(differentCycles.size(), output.size());
    EXPECT_EQ(halfStep(differentCycles, 0.25), halfStep(output, 0.25));
}

INSTANTIATE_TEST_SUITE_P(DeviceRates, ResamplerQuality,
                         ::testing::Values(RateCase{48000, 480}, RateCase{44100, 512}, RateCase{96000, 1024},
                                           RateCase{22050, 256}),
                         [](const auto& info) {
                             return std::to_string(int(info.param.rate)) + "Hz" + std::to_string(info.param.cycle);
                         });

TEST(Resampler, FortyEightKilohertzGivesExactlyOneThirdPerCycle) {
    auto converter = makeSampleRateConverter(48000, 16000);
    ASSERT_TRUE(converter);
    std::vector<size_t> perCycle;
    convertInCycles(*converter, sine(440, 48000, 480 * 200, 0.3), 48000, 480, &perCycle);
    for (size_t made : perCycle) EXPECT_EQ(made, 160u);
}

TEST(Resampler, SameRateOnlyChangesTheSampleType) {
    auto converter = makeSampleRateConverter(16000, 16000);
    ASSERT_TRUE(converter);
    std::vector<float> input{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f};
    std::vector<int16_t> output(input.size() + 32);
    ASSERT_EQ(converter->convert(input.data(), input.size(), output.data(), output.size()), input.size());
    EXPECT_EQ(std::vector<int16_t>(output.begin(), output.begin() + 6),
              (std::vector<int16_t>{0, 16384, -16384, 32767, -32768, 8192}));
}

TEST(Resampler, UnusableRatesAreRefused) {
    for (double rate : {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e12, 0.5})
        EXPECT_FALSE(makeSampleRateConverter(rate, 16000)) << rate;
    EXPECT_TRUE(makeSampleRateConverter(44099.5, 16000));
    EXPECT_TRUE(makeSampleRateConverter(8000, 16000));
}

TEST(Resampler, QualityIsTheLowestMeetingTheTargets) {
    // Quality 5 lets the passband sag by more than 0.1 dB near 7 kHz.
    auto lower = makeSampleRateConverter(48000, 16000, kResamplerQuality - 1);
    ASSERT_TRUE(lower);
    auto output = convertInCycles(*lower, sine(7000, 48000, 96000, 0.5), 48000, 480);
    EXPECT_GT(std::fabs(decibels(rms(output, 1000, output.size() - 100) * std::sqrt(2.0) / 0.5)), 0.1);
    auto chosen = makeSampleRateConverter(48000, 16000);
    output = convertInCycles(*chosen, sine(7000, 48000, 96000, 0.5), 48000, 480);
    EXPECT_LE(std::fabs(decibels(rms(output, 1000, output.size() - 100) * std::sqrt(2.0) / 0.5)), 0.1);
}

struct RoundingCase {
    float sample;
    int16_t expected;
};

class SampleRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(SampleRounding, RoundsToNearestAndClips) {
    EXPECT_EQ(toInt16(GetParam().sample), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleRounding,
    ::testing::Values(RoundingCase{0.0f, 0}, RoundingCase{1.0f / 32768, 1}, RoundingCase{0.7f / 32768, 1},
                      RoundingCase{0.3f / 32768, 0}, RoundingCase{-0.7f / 32768, -1},
                      RoundingCase{-1.3f / 32768, -1}, RoundingCase{32766.6f / 32768, 32767},
                      RoundingCase{1.0f, 32767}, RoundingCase{1.5f, 32767}, RoundingCase{-1.0f, -32768},
                      RoundingCase{-2.0f, -32768}, RoundingCase{std::numeric_limits<float>::infinity(), 32767},
                      RoundingCase{-std::numeric_limits<float>::infinity(), -32768},
                      RoundingCase{std::numeric_limits<float>::quiet_NaN(), 0}));

}  // namespace
}  // namespace quorvel
