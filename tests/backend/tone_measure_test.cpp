// The listening tests' tone measure on made-up signals: no session needed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/audio_analysis.h"

namespace quorvel::testing {
namespace {

constexpr double kRate = 48000;

std::vector<float> tone(double frequency, double seconds, double amplitude = 0.5) {
    std::vector<float> samples(size_t(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * M_PI * frequency * double(i) / kRate));
    return samples;
}

// What a recording looks like when real-time cycles came late: every
// `period` samples, `dropped` of them never arrived (a phase jump each time).
std::vector<float> withDroppedCycles(const std::vector<float>& samples, size_t period, size_t dropped) {
    std::vector<float> kept;
    for (size_t i = 0; i < samples.size(); ++i)
        if (i % period >= dropped) kept.push_back(samples[i]);
    return kept;
}

// ... or when the cycles came but carried silence.
std::vector<float> withSilentCycles(std::vector<float> samples, size_t period, size_t silent) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (i % period < silent) samples[i] = 0.0f;
    return samples;
}

TEST(ToneMeasure, AContinuousToneReadsTheSameBothWays) {
    auto signal = tone(440, 1.0);
    EXPECT_NEAR(toneLevelDb(signal, kRate, 440), -6.02, 0.1);
    EXPECT_NEAR(toneLevelDbAcrossGaps(signal, kRate, 440), -6.02, 0.3);
}

TEST(ToneMeasure, DroppedCyclesKeepTheLevelWhereTheWholeSignalMeasureLosesIt) {
    // 1024-frame cycles of which 300 frames went missing, again and again.
    auto signal = withDroppedCycles(tone(440, 3.0), 1024, 300);
    EXPECT_NEAR(toneLevelDbAcrossGaps(signal, kRate, 440), -6.02, 1.5);
    EXPECT_LT(toneLevelDb(signal, kRate, 440), -12.0) << "the reason the gap-tolerant measure exists";
}

TEST(ToneMeasure, SilentCyclesCostOnlyTheirShare) {
    // Half of every cycle silent: half the power, 3 dB less.
    auto signal = withSilentCycles(tone(440, 2.0), 2048, 1024);
    EXPECT_NEAR(toneLevelDbAcrossGaps(signal, kRate, 440), -9.03, 1.0);
}

TEST(ToneMeasure, AnotherToneAndSilenceReadFarBelow) {
    EXPECT_LT(toneLevelDbAcrossGaps(tone(440, 2.0), kRate, 1000), -60.0);
    // The jumps themselves splatter, but the tone stands well above that.
    auto signal = withDroppedCycles(tone(440, 2.0), 1024, 300);
    EXPECT_LT(toneLevelDbAcrossGaps(signal, kRate, 1000), toneLevelDbAcrossGaps(signal, kRate, 440) - 25.0);
    EXPECT_LT(toneLevelDbAcrossGaps(std::vector<float>(48000, 0.0f), kRate, 440), -200.0);
    EXPECT_LT(toneLevelDbAcrossGaps(std::vector<float>(100, 0.5f), kRate, 440), -200.0) << "shorter than one block";
}

}  // namespace
}  // namespace quorvel::testing
