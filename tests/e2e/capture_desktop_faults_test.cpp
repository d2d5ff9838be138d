// A microphone capture while the private session is hurt on purpose
// (scripts/session restart / mic): the tone is heard before and after, the
// stream keeps 32 000 bytes per second of wall time throughout, and nothing
// of the agent is left on the graph afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_servers.h"
#include "support/audio_analysis.h"
#include "support/process_runner.h"
#include "support/session_faults.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Child;
using testing::commandOutput;

using testing::kRate;
using testing::kBytesPerSecond;
using testing::kEverything;
using testing::envOr;
using testing::ourNodesOnTheGraph;


struct FaultCase {
    std::string name;
    std::string value;                                 // -Capture's value
    std::vector<std::pair<std::string, std::string>> steps;  // session verbs, in order
    testing::AudioServer server = testing::AudioServer::pipewire;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CaptureDesktopFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        server_.emplace(GetParam().server);
        QUORVEL_REQUIRE_SESSION();
        if (!std::getenv("QUORVEL_SESSION_DIR")) GTEST_SKIP() << "needs the session's folder (source DIR/env)";
    }
    void TearDown() override { server_.reset(); }

private:
    std::optional<testing::AudioServerScope> server_;
};

// Plays the tone into the microphone's feed; started again after each fault,
// since a restarted server drops its clients.
std::unique_ptr<Child> toneIntoTheMicrophone() {
    return std::make_unique<Child>(std::vector<std::string>{"paplay", "--latency-msec=200", "-d",
                                                            envOr("QUORVEL_MIC_FEED_SINK", "mic_feed"),
                                                            testing::toneFile(440, 60)});
}

TEST_P(CaptureDesktopFaults, ToneBeforeAndAfterAndTheByteRateHolds) {
    auto tone = toneIntoTheMicrophone();
    Child agent({testing::agentPath(), "-Capture", GetParam().value});
    std::string all = agent.readOut(kEverything, 1500ms);
    ASSERT_FALSE(all.empty()) << agent.takeErr();
    const auto start = Clock::now();
    size_t bytes = 0;
    auto heard = testing::samplesOfPCM16(agent.readOut(kEverything, 1000ms));
    bytes += heard.size() * 2;
    EXPECT_GT(testing::toneLevelDb(heard, kRate, 440), -20.0) << "before the fault";

    for (const auto& [verb, argument] : GetParam().steps) {
        // The session's scripts take seconds; keep reading meanwhile.
        auto step = std::async(std::launch::async, [verb = verb, argument = argument] { return testing::sessionVerb(verb, argument); });
        while (step.wait_for(0ms) != std::future_status::ready) bytes += agent.readOut(kEverything, 200ms).size();
        EXPECT_TRUE(step.get()) << "scripts/session " << verb << " " << argument;
    }
    tone = toneIntoTheMicrophone();
    // Back within a few seconds, then a second of clean tone.
    std::optional<double> level;
    auto until = Clock::now() + 8s;
    while (Clock::now() < until) {
        std::string block = agent.readOut(kEverything, 1000ms);
        bytes += block.size();
        level = testing::toneLevelDb(testing::samplesOfPCM16(block), kRate, 440);
        if (*level > -20.0) break;
    }
    EXPECT_GT(level.value_or(-200.0), -20.0) << "after the fault\n" << agent.takeErr();
    bytes += agent.readOut(kEverything, 1000ms).size();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The stream may run a little behind wall time (its source's latency,
    // at most a few hundred milliseconds), never more and never ahead.
    EXPECT_NEAR(double(bytes), seconds * kBytesPerSecond, 0.5 * kBytesPerSecond)
        << bytes << " bytes in " << seconds << " s";

    agent.closeInput();
    auto status = agent.wait(5s);
    ASSERT_TRUE(status.has_value()) << "the agent did not end after stdin closed";
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(ourNodesOnTheGraph());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CaptureDesktopFaults,
    ::testing::Values(FaultCase{"MicModuleReloadedUnderMic", "mic", {{"mic", "remove"}, {"mic", "add"}}},
                      FaultCase{"MicModuleReloadedUnderMicUID", "mic=vmic", {{"mic", "remove"}, {"mic", "add"}}},
                      FaultCase{"PulseAudioMicModuleReloadedUnderMic", "mic", {{"mic", "remove"}, {"mic", "add"}},
                                testing::AudioServer::pulseaudio},
                      FaultCase{"PulseAudioMicModuleReloadedUnderMicUID", "mic=vmic",
                                {{"mic", "remove"}, {"mic", "add"}}, testing::AudioServer::pulseaudio}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel
