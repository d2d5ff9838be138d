// "-Capture mic" against the private session: a tone played into the virtual
// microphone's feed must come out whole, at 16 kHz, until stdin closes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>

#include "support/audio_servers.h"
#include "support/eventually.h"
#include "support/graph_peers.h"
#include "support/process_runner.h"
#include "support/signal_analysis.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Child;

constexpr double kTone = 440;
// Left and right amplitudes of the tone: the float mix-down is their mean.
constexpr double kLeft = 0.4, kRight = 0.2;
constexpr double kMixed = (kLeft + kRight) / 2;
constexpr double kBytesPerSecond = 32000;

// A 48 kHz 16-bit stereo WAV of the tone, written once per test run.
std::string toneFile(double seconds) {
    std::string path = "/tmp/quorvel-e2e-tone-" + std::to_string(getpid()) + "-" +
                       std::to_string(int(seconds)) + ".wav";
    if (access(path.c_str(), R_OK) == 0) return path;
    const uint32_t rate = 48000, frames = uint32_t(seconds * rate), bytes = frames * 4;
    std::ofstream file(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF", 4);
    u32(36 + bytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    file.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        double phase = std::sin(2 * std::numbers::pi * kTone * i / rate);
        u16(uint16_t(int16_t(std::lrint(kLeft * phase * 32767))));
        u16(uint16_t(int16_t(std::lrint(kRight * phase * 32767))));
    }
    return path;
}

// Plays the tone into the feed of the virtual microphone for its lifetime.
class TonePlayer {
public:
    // A large buffer: the player must not underrun on a loaded machine.
    explicit TonePlayer(double seconds)
        : child_({"paplay", "--latency-msec=500", "-d", feedSink(), toneFile(seconds)}) {
        EXPECT_TRUE(testing::eventually([&] { return testing::streamStateOf(child_.pid()) == "running"; }))
            << "the tone never played";
    }
    static std::string feedSink() {
        const char* sink = std::getenv("QUORVEL_MIC_FEED_SINK");
        return sink ? sink : "mic_feed";
    }

private:
    Child child_;
};

std::string micSource() {
    const char* source = std::getenv("QUORVEL_MIC_SOURCE");
    return source ? source : "vmic";
}

// Where the tone plays steadily: from its first to its last loud sample,
// less 100 ms at each end for the player's own start and stop.
std::pair<size_t, size_t> steadyPart(const std::vector<double>& samples) {
    size_t first = 0, last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > kMixed / 2) {
            if (first == 0) first = i;
            last = i;
        }
    if (last < first + 3200) return {0, 0};
    return {first + 1600, last - 1600};
}

// Discontinuities (clicks, gaps), each counted once however many samples it spans.
size_t discontinuities(const std::vector<double>& samples) {
    auto [from, to] = steadyPart(samples);
    // A sine's second difference stays below A·(2πf/16000)²; a click or gap jumps far above it.
    double limit = 3 * kMixed * std::pow(2 * std::numbers::pi * kTone / 16000, 2);
    size_t count = 0, last = 0;
    for (size_t i = from + 2; i < to; ++i)
        if (std::fabs(samples[i] - 2 * samples[i - 1] + samples[i - 2]) > limit) {
            if (count == 0 || i > last + 50) ++count;
            last = i;
        }
    return count;
}

// The same source recorded in stereo by pw-record for comparison: on a
// loaded machine the player feeding the virtual microphone can itself
// underrun, and what reaches the microphone is the graph's business, not
// the agent's: the agent must hear what any other recorder hears.
class ReferenceRecording {
public:
    ReferenceRecording()
        : path_("/tmp/quorvel-e2e-reference-" + std::to_string(getpid()) + ".wav"),
          child_(testing::currentAudioServer() == testing::AudioServer::pipewire
                     ? std::vector<std::string>{"pw-record", "--target", micSource(), "--rate", "16000", "--channels",
                                                "2", "--format", "s16", path_}
                     : std::vector<std::string>{"parec", "-d", micSource(), "--rate=16000", "--channels=2",
                                                "--format=s16le", "--file-format=wav", path_}) {}
    ~ReferenceRecording() { unlink(path_.c_str()); }
    ReferenceRecording(const ReferenceRecording&) = delete;
    ReferenceRecording& operator=(const ReferenceRecording&) = delete;

    // Ends the recording and gives its left and right channels.
    std::pair<std::vector<double>, std::vector<double>> channels() {
        child_.kill();
        std::ifstream file(path_, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto data = bytes.find("data");
        auto interleaved = testing::samplesOf(data == std::string::npos ? std::string() : bytes.substr(data + 8));
        std::vector<double> left, right;
        for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
            left.push_back(interleaved[i]);
            right.push_back(interleaved[i + 1]);
        }
        return {left, right};
    }

private:
    std::string path_;
    Child child_;
};

// Peak amplitude of the steady tone in `samples`, 0 when there is none.
double toneLevel(const std::vector<double>& samples) {
    auto [from, to] = steadyPart(samples);
    return testing::rms(samples, from, to) * std::sqrt(2.0);
}

