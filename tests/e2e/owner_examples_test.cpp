// The owner examples in examples/ (Python and Node) end to end: each runs as
// an owner would run it, against the real agent in the private session.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/eventually.h"
#include "support/graph_peers.h"
#include "support/process_runner.h"
#include "support/signal_analysis.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Language {
    std::string name;
    std::string interpreter;
    std::string capture, watch, seal;  // under examples/
};

void PrintTo(const Language& language, std::ostream* os) { *os << language.name; }

const Language kPython{"python", "python3", "python/capture_wav.py", "python/watch_meetings.py",
                       "python/seal_file.py"};
const Language kNode{"node", "node", "node/capture-wav.js", "node/watch-meetings.js", "node/seal-file.js"};

constexpr int kToneHertz = 1000;
constexpr double kToneAmplitude = 0.5;

std::string feedSink() {
    const char* sink = std::getenv("QUORVEL_MIC_FEED_SINK");
    return sink ? sink : "mic_feed";
}

std::optional<std::string> recorderWindowProgram() {
    if (const char* path = std::getenv("QUORVEL_RECORDER_WINDOW")) return path;
#ifdef QUORVEL_RECORDER_WINDOW
    return QUORVEL_RECORDER_WINDOW;
#else
    return std::nullopt;
#endif
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

uint32_t u32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes.at(at + size_t(i)));
    return value;
}
uint16_t u16At(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes.at(at)) | uint8_t(bytes.at(at + 1)) << 8);
}

// The samples of a canonical 44-byte-header WAV file the examples write;
// fails the test unless it is complete 16 kHz mono 16-bit PCM.
std::vector<double> wavSamples(const fs::path& path) {
    std::string bytes = readFile(path);
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44) return {};
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8) << "RIFF size";
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16At(bytes, 20), 1) << "PCM";
    EXPECT_EQ(u16At(bytes, 22), 1) << "channels";
    EXPECT_EQ(u32At(bytes, 24), 16000u) << "rate";
    EXPECT_EQ(u16At(bytes, 34), 16) << "bits";
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32At(bytes, 40), bytes.size() - 44) << "data size";
    return samplesOf(bytes.substr(44));
}

// The children of a process, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // not a process
        std::string stat = readFile(entry.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(pid_t(std::stoi(name)));
    }
    return children;
}

bool gone(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

class OwnerExamples : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        char pattern[] = "/tmp/quorvel-owner-examples.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The example started with the agent under test and these arguments.
    std::unique_ptr<Child> start(const std::string& script, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{GetParam().interpreter, std::string(QUORVEL_SOURCE_DIR) + "/examples/" + script};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<Child>(argv, std::vector<std::string>{"QUORVEL_AUDIO_BINARY=" + agentPath()});
    }
    RunResult runSeal(const std::vector<std::string>& arguments) {
        auto example = start(GetParam().seal, arguments);
        example->closeInput();
        RunResult result;
        auto status = example->wait(30s);
        result.status = status.value_or(-1);
        result.timedOut = !status;
        result.out = example->readOut(0, 0ms);
        result.err = example->takeErr();
        return result;
    }
    // Reads lines until one contains `text` and gives it; every line read is kept in `seen_`.
    std::optional<std::string> waitForLine(Child& example, const std::string& text, std::chrono::milliseconds wait) {
        auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            auto line = example.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!line) return std::nullopt;
            seen_ += *line + "\n";
            if (line->find(text) != std::string::npos) return line;
        }
        return std::nullopt;
    }
    std::string diagnostics(Child& example) { return "printed:\n" + seen_ + "errors:\n" + example.takeErr(); }

    fs::path dir_;
    std::string seen_;
};

TEST_P(OwnerExamples, CaptureWritesTheMicrophoneToneIntoTheWav) {
    fs::path wav = dir_ / "capture.wav";
    auto example = start(GetParam().capture, {wav});
    ASSERT_TRUE(waitForLine(*example, "recording", 10s)) << diagnostics(*example);
    Child player({"paplay", "-d", feedSink(), toneFile(kToneHertz, 2.0, kToneAmplitude)});
    ASSERT_EQ(player.wait(20s), std::optional<int>(0)) << player.takeErr();
    example->closeInput();  // the example's "stop": it closes the agent's stdin in turn
    ASSERT_EQ(example->wait(10s), std::optional<int>(0)) << diagnostics(*example);
    EXPECT_TRUE(waitForLine(*example, "wrote", 1s)) << diagnostics(*example);

    auto samples = wavSamples(wav);
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > kToneAmplitude / 2) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_GT(last, first + 24000) << "less than 1.5 s of the tone in " << samples.size() << " samples";
    // One second away from the player's start; the spectrum's peak and the
    // amplitude stand even if a loaded machine lets the player underrun.
    size_t from = first + 1600, to = std::min(last, from + 16000);
    EXPECT_NEAR(peakFrequency(samples, from, to, 16000, 500, 2000, 1), kToneHertz, 2.0);
    double peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(samples[i]));
    EXPECT_NEAR(peak, kToneAmplitude, kToneAmplitude * 0.1);
}

