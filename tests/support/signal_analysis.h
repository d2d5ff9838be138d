// Measurements on mono sample sequences, shared by unit and end-to-end tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace quorvel::testing {

inline std::vector<double> samplesOf(const std::string& pcm) {
    std::vector<int16_t> raw(pcm.size() / 2);
    if (!raw.empty()) std::memcpy(raw.data(), pcm.data(), raw.size() * 2);
    std::vector<double> samples(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) samples[i] = raw[i] / 32768.0;
    return samples;
}

inline std::vector<float> sine(double frequency, double rate, size_t frames, double amplitude, size_t start = 0) {
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(start + i) / rate));
    return samples;
}

inline double rms(const std::vector<double>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Frequency from the rising zero crossings, interpolated between samples.
inline double zeroCrossingFrequency(const std::vector<double>& samples, size_t from, size_t to, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            double at = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// The frequency in [low, high] with the most energy under a Hann window, to
// `step` Hz: unlike zero crossings, a short gap or its ringing barely moves it.
inline double peakFrequency(const std::vector<double>& samples, size_t from, size_t to, double rate, double low,
                            double high, double step) {
    double best = low, bestPower = -1;
    const double n = double(to - from);
    for (double f = low; f <= high; f += step) {
        double re = 0, im = 0, w = 2 * std::numbers::pi * f / rate;
        for (size_t i = from; i < to; ++i) {
            double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i - from) / n);
            re += samples[i] * window * std::cos(w * double(i));
            im += samples[i] * window * std::sin(w * double(i));
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

inline double decibels(double ratio) { return 20 * std::log10(ratio); }

}  // namespace quorvel::testing
