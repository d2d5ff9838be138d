// What an owner sees when the agent cannot see: no audio server at all, a
// server that stops answering (SIGSTOP, as a hung or overloaded daemon is),
// and start-up failures whatever the state of stdin.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/session_faults.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kNoServerLine = "no audio server\n";
const std::string kEmptySnapshot = "{\"mics\":[],\"playing\":[],\"windows\":[]}";

// A runtime directory without any audio server's socket.
class NoServerDirectory {
public:
    NoServerDirectory() : path_("/tmp/quorvel-e2e-no-server-" + std::to_string(getpid())) {
        mkdir(path_.c_str(), 0700);
    }
    ~NoServerDirectory() { rmdir(path_.c_str()); }
    NoServerDirectory(const NoServerDirectory&) = delete;
    NoServerDirectory& operator=(const NoServerDirectory&) = delete;
    std::vector<std::string> env() const { return {"XDG_RUNTIME_DIR=" + path_}; }
    static std::vector<std::string> unset() { return {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_SERVER"}; }
    // For a Child: the runtime directory set, the server variables unset.
    std::vector<std::string> childEnv() const {
        auto entries = env();
        auto names = unset();
        entries.insert(entries.end(), names.begin(), names.end());
        return entries;
    }

private:
    std::string path_;
};

struct NoServerCase {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::string err;
};

class NoAudioServer : public ::testing::TestWithParam<NoServerCase> {};

// With stdin closed, and with stdin open until the agent ends on its own.
TEST_P(NoAudioServer, SaysSoOnceAndPrintsNothing) {
    const auto& c = GetParam();
    NoServerDirectory empty;
    RunOptions options;
    options.env = empty.env();
    options.unset = NoServerDirectory::unset();
    options.timeout = 5000ms;
    for (int round = 0; round < 3; ++round) {
        auto result = runAgent(c.arguments, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    if (c.status != 1) return;
    std::vector<std::string> argv{agentPath()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    Child agent(argv, empty.childEnv());
    auto status = agent.wait(5000ms);
    ASSERT_TRUE(status) << "a capture without a server must not wait for stdin";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(agent.takeErr(), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoAudioServer,
    ::testing::Values(NoServerCase{"Devices", {"-devices"}, 0, kNoServerLine},
                      NoServerCase{"List", {"-list"}, 0, kNoServerLine},
                      NoServerCase{"ListAndDevices", {"-list", "-devices"}, 0, kNoServerLine},
                      NoServerCase{"Mic", {"-Capture", "mic"}, 1, kNoServerLine},
                      NoServerCase{"MicUID", {"-Capture", "mic=vmic"}, 1, kNoServerLine},
                      NoServerCase{"System", {"-Capture", "system"}, 1, kNoServerLine},
                      NoServerCase{"Process", {"-Capture", "1"}, 1, kNoServerLine}),
    [](const auto& info) { return info.param.name; });

TEST(NoAudioServerWatch, PrintsItsDocumentsAndSaysSoOnce) {
    NoServerDirectory empty;
    Child watch({agentPath(), "-watch", "-EveryMs", "100"}, empty.childEnv());
    EXPECT_EQ(watch.readLine(5000ms), kEmptySnapshot);
    EXPECT_EQ(watch.readLine(500ms), std::nullopt) << "only changes are printed";
    watch.closeInput();
    auto status = watch.wait(5000ms);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(watch.takeErr(), kNoServerLine);
}

// Start-up failures end with status 1 and their one line, however early
// stdin is closed; the agent never waited for stdin before.
struct StartFailureCase {
    std::string name;
    std::string value;
    std::string err;
};

class StartFailure : public ::testing::TestWithParam<StartFailureCase> {
protected:
    void SetUp() override { QUORVEL_REQUIRE_SESSION(); }
};

TEST_P(StartFailure, EndsWithStatusOneAndItsLineAlsoWithStdinClosed) {
    const auto& c = GetParam();
    for (int round = 0; round < 10; ++round) {
        auto result = runAgent({"-Capture", c.value});
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 1) << "round " << round;
        EXPECT_EQ(result.err, c.err + "\n") << "round " << round;
        EXPECT_EQ(result.out, "");
    }
    Child open({agentPath(), "-Capture", c.value});
    auto status = open.wait(5000ms);
    ASSERT_TRUE(status) << "a failed start must not wait for stdin";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(open.takeErr(), c.err + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Values, StartFailure,
    ::testing::Values(StartFailureCase{"NoSuchForm", "foo", "-Capture takes mic, system or a process id"},
                      StartFailureCase{"UnknownMicrophone", "mic=nonexistent", "no microphone"},
                      // Far above the pids in use here (pid_max is 4194304 at most).
                      StartFailureCase{"ProcessNotRunning", "4194000", "no such process"}),
    [](const auto& info) { return info.param.name; });

// The session's PipeWire daemon stopped (SIGSTOP) for the scope, and always
// let go again (SIGCONT), also when the test fails.
class FrozenPipeWire {
public:
    FrozenPipeWire() {
        const char* dir = std::getenv("QUORVEL_SESSION_DIR");
        if (!dir) return;
        std::ifstream pids(std::string(dir) + "/pids");
        int pid = 0;
        std::string name;
        while (pids >> pid >> name)
            if (name == "pipewire") pid_ = pid;
        if (pid_ > 0 && ::kill(pid_, SIGSTOP) != 0) pid_ = -1;
    }
    ~FrozenPipeWire() { thaw(); }
    FrozenPipeWire(const FrozenPipeWire&) = delete;
    FrozenPipeWire& operator=(const FrozenPipeWire&) = delete;
    bool frozen() const { return pid_ > 0; }
    void thaw() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
        pid_ = -1;
    }

private:
    int pid_ = -1;
};

class FrozenServer : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        if (!std::getenv("QUORVEL_SESSION_DIR")) GTEST_SKIP() << "needs the session's folder (source DIR/env)";
    }
};

std::unique_ptr<Child> recorder() {
    return std::make_unique<Child>(
        std::vector<std::string>{"pw-record", "--target", envOr("QUORVEL_MIC_SOURCE", "vmic"), "/dev/null"});
}

// Whether the snapshot line names `pid` among its microphone users.
bool namesRecorder(const std::string& line, int pid) {
    auto mics = line.find("\"mics\":");
    auto playing = line.find("\"playing\":");
    return mics != std::string::npos && line.find("\"pid\":" + std::to_string(pid) + ",", mics) < playing;
}

// Reads lines until one satisfies `wanted`; false when none did in time.
template <typename Wanted>
bool lineWhere(Child& watch, std::chrono::milliseconds within, Wanted wanted) {
    auto until = Clock::now() + within;
    while (Clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        auto line = watch.readLine(left);
        if (!line) return false;
        if (wanted(*line)) return true;
    }
    return false;
}

TEST_F(FrozenServer, WatchKeepsTheRecordersItLastSawAndSeesAgainAfterwards) {
    auto recording = recorder();
    Child watch({agentPath(), "-watch", "-EveryMs", "200"});
    ASSERT_TRUE(lineWhere(watch, 5000ms, [&](const std::string& line) { return namesRecorder(line, recording->pid()); }))
        << "before the freeze\n" << watch.takeErr();
    {
        FrozenPipeWire frozen;
        ASSERT_TRUE(frozen.frozen()) << "no pipewire recorded in the session";
        // Longer than a look's wait on a server that does not answer (3 s):
        // every line printed meanwhile still names the recorder.
        auto until = Clock::now() + 6000ms;
        while (Clock::now() < until) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            auto line = watch.readLine(left);
            if (!line) break;
            EXPECT_TRUE(namesRecorder(*line, recording->pid())) << "during the freeze: " << *line;
        }
    }
    recording.reset();
    EXPECT_TRUE(lineWhere(watch, 10000ms, [](const std::string& line) { return line == kEmptySnapshot; }))
        << "the recorder's end was not reported after the server answered again\n" << watch.takeErr();
    watch.closeInput();
    auto status = watch.wait(5000ms);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

class FrozenServerEnding : public FrozenServer, public ::testing::WithParamInterface<std::string> {};

// stdin's end ends the capture at once, while a look at the server waits on
// it: the server removes a dead client's streams and links itself.
TEST_P(FrozenServerEnding, TheAgentIsGoneWithinTwoHundredMilliseconds) {
    constexpr auto kPromptEnd = 200ms;
    Child agent({agentPath(), "-Capture", GetParam()});
    ASSERT_FALSE(agent.readOut(kEverything, 3000ms).empty()) << agent.takeErr();
    FrozenPipeWire frozen;
    ASSERT_TRUE(frozen.frozen()) << "no pipewire recorded in the session";
    // A second and a half of silence after the freeze: the capture's looks
    // at the desktop now wait on the server.
    size_t silence = 0;
    auto until = Clock::now() + 10s;
    while (silence < size_t(1.5 * kBytesPerSecond) && Clock::now() < until)
        silence += agent.readOut(kEverything, 200ms).size();
    ASSERT_GE(silence, size_t(1.5 * kBytesPerSecond)) << "the stream stopped during the freeze";
    agent.closeInput();
    auto closed = Clock::now();
    auto status = agent.wait(5000ms);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    frozen.thaw();
    ASSERT_TRUE(status) << "the agent did not end";
    EXPECT_EQ(*status, 0) << agent.takeErr();
    EXPECT_LE(took, kPromptEnd) << "ended " << took.count() << " ms after stdin closed";
    std::cerr << GetParam() << ": ended " << took.count() << " ms after stdin closed\n";
}

INSTANTIATE_TEST_SUITE_P(Sources, FrozenServerEnding, ::testing::Values("mic", "system"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvel::testing
