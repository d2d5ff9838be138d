// "-Capture system" and "-Capture <pid>" against the private session, with
// real players and recorders.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <limits>

#include "support/audio_analysis.h"
#include "support/audio_servers.h"
#include "support/eventually.h"
#include "support/graph_peers.h"
#include "support/process_runner.h"
#include "support/session_faults.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::commandOutput;
using testing::Child;
using testing::toneLevelDb;

constexpr double kRate = 16000;
constexpr size_t kBytesPerSecond = 32000;
constexpr size_t kEverything = std::numeric_limits<size_t>::max();

std::string speaker() {
    const char* sink = std::getenv("QUORVEL_SPEAKER_SINK");
    return sink ? sink : "spk";
}

using testing::ourNodesOnTheGraph;

bool pulse() { return testing::currentAudioServer() == testing::AudioServer::pulseaudio; }

bool streamAppears(const std::string& name, std::chrono::milliseconds within) {
    const std::string list = pulse() ? "pactl list sink-inputs" : "pw-cli ls Node";
    return testing::eventually([&] { return commandOutput(list).find(name) != std::string::npos; }, within);
}

// The audio server knows a stream of the process (its process object exists).
bool processHasStream(int pid, std::chrono::milliseconds within) {
    if (pulse()) return testing::eventually([&] { return !testing::streamStateOf(pid).empty(); }, within);
    const std::string key = "\"application.process.id\": " + std::to_string(pid);
    return testing::eventually(
        [&] {
            std::string dump = commandOutput("pw-dump");
            return dump.find(key + ",") != std::string::npos || dump.find(key + "\n") != std::string::npos;
        },
        within);
}

// PipeWire's own player where there is PipeWire, else a second PulseAudio client.
Child pwPlay(double frequency) {
    if (pulse()) return Child({"paplay", "-d", speaker(), testing::toneFile(frequency, 30)});
    return Child({"pw-play", "--target", speaker(), testing::toneFile(frequency, 30)});
}
Child paPlay(double frequency) { return Child({"paplay", "-d", speaker(), testing::toneFile(frequency, 30)}); }

// The agent capturing `value`, with its stdin kept open.
class Agent {
public:
    explicit Agent(const std::string& value, std::vector<std::string> env = {})
        : child_({testing::agentPath(), "-Capture", value}, std::move(env)) {}
    // Everything the agent writes during `period`.
    std::string listen(std::chrono::milliseconds period) { return child_.readOut(kEverything, period); }
    std::vector<float> hear(std::chrono::milliseconds period) { return testing::samplesOfPCM16(listen(period)); }
    // Closes stdin; the agent must end with status 0 and leave nothing of its own on the graph.
    void finish() {
        child_.closeInput();
        auto status = child_.wait(3s);
        ASSERT_TRUE(status.has_value()) << "the agent did not end after stdin closed";
        EXPECT_EQ(*status, 0) << child_.takeErr();
        EXPECT_FALSE(ourNodesOnTheGraph());
    }
    std::string errors() { return child_.takeErr(); }

private:
    Child child_;
};

// Every case on each audio server, in a private session of that server.
class CaptureTapTest : public ::testing::TestWithParam<testing::AudioServer> {
protected:
    void SetUp() override {
        server_.emplace(GetParam());
        QUORVEL_REQUIRE_SESSION();
    }
    void TearDown() override { server_.reset(); }

private:
    std::optional<testing::AudioServerScope> server_;
};

INSTANTIATE_TEST_SUITE_P(Servers, CaptureTapTest, ::testing::ValuesIn(testing::kAudioServers),
                         [](const auto& info) { return testing::serverName(info.param); });

TEST_P(CaptureTapTest, SystemHearsTwoPlayersAtOnce) {
    Child tone440 = pwPlay(440);
    Child tone1000 = paPlay(1000);
    Agent agent("system");
    agent.listen(800ms);
    auto heard = agent.hear(1000ms);
    ASSERT_GT(heard.size(), size_t(kRate * 0.8));
    EXPECT_GT(toneLevelDb(heard, kRate, 440), -20.0);
    EXPECT_GT(toneLevelDb(heard, kRate, 1000), -20.0);
    agent.finish();
}

TEST_P(CaptureTapTest, AProcessIdHearsThatPlayerAndNotAnother) {
    Child tone440 = pwPlay(440);
    Child tone1000 = paPlay(1000);
    // The tap selects the player's process objects when it is made.
    ASSERT_TRUE(processHasStream(tone440.pid(), 5s));
    ASSERT_TRUE(processHasStream(tone1000.pid(), 5s));
    Agent agent(std::to_string(tone440.pid()));
    // The player stays audible on the speaker while tapped.
    agent.listen(800ms);
    auto heard = agent.hear(1000ms);
    Child monitor({"parec", "-d", speaker() + ".monitor", "--rate=16000", "--channels=1", "--format=s16le",
                   "--latency-msec=20"});
    monitor.readOut(kEverything, 300ms);
    auto onSpeaker = testing::samplesOfPCM16(monitor.readOut(kEverything, 1000ms));
    double level440 = toneLevelDb(heard, kRate, 440);
    EXPECT_GT(level440, -20.0);
    EXPECT_LT(toneLevelDb(heard, kRate, 1000), level440 - 40.0);
    ASSERT_GT(onSpeaker.size(), size_t(kRate * 0.5));
    EXPECT_GT(toneLevelDb(onSpeaker, kRate, 440), -20.0);
    EXPECT_GT(toneLevelDb(onSpeaker, kRate, 1000), -20.0);
    agent.finish();
}