TEST_P(OwnerExamples, CaptureReportsTheAgentsErrorLineAndStatus) {
    auto example = start(GetParam().capture, {dir_ / "refused.wav", "bogus"});
    ASSERT_EQ(example->wait(10s), std::optional<int>(1)) << diagnostics(*example);
    std::string err = example->takeErr();
    EXPECT_NE(err.find("status 1"), std::string::npos) << err;
    EXPECT_NE(err.find("-Capture takes mic, system or a process id"), std::string::npos) << err;
}

TEST_P(OwnerExamples, TerminatedCaptureStopsTheAgentAndCompletesTheWav) {
    fs::path wav = dir_ / "terminated.wav";
    auto example = start(GetParam().capture, {wav});
    ASSERT_TRUE(waitForLine(*example, "recording", 10s)) << diagnostics(*example);
    auto agents = childrenOf(example->pid());
    ASSERT_EQ(agents.size(), 1u) << "the example runs one agent";
    ASSERT_EQ(kill(example->pid(), SIGTERM), 0);
    EXPECT_EQ(example->wait(10s), std::optional<int>(128 + SIGTERM)) << diagnostics(*example);
    EXPECT_TRUE(eventually([&] { return gone(agents.front()); }, 5s)) << "the agent outlived its owner";
    EXPECT_GT(wavSamples(wav).size(), 0u);
}

TEST_P(OwnerExamples, WatchReportsWhenAMeetingWindowStartsAndStopsRecording) {
    if (!recorderWindowProgram()) GTEST_SKIP() << "recorder_window is not built";
    auto example = start(GetParam().watch, {"weekly sync"});
    ASSERT_TRUE(waitForLine(*example, "watching", 10s)) << diagnostics(*example);

    // Another recording app whose title does not match: never reported.
    Child other({*recorderWindowProgram(), "--title=Scratch pad"});
    Child meeting({*recorderWindowProgram(), "--title=Quorvel Weekly Sync"});
    auto started = waitForLine(*example, "started recording: ", 15s);
    ASSERT_TRUE(started) << diagnostics(*example);
    EXPECT_NE(started->find("\"Quorvel Weekly Sync\" (recorder_window, pid "), std::string::npos) << *started;

    meeting.closeInput();
    EXPECT_EQ(meeting.wait(5s), std::optional<int>(0));
    auto stopped = waitForLine(*example, "stopped recording: ", 15s);
    ASSERT_TRUE(stopped) << diagnostics(*example);
    EXPECT_EQ(stopped->substr(stopped->find(':')), started->substr(started->find(':'))) << "the same meeting";

    other.closeInput();
    example->closeInput();
    EXPECT_EQ(example->wait(10s), std::optional<int>(0)) << diagnostics(*example);
    seen_ += example->readOut(0, 0ms);
    EXPECT_EQ(seen_.find("Scratch pad"), std::string::npos) << seen_;
}

TEST_P(OwnerExamples, SealedFileOpensToTheSameBytes) {
    std::string plain;
    for (int i = 0; i < 5000; ++i) plain += char(i * 7 % 256);
    writeFile(dir_ / "plain", plain);

    auto sealed = runSeal({"seal", dir_ / "plain", dir_ / "sealed"});
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    std::string box = readFile(dir_ / "sealed");
    EXPECT_EQ(box.size(), plain.size() + 28) << "nonce, ciphertext, tag";
    EXPECT_EQ(box.find(plain.substr(0, 64)), std::string::npos) << "the plain bytes show through";

    auto opened = runSeal({"open", dir_ / "sealed", dir_ / "opened"});
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(readFile(dir_ / "opened"), plain);
}

struct RefusedBox {
    std::string name;
    std::string box;  // empty: a sealed box with its last byte flipped
    std::string error;
};

TEST_P(OwnerExamples, RefusedBoxesReportTheAgentsErrorAndWriteNothing) {
    writeFile(dir_ / "plain", "meeting notes");
    ASSERT_EQ(runSeal({"seal", dir_ / "plain", dir_ / "sealed"}).status, 0);
    std::string altered = readFile(dir_ / "sealed");
    altered.back() = char(altered.back() ^ 1);

    const RefusedBox cases[] = {
        {"altered", altered, "authenticationFailure"},
        {"shorter than nonce and tag", std::string(27, 'x'), "incorrectParameterSize"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        writeFile(dir_ / "box", refused.box);
        auto result = runSeal({"open", dir_ / "box", dir_ / "out"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(refused.error), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dir_ / "out"));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, OwnerExamples, ::testing::Values(kPython, kNode),
                         [](const ::testing::TestParamInfo<Language>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::testing