void expectCleanTone(const std::string& pcm, double minimumSeconds, ReferenceRecording& reference) {
    auto samples = testing::samplesOf(pcm);
    auto [from, to] = steadyPart(samples);
    ASSERT_GT(double(to - from), minimumSeconds * 16000) << "tone missing from " << samples.size() << " samples";
    EXPECT_NEAR(testing::peakFrequency(samples, from, to, 16000, kTone - 10, kTone + 10, 0.1), kTone, 0.5);
    auto [left, right] = reference.channels();
    std::vector<double> mixed(std::min(left.size(), right.size()));
    for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = (left[i] + right[i]) / 2;
    // The mix-down is the mean of the channels the microphone carries (the
    // tone's own levels when the graph passes them on unchanged).
    double level = toneLevel(samples), expected = toneLevel(mixed);
    EXPECT_NEAR(testing::decibels(level / expected), 0.0, 0.5)
        << "amplitude " << level << "; the microphone carries " << toneLevel(left) << " left, " << toneLevel(right)
        << " right (played: " << kLeft << ", " << kRight << ")";
    // One more than the reference: a single late cycle of a client without
    // real-time scheduling is the host's, not ours; a converter reset or a
    // dropped stretch shows many, or in the byte rate.
    size_t clicks = discontinuities(samples), referenceClicks = discontinuities(mixed);
    EXPECT_LE(clicks, referenceClicks + 1) << "clicks or gaps in the stream; the reference has " << referenceClicks;
}

class CaptureMicBase : public ::testing::Test {
protected:
    void SetUp() override { QUORVEL_REQUIRE_SESSION(); }