TEST_P(CaptureTapTest, AProcessThatStartsPlayingLaterIsHeardWithinTwoAndAHalfSeconds) {
    // The shell becomes the player (same pid) after a second.
    const std::string player = pulse() ? "paplay -d " : "pw-play --target ";
    Child late({"sh", "-c", "sleep 1; exec " + player + speaker() + " " + testing::toneFile(440, 30)});
    Agent agent(std::to_string(late.pid()));
    // From the moment the player's stream runs.
    ASSERT_TRUE(testing::eventually([&] { return testing::streamStateOf(late.pid()) == "running"; }))
        << "the late player never played";
    auto playing = Clock::now();
    std::optional<double> heardAfter;
    while (!heardAfter && Clock::now() - playing < 4s) {
        auto block = agent.hear(50ms);
        if (block.size() > 400 && testing::rms(block) > 0.05)
            heardAfter = std::chrono::duration<double>(Clock::now() - playing).count();
    }
    ASSERT_TRUE(heardAfter.has_value()) << "never heard";
    EXPECT_LE(*heardAfter, 2.5);
    agent.finish();
}

TEST_P(CaptureTapTest, AProcessThatReopensItsStreamKeepsBeingCaptured) {
    Child player({"python3", std::string(QUORVEL_TEST_DATA) + "/reopening_player.py", speaker(), "440", "8", "1"});
    ASSERT_TRUE(streamAppears("reopening-player", 5s));
    Agent agent(std::to_string(player.pid()));
    // What the speaker plays, to tell the player's own pauses between streams from ours.
    Child monitor({"parec", "-d", speaker() + ".monitor", "--rate=16000", "--channels=1", "--format=s16le",
                   "--latency-msec=20"});
    agent.listen(500ms);
    monitor.readOut(kEverything, 0ms);
    auto heard = agent.hear(3500ms);  // three reopenings
    auto played = testing::samplesOfPCM16(monitor.readOut(kEverything, 200ms));
    ASSERT_GT(heard.size(), size_t(kRate * 3));
    ASSERT_GT(played.size(), size_t(kRate * 3));
    EXPECT_GT(toneLevelDb(heard, kRate, 440), -30.0);  // there, though cut by the player's own pauses
    // In 10 ms blocks: the capture adds no more than 50 ms to the longest
    // pause the speaker itself plays, and never loses 100 ms.
    const size_t tapGap = testing::longestQuietRun(heard, 160, 0.05);
    const size_t speakerGap = testing::longestQuietRun(played, 160, 0.05);
    EXPECT_LE(tapGap, speakerGap + size_t(kRate * 0.05)) << "tap " << tapGap << ", speaker " << speakerGap;
    agent.finish();
}

TEST_P(CaptureTapTest, SilenceFlowsInRealTimeWhileNothingPlaysAndTheTraceIsExact) {
    Agent agent("system", {"QUORVEL_AUDIO_DEBUG=1"});
    agent.listen(500ms);
    auto from = Clock::now();
    std::string pcm = agent.listen(3000ms);
    double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    EXPECT_NEAR(double(pcm.size()) / seconds, double(kBytesPerSecond), kBytesPerSecond * 0.1);
    EXPECT_EQ(pcm.size() % 2, 0u);
    EXPECT_EQ(pcm.find_first_not_of('\0'), std::string::npos) << "only silent PCM on stdout";
    std::string trace = agent.errors();
    const std::string expected =
        "tap on everything: 0 process objects\n"
        "tap created: 0\n"
        "aggregate device on " + speaker() + ": 0\n"
        "reading 2 channels at 48000.0 Hz\n"
        "buffers [\"2ch ";
    EXPECT_EQ(trace.substr(0, expected.size()), expected);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 5) << trace;
    agent.finish();
}

TEST_P(CaptureTapTest, AProcessIdTracesItsProcessObjects) {
    Child tone440 = pwPlay(440);
    ASSERT_TRUE(testing::eventually([&] { return !testing::streamStateOf(tone440.pid()).empty(); }));
    Agent agent(std::to_string(tone440.pid()), {"QUORVEL_AUDIO_DEBUG=1"});
    agent.listen(600ms);
    std::string trace = agent.errors();
    EXPECT_EQ(trace.substr(0, trace.find('\n')), "tap on " + std::to_string(tone440.pid()) + ": 1 process objects");
    agent.finish();
}

TEST_P(CaptureTapTest, AMainDeviceThatIsNoSpeakerFails) {
    Child agent({testing::agentPath(), "-Capture", "system=no-such-sink"});
    auto status = agent.wait(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(agent.readOut(0, 0ms).empty());
    std::string err = agent.takeErr();
    EXPECT_EQ(err.rfind("aggregate device -", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(ourNodesOnTheGraph());
}

}  // namespace
}  // namespace quorvel
