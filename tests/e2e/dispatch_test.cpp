// The command front end end to end: option matching, the fixed order of the
// commands, options without values, and the debug switch, on the real binary.
#include <gtest/gtest.h>

#include <chrono>

#include "support/eventually.h"
#include "support/graph_peers.h"
#include "support/process_runner.h"
#include "support/test_names.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

bool isDeviceLine(const std::string& line) { return line.starts_with("capture\t") || line.starts_with("render\t"); }

// A recorder on the virtual microphone, so that the application list is not empty.
class Recorder {
public:
    Recorder() : child_({"pw-record", "--target", "vmic", "/dev/null"}) {
        EXPECT_TRUE(eventually([&] { return streamStateOf(child_.pid()) == "running"; })) << "the recorder never ran";
    }

private:
    Child child_;
};

TEST(Dispatch, NoArgumentsPrintNothing) {
    auto result = runAgent({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST(Dispatch, ApplicationListComesBeforeDeviceListWhateverTheOrderGiven) {
    QUORVEL_REQUIRE_SESSION();
    Recorder recorder;
    auto result = runAgent({"-devices", "-list"});
    ASSERT_EQ(result.status, 0) << result.err;
    auto printed = splitLines(result.out);
    auto firstDevice = std::find_if(printed.begin(), printed.end(), isDeviceLine);
    ASSERT_NE(firstDevice, printed.end()) << result.out;
    ASSERT_NE(firstDevice, printed.begin()) << "no application line before the devices:\n" << result.out;
    EXPECT_TRUE(std::all_of(firstDevice, printed.end(), isDeviceLine)) << result.out;
    EXPECT_TRUE(std::none_of(printed.begin(), firstDevice, isDeviceLine)) << result.out;
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return text;
}

struct MatchCase {
    std::vector<std::string> arguments;
    bool listsDevices;
};

class OptionMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(OptionMatching, WholeArgumentInAnyLetterCase) {
    QUORVEL_REQUIRE_SESSION();
    auto result = runAgent(GetParam().arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(!result.out.empty(), GetParam().listsDevices) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Table, OptionMatching,
                         ::testing::Values(MatchCase{{"-DEVICES"}, true}, MatchCase{{"-Devices"}, true},
                                           MatchCase{{"--devices"}, false}, MatchCase{{"-devices=1"}, false},
                                           MatchCase{{"devices"}, false}, MatchCase{{"-unknown", "-devices"}, true}),
                         [](const auto& info) { return testing::caseName(info.index, joined(info.param.arguments)); });

TEST(Dispatch, CaptureAsLastArgumentRunsNoCapture) {
    RunOptions options;
    options.timeout = 5000ms;
    auto result = runAgent({"-Capture"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

// Standard input stays open: its end would end the capture with status 0
// before the value is even looked at.
struct RefusedCapture {
    std::vector<std::string> arguments;
};

class CaptureRefused : public ::testing::TestWithParam<RefusedCapture> {};

TEST_P(CaptureRefused, ReportsTheGrammarAndStopsBeforeAnyLaterCommand) {
    std::vector<std::string> argv{agentPath()};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    Child agent(argv);
    auto status = agent.wait(5000ms);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(agent.readOut(0, 0ms), "");
    EXPECT_EQ(agent.takeErr(), "-Capture takes mic, system or a process id\n");
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureRefused,
                         ::testing::Values(RefusedCapture{{"-CAPTURE", "MIC"}},
                                           RefusedCapture{{"-watch", "-Capture", "nothing"}},
                                           RefusedCapture{{"-capture", "0", "-watch"}}),
                         [](const auto& info) { return testing::caseName(info.index, joined(info.param.arguments)); });

TEST(Dispatch, CaptureWithWatchRunsOnlyTheCaptureUntilStdinCloses) {
    QUORVEL_REQUIRE_SESSION();
    Child agent({agentPath(), "-Capture", "mic", "-watch"});
    std::string pcm = agent.readOut(32000, 5000ms);
    agent.closeInput();
    auto status = agent.wait(3000ms);
    pcm += agent.readOut(0, 0ms);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_GE(pcm.size(), 32000u);
    EXPECT_EQ(pcm.find("{\"mics\""), std::string::npos) << "the watch ran";
}

TEST(Dispatch, DebugVariableWithEmptyValueTurnsTracingOn) {
    QUORVEL_REQUIRE_SESSION();
    Child traced({agentPath(), "-Capture", "system"}, {"QUORVEL_AUDIO_DEBUG="});
    traced.readOut(3200, 5000ms);
    traced.closeInput();
    ASSERT_TRUE(traced.wait(3000ms));
    EXPECT_NE(traced.takeErr().find("tap on everything: 0 process objects\n"), std::string::npos);

    Child quiet({agentPath(), "-Capture", "system"}, {"QUORVEL_AUDIO_DEBUG"});
    quiet.readOut(3200, 5000ms);
    quiet.closeInput();
    ASSERT_TRUE(quiet.wait(3000ms));
    EXPECT_EQ(quiet.takeErr(), "");
}

}  // namespace
}  // namespace quorvel::testing