    static std::unique_ptr<Child> agent(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{testing::agentPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<Child>(argv, std::vector<std::string>{"QUORVEL_AUDIO_DEBUG"});
    }
    // Reads the stream for `seconds` of wall time from its first byte.
    static std::string readFor(Child& child, double seconds, double* measured = nullptr) {
        std::string pcm = child.readOut(1, 5000ms);
        auto start = Clock::now();
        auto end = start + std::chrono::duration<double>(seconds);
        while (Clock::now() < end)
            pcm += child.readOut(SIZE_MAX, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
        if (measured) *measured = std::chrono::duration<double>(Clock::now() - start).count();
        return pcm;
    }
    static void expectEndsWithZero(Child& child) {
        child.closeInput();
        EXPECT_EQ(child.wait(2000ms), std::optional<int>(0));
    }
};

// Every case on each audio server, in a private session of that server.
class CaptureMic : public CaptureMicBase, public ::testing::WithParamInterface<testing::AudioServer> {
protected:
    void SetUp() override {
        server_.emplace(GetParam());
        CaptureMicBase::SetUp();
    }
    void TearDown() override { server_.reset(); }

private:
    std::optional<testing::AudioServerScope> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, CaptureMic, ::testing::ValuesIn(testing::kAudioServers),
                         [](const auto& info) { return testing::serverName(info.param); });

TEST_P(CaptureMic, DefaultMicStreamsTheToneAtSixteenKilohertz) {
    TonePlayer tone(8);
    ReferenceRecording reference;
    auto child = agent({"-CAPTURE", "mic"});  // the option in any letter case, the value as typed
    double seconds = 0;
    std::string pcm = readFor(*child, 5, &seconds);
    // The first bytes came before the clock started: allow one cycle's worth.
    EXPECT_NEAR(double(pcm.size()) / seconds, kBytesPerSecond, kBytesPerSecond * 0.05);
    EXPECT_EQ(pcm.size() % 2, 0u);
    expectCleanTone(pcm, 4, reference);
    EXPECT_EQ(child->takeErr(), "");
    expectEndsWithZero(*child);
}

TEST_P(CaptureMic, MicByUIDReadsThatDevice) {
    TonePlayer tone(4);
    ReferenceRecording reference;
    auto child = agent({"-Capture", "mic=" + micSource()});
    std::string pcm = readFor(*child, 2.5);
    expectCleanTone(pcm, 1.5, reference);
    expectEndsWithZero(*child);
}

TEST_P(CaptureMic, DebuggingDescribesTheLayoutOnceOnStderr) {
    std::vector<std::string> argv{testing::agentPath(), "-Capture", "mic"};
    Child child(argv, {"QUORVEL_AUDIO_DEBUG="});
    ASSERT_GE(child.readOut(32000, 5000ms).size(), 32000u);  // a second of cycles
    std::string err = child.takeErr();
    EXPECT_TRUE(err.starts_with("buffers [\"")) << err;
    EXPECT_NE(err.find("\"], format "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    expectEndsWithZero(child);
}

TEST_P(CaptureMic, ClosingStdinEndsWithStatusZeroWithin200Ms) {
    auto child = agent({"-Capture", "mic"});
    ASSERT_FALSE(child->readOut(3200, 5000ms).empty());
    auto closed = Clock::now();
    child->closeInput();
    // Keep draining so a blocked write cannot hold the agent up.
    std::optional<int> status;
    while (!status && Clock::now() - closed < 2s) {
        child->readOut(SIZE_MAX, 5ms);
        status = child->wait(0ms);
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_LT(took.count(), 200);
}

TEST_P(CaptureMic, LinesOnStdinChangeNothing) {
    TonePlayer tone(5);
    ReferenceRecording reference;
    auto child = agent({"-Capture", "mic"});
    ASSERT_FALSE(child->readOut(1, 5000ms).empty());
    child->write("stop\nquit\n\n-Capture system\n");
    child->write(std::string(1 << 20, 'x'));  // one long line with no end yet
    double seconds = 0;
    std::string pcm = readFor(*child, 2.5, &seconds);
    EXPECT_NEAR(double(pcm.size()) / seconds, kBytesPerSecond, kBytesPerSecond * 0.05);
    expectCleanTone(pcm, 1.5, reference);
    EXPECT_EQ(child->wait(0ms), std::nullopt);  // still running
    expectEndsWithZero(*child);
}

TEST_P(CaptureMic, AnOwnerThatStopsReadingForThreeSecondsLosesNothing) {
    TonePlayer tone(9);
    ReferenceRecording reference;
    auto child = agent({"-Capture", "mic"});
    std::string pcm = child->readOut(1, 5000ms);
    auto start = Clock::now();
    std::this_thread::sleep_for(3s);  // stdout's pipe fills after about 2 s
    auto end = start + 6s;
    while (Clock::now() < end)
        pcm += child->readOut(SIZE_MAX, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_NEAR(double(pcm.size()) / seconds, kBytesPerSecond, kBytesPerSecond * 0.05);
    expectCleanTone(pcm, 5, reference);
    expectEndsWithZero(*child);
}

// Values that must fail at once, with nothing on stdout.
struct RefusedValue {
    std::string value;
    std::string error;
};

class CaptureRefusals : public CaptureMicBase, public ::testing::WithParamInterface<RefusedValue> {};

TEST_P(CaptureRefusals, FailWithStatusOneAndEmptyStdout) {
    auto child = agent({"-Capture", GetParam().value});  // stdin stays open: only the failure ends it
    auto status = child->wait(5000ms);
    EXPECT_EQ(status, std::optional<int>(1));
    EXPECT_EQ(child->takeErr(), GetParam().error + "\n");
    EXPECT_EQ(child->readOut(0, 0ms), "");
}

constexpr const char* kNoSuchForm = "-Capture takes mic, system or a process id";

INSTANTIATE_TEST_SUITE_P(Values, CaptureRefusals,
                         ::testing::Values(RefusedValue{"MIC", kNoSuchForm}, RefusedValue{"0", kNoSuchForm},
                                           RefusedValue{"-5", kNoSuchForm}, RefusedValue{"2147483648", kNoSuchForm},
                                           RefusedValue{"12x", kNoSuchForm}, RefusedValue{"mic=", "no microphone"},
                                           RefusedValue{"mic=no-such-device", "no microphone"}),
                         [](const auto& info) {
                             std::string name;
                             for (char c : info.param.value) name += std::isalnum(uint8_t(c)) ? c : '_';
                             return name;
                         });

// Takes the virtual microphone away for one test and puts it back.
class WithoutMicrophone {
public:
    WithoutMicrophone() {
        std::string module = command("pactl list short modules | awk '/module-remap-source/ && /source_name=" +
                                     micSource() + "/ {print $1}'");
        if (!module.empty()) command("pactl unload-module " + module);
        // The session manager drops the default once the source is gone.
        for (int i = 0; i < 50 && !command("pactl get-default-source | grep -x " + micSource()).empty(); ++i)
            std::this_thread::sleep_for(100ms);
    }
    ~WithoutMicrophone() {
        command("pactl load-module module-remap-source master=" + TonePlayer::feedSink() +
                ".monitor source_name=" + micSource() + " source_properties=device.description=Virtual-Microphone");
        for (int i = 0; i < 50; ++i) {
            command("pactl set-default-source " + micSource());
            if (!command("pactl get-default-source | grep -x " + micSource()).empty()) break;
            std::this_thread::sleep_for(100ms);
        }
    }
    WithoutMicrophone(const WithoutMicrophone&) = delete;
    WithoutMicrophone& operator=(const WithoutMicrophone&) = delete;

    static std::string command(const std::string& line) {
        std::string output;
        if (FILE* pipe = popen(line.c_str(), "r")) {
            char block[256];
            while (size_t got = fread(block, 1, sizeof block, pipe)) output.append(block, got);
            pclose(pipe);
        }
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }
};

TEST_P(CaptureMic, NoDefaultInputFailsWithNoMicrophone) {
    WithoutMicrophone gone;
    auto child = agent({"-Capture", "mic"});
    EXPECT_EQ(child->wait(5000ms), std::optional<int>(1));
    EXPECT_EQ(child->takeErr(), "no microphone\n");
    EXPECT_EQ(child->readOut(0, 0ms), "");
}

}  // namespace
}  // namespace quorvel
