// Two instances of the agent at once: one records the microphone, the other
// watches. The recording instance is an ordinary microphone user to the
// watcher, and its audio is whole meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>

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


// The watcher's next snapshot line for which `wanted` holds, within `timeout`.
template <typename Wanted>
std::optional<std::string> snapshotWhere(Child& watcher, Wanted wanted, std::chrono::milliseconds timeout) {
    auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        auto line = watcher.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
        if (line && wanted(*line)) return line;
    }
    return std::nullopt;
}

class TwoAgentsTest : public ::testing::Test {
protected:
    void SetUp() override { QUORVEL_REQUIRE_SESSION(); }
};

TEST_F(TwoAgentsTest, OneRecordsTheMicrophoneTheOtherSeesItAsAMicrophoneUser) {
    Child tone({"paplay", "--latency-msec=500", "-d", envOr("QUORVEL_MIC_FEED_SINK", "mic_feed"),
                testing::toneFile(440, 30)});
    Child recorder({testing::agentPath(), "-Capture", "mic"});
    Child watcher({testing::agentPath(), "-watch", "-EveryMs", "100"});
    const std::string entry = "\"pid\":" + std::to_string(recorder.pid()) + ",";

    // Counted from the first bytes on: a busy machine may start the stream late.
    ASSERT_FALSE(recorder.readOut(1, 10s).empty()) << recorder.takeErr();
    auto start = Clock::now();
    size_t bytes = recorder.readOut(kEverything, 500ms).size();
    auto seen = snapshotWhere(watcher, [&](const std::string& line) { return line.find(entry) != std::string::npos; },
                              10s);
    ASSERT_TRUE(seen.has_value()) << "the other agent never showed up as a microphone user";
    EXPECT_NE(seen->find("\"mics\":[{"), std::string::npos) << *seen;

    // Its audio meanwhile: the tone, at the steady byte rate.
    std::string pcm = recorder.readOut(kEverything, 1500ms);
    bytes += pcm.size();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto heard = testing::samplesOfPCM16(pcm);
    ASSERT_GT(heard.size(), size_t(kRate));
    EXPECT_GT(testing::toneLevelDb(heard, kRate, 440), -20.0);
    EXPECT_NEAR(double(bytes) / seconds, kBytesPerSecond, kBytesPerSecond * 0.2);

    recorder.closeInput();
    ASSERT_TRUE(recorder.wait(5s).has_value());
    auto after = snapshotWhere(watcher, [&](const std::string& line) { return line.find(entry) == std::string::npos; },
                               10s);
    EXPECT_TRUE(after.has_value()) << "the recorder stayed in the snapshot after it ended";

    watcher.closeInput();
    auto status = watcher.wait(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(ourNodesOnTheGraph());
}

}  // namespace
}  // namespace quorvel
