#include "support/audio_analysis.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quorvel::testing {

namespace {

// Goertzel: the power at `frequency` of `count` samples, each times its weight.
template <typename Weight>
double tonePower(const float* samples, size_t count, double rate, double frequency, Weight weight) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double s = samples[i] * weight(i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0);
}

}  // namespace

double toneLevelDb(const std::vector<float>& samples, double rate, double frequency) {
    if (samples.empty()) return -300.0;
    double power = tonePower(samples.data(), samples.size(), rate, frequency, [](size_t) { return 1.0; });
    double amplitude = 2.0 * std::sqrt(power) / double(samples.size());
    return 20.0 * std::log10(std::max(amplitude, 1e-15));
}

double toneLevelDbAcrossGaps(const std::vector<float>& samples, double rate, double frequency) {
    const size_t block = std::max<size_t>(size_t(rate / 100), 16);
    if (samples.size() < block) return -300.0;
    std::vector<double> window(block);
    double windowSum = 0.0;
    for (size_t i = 0; i < block; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(block - 1));
        windowSum += window[i];
    }
    double powerSum = 0.0;
    size_t blocks = 0;
    for (size_t start = 0; start + block <= samples.size(); start += block, ++blocks) {
        double power = tonePower(samples.data() + start, block, rate, frequency, [&](size_t i) { return window[i]; });
        double amplitude = 2.0 * std::sqrt(power) / windowSum;
        powerSum += amplitude * amplitude;
    }
    return 10.0 * std::log10(std::max(powerSum / double(blocks), 1e-30));
}

double rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (float x : samples) sum += double(x) * x;
    return std::sqrt(sum / double(samples.size()));
}

std::vector<float> samplesOfPCM16(const std::string& bytes) {
    std::vector<float> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t value;
        std::memcpy(&value, bytes.data() + 2 * i, 2);
        samples[i] = float(value) / 32768.0f;
    }
    return samples;
}

std::string toneFile(double frequency, double seconds, int channels, int rate) {
    std::string path = "/tmp/qv-tone-" + std::to_string(int(frequency)) + "-" +
                       std::to_string(int(seconds * 1000)) + "-" + std::to_string(channels) + "-" +
                       std::to_string(rate) + ".wav";
    if (::access(path.c_str(), R_OK) == 0) return path;
    std::string partial = path + "." + std::to_string(::getpid()) + ".wav";
    std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" +
                          partial + "' synth " + std::to_string(seconds) + " sine " +
                          std::to_string(frequency) + " vol 0.5 && mv '" + partial + "' '" + path + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sox could not make " + path);
    return path;
}

size_t longestQuietRun(const std::vector<float>& samples, size_t block, double floor) {
    size_t longest = 0, current = 0;
    for (size_t start = 0; start + block <= samples.size(); start += block) {
        std::vector<float> part(samples.begin() + long(start), samples.begin() + long(start + block));
        if (rms(part) < floor) {
            current += block;
            longest = std::max(longest, current);
        } else {
            current = 0;
        }
    }
    return longest;
}

}  // namespace quorvel::testing
