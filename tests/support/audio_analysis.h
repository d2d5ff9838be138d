// Small signal checks for tests that listen to what was captured.
#pragma once

#include <string>
#include <vector>

namespace quorvel::testing {

// The level of one frequency in a mono signal, in dB relative to a full-scale sine.
double toneLevelDb(const std::vector<float>& samples, double rate, double frequency);
// The tone's level in dB (full-scale sine = 0) averaged over 10 ms Hann-windowed
// blocks: a recording with dropped cycles keeps its level (less the missing
// share), where the whole-signal measure loses it to the phase jumps.
double toneLevelDbAcrossGaps(const std::vector<float>& samples, double rate, double frequency);
// Root mean square of a signal.
double rms(const std::vector<float>& samples);
// Signed 16-bit little-endian PCM bytes as samples in [-1, 1).
std::vector<float> samplesOfPCM16(const std::string& bytes);
// A WAV file of a sine tone made with sox, cached under /tmp; its path.
std::string toneFile(double frequency, double seconds, int channels = 2, int rate = 48000);
// The longest run of consecutive quiet blocks (block RMS below `floor`), in samples.
size_t longestQuietRun(const std::vector<float>& samples, size_t block, double floor);

}  // namespace quorvel::testing
