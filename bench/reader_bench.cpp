// The reader's cost per cycle against the bare converter on the same input:
// the difference is the picking, the mix-down and the write.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "capture/reader.h"
#include "base/globals.h"

namespace {

using namespace quorvel;

constexpr uint32_t kChannels = 2;
constexpr size_t kCycles = 100;  // distinct cycles of input, replayed in turn

platform::AudioStreamBasicDescription stereoFloat(double rate) {
    return {rate, platform::kAudioFormatLinearPCM, platform::kAudioFormatFlagIsFloat | platform::kAudioFormatFlagIsPacked,
            8, 1, 8, kChannels, 32, 0};
}

std::vector<float> interleavedTone(double rate, size_t frames) {
    std::vector<float> samples(frames * kChannels);
    for (size_t i = 0; i < frames; ++i) {
        samples[i * 2] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
        samples[i * 2 + 1] = float(0.3 * std::sin(2 * std::numbers::pi * 1000 * double(i) / rate));
    }
    return samples;
}

void audioRate(benchmark::State& state, double rate, size_t frames) {
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(state.iterations()) * double(frames) / rate, benchmark::Counter::kIsRate);
}

void ReaderTake(benchmark::State& state) {
    double rate = double(state.range(0));
    size_t frames = size_t(state.range(1));
    auto input = interleavedTone(rate, frames * kCycles);
    auto reader = Reader::make(7, stereoFloat(rate));
    size_t cycle = 0;
    for (auto _ : state) {
        platform::AudioBufferList list{{kChannels, uint32_t(frames * 8), input.data() + cycle * frames * kChannels}};
        reader->take(list);
        cycle = (cycle + 1) % kCycles;
    }
    audioRate(state, rate, frames);
}

void BareConverter(benchmark::State& state) {
    double rate = double(state.range(0));
    size_t frames = size_t(state.range(1));
    auto input = interleavedTone(rate, frames * kCycles);
    std::vector<float> mono(frames * kCycles);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = (input[i * 2] + input[i * 2 + 1]) / 2.0f;
    auto converter = makeSampleRateConverter(rate, 16000);
    std::vector<int16_t> output(size_t(double(frames) * 16000 / rate) + 32);
    size_t cycle = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            converter->convert(mono.data() + cycle * frames, frames, output.data(), output.size()));
        cycle = (cycle + 1) % kCycles;
    }
    audioRate(state, rate, frames);
}

// The one write per cycle on its own: a system call the converter does not make.
void WriteOnly(benchmark::State& state) {
    std::vector<int16_t> chunk(size_t(state.range(0)));
    for (auto _ : state) out.write(chunk.data(), chunk.size() * 2);
}

BENCHMARK(WriteOnly)->Arg(160);
BENCHMARK(ReaderTake)->Args({48000, 480})->Args({44100, 512});
BENCHMARK(BareConverter)->Args({48000, 480})->Args({44100, 512});

// Keeps each run's rate so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto found = run.counters.find("audio_s_per_cpu_s");
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (found != run.counters.end() && (single || run.aggregate_name == "median"))
                rates[run.run_name.str()] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    target = AudioFormat{16000.0, 1, 3, true};
    out = FileHandle(open("/dev/null", O_WRONLY));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* args : {"48000/480", "44100/512"}) {
        auto reader = reporter.rates.find(std::string("ReaderTake/") + args);
        auto bare = reporter.rates.find(std::string("BareConverter/") + args);
        if (reader == reporter.rates.end() || bare == reporter.rates.end() || reader->second <= 0) continue;
        std::printf("%s: reader %.0f, bare converter %.0f s of audio per CPU s; reader costs %.3fx the converter\n",
                    args, reader->second, bare->second, bare->second / reader->second);
    }
    benchmark::Shutdown();
}
