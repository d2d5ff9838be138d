// Process objects of the PipeWire backend, with real players and recorders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "audio/properties.h"
#include "capture/audio_processes.h"
#include "backend/pipewire_fixture.h"
#include "support/eventually.h"
#include "support/graph_peers.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ProcessObject {
    AudioObjectID object = 0;
    bool input = false, output = false;
};

// Every process object of `pid` right now.
std::vector<ProcessObject> objectsOf(int pid) {
    std::vector<ProcessObject> found;
    for (AudioObjectID object : list(1, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal)) {
        if (scalar<int32_t>(object, kAudioProcessPropertyPID, 0) != pid) continue;
        found.push_back({object, scalar<uint32_t>(object, kAudioProcessPropertyIsRunningInput, 0) == 1u,
                         scalar<uint32_t>(object, kAudioProcessPropertyIsRunningOutput, 0) == 1u});
    }
    return found;
}

struct PeerCase {
    const char* name;
    std::vector<std::string> argv;  // "{tone}" stands for a tone file, "{data}" for the test data folder
    bool waitForReady;              // the peer prints "ready" once its stream exists
    bool input, output;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class PipeWireProcessObjects : public PipeWireTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(PipeWireProcessObjects, OneObjectPerPidWithItsRunningState) {
    const auto& param = GetParam();
    std::vector<std::string> argv;
    for (auto argument : param.argv) {
        if (argument == "{tone}") argument = toneFile(440, 20);
        if (argument.starts_with("{data}")) argument = std::string(QUORVEL_TEST_DATA) + argument.substr(6);
        argv.push_back(argument);
    }
    Child peer(argv);
    if (param.waitForReady) {
        ASSERT_EQ(peer.readLine(15s), "ready") << peer.takeErr();
    }

    // Flags follow the daemon's node states, which settle shortly after start.
    auto deadline = Clock::now() + 5s;
    std::vector<ProcessObject> found;
    while (Clock::now() < deadline) {
        found = objectsOf(peer.pid());
        if (found.size() == 1 && found[0].input == param.input && found[0].output == param.output) break;
        std::this_thread::sleep_for(50ms);
    }
    // A flag that should stay off must still be off a little later.
    if (!param.input || !param.output) {
        std::this_thread::sleep_for(500ms);
        found = objectsOf(peer.pid());
    }
    ASSERT_EQ(found.size(), 1u) << "one process object per pid";
    EXPECT_GT(found[0].object, 1u);
    EXPECT_EQ(found[0].input, param.input);
    EXPECT_EQ(found[0].output, param.output);

    peer.kill();
    deadline = Clock::now() + 5s;
    while (Clock::now() < deadline && !objectsOf(peer.pid()).empty()) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(objectsOf(peer.pid()).empty()) << "the object goes with the process's streams";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PipeWireProcessObjects,
    ::testing::Values(
        PeerCase{"NativeRecorder", {"pw-record", "--target", "vmic", "/dev/null"}, false, true, false},
        PeerCase{"PulseRecorder", {"parec", "-d", "vmic"}, false, true, false},
        PeerCase{"AnotherAgentRecordingTheMicrophone", {QUORVEL_BINARY, "-Capture", "mic"}, false, true, false},
        PeerCase{"NativePlayer", {"pw-play", "--target", "spk", "{tone}"}, false, false, true},
        PeerCase{"PulsePlayer", {"paplay", "-d", "spk", "{tone}"}, false, false, true},
        PeerCase{"MonitorRecorderIsNoMicrophone", {"parec", "-d", "spk.monitor"}, false, false, false},
        PeerCase{"CorkedPlayer", {"python3", "{data}/corked_stream.py", "playback", "spk"}, true, false, false},
        PeerCase{"CorkedRecorder", {"python3", "{data}/corked_stream.py", "record", "vmic"}, true, false, false},
        PeerCase{"TwoCorkedStreams", {"python3", "{data}/corked_stream.py", "both"}, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A pulse client names its stream as Firefox does (after the recording tab):
// the name travels with the process object while it records from the
// microphone; its monitor recording names nothing.
TEST_F(PipeWireTest, MicrophoneStreamNamesComeWithTheProcessObject) {
    const std::string name = "Fox \u201cstandup\u201d call";
    Child recorder({"parec", "-d", "vmic", "--stream-name=" + name});
    Child monitor({"parec", "-d", "spk.monitor", "--stream-name=Not a microphone"});
    auto namesOf = [](int pid) {
        for (const auto& process : audioProcesses())
            if (process.pid == pid) return process.inputNames;
        return std::vector<std::string>{};
    };
    testing::eventually([&] { return !namesOf(recorder.pid()).empty(); }, 5s);
    EXPECT_EQ(namesOf(recorder.pid()), std::vector<std::string>{name});
    EXPECT_TRUE(namesOf(monitor.pid()).empty());
}

TEST_F(PipeWireTest, ProcessObjectIdsStayTheSameWhileTheProcessLives) {
    Child player({"pw-play", "--target", "spk", toneFile(440, 20)});
    auto deadline = Clock::now() + 5s;
    std::vector<ProcessObject> first;
    while (Clock::now() < deadline && (first = objectsOf(player.pid())).empty()) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(first.size(), 1u);
    std::this_thread::sleep_for(200ms);
    auto again = objectsOf(player.pid());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].object, first[0].object);
}

// Whether `pid` has a process object that records right now.
bool recordsNow(int pid) {
    auto found = objectsOf(pid);
    return found.size() == 1 && found[0].input;
}

struct ClaimCase {
    const char* name;
    std::vector<std::string> argv;  // "{claim}" stands for the claimed pid
    std::vector<std::string> env;   // the same
    bool claimsAnExistingProcess;   // else a pid no process has
};

void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> withClaim(std::vector<std::string> items, int claim) {
    for (auto& item : items)
        if (auto at = item.find("{claim}"); at != std::string::npos) item.replace(at, 7, std::to_string(claim));
    return items;
}

class PipeWireClaimedPids : public PipeWireTest, public ::testing::WithParamInterface<ClaimCase> {};

// A client may write any application.process.id; the process object still
// names the process that connected, and never the claimed one.
TEST_P(PipeWireClaimedPids, AClientIsReportedByItsOwnPidWhateverItClaims) {
    const auto& param = GetParam();
    std::optional<Child> bystander;
    int claim = 4242;
    while (!param.claimsAnExistingProcess && ::kill(claim, 0) == 0) ++claim;
    if (param.claimsAnExistingProcess) {
        bystander.emplace(std::vector<std::string>{"sleep", "600"});
        claim = bystander->pid();
    }
    Child recorder(withClaim(param.argv, claim), withClaim(param.env, claim));
    EXPECT_TRUE(eventually([&] { return recordsNow(recorder.pid()); }, 10s)) << recorder.takeErr();
    EXPECT_TRUE(objectsOf(claim).empty()) << "the claimed pid " << claim << " is not who records";
}

INSTANTIATE_TEST_SUITE_P(
    Claims, PipeWireClaimedPids,
    ::testing::Values(
        ClaimCase{"PulseClientClaimingNoProcess", {"parec", "-d", "vmic"}, {"PULSE_PROP=application.process.id={claim}"}, false},
        ClaimCase{"PulseClientClaimingAnother", {"parec", "-d", "vmic"}, {"PULSE_PROP=application.process.id={claim}"}, true},
        ClaimCase{"NativeStreamClaimingNoProcess",
                  {"pw-record", "--target", "vmic", "-P", "{ application.process.id = {claim} }", "/dev/null"}, {}, false},
        ClaimCase{"NativeStreamClaimingAnother",
                  {"pw-record", "--target", "vmic", "-P", "{ application.process.id = {claim} }", "/dev/null"}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first child of `pid`, 0 while it has none.
int firstChildOf(int pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int child = 0;
    children >> child;
    return child;
}

// Two sandboxes of one program both record; each is its own process object,
// named by its pid on the host (inside, both are pid 1).
TEST_F(PipeWireTest, TwoSandboxesOfOneProgramAreTwoProcessesByTheirHostPids) {
    if (geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root here";
    std::vector<std::string> argv{"unshare", "--pid", "--fork", "--kill-child", "--mount-proc", "parec", "-d", "vmic"};
    Child one(argv), two(argv);
    int first = 0, second = 0;
    ASSERT_TRUE(eventually([&] {
        first = firstChildOf(one.pid());
        second = firstChildOf(two.pid());
        return first > 0 && second > 0 && recordsNow(first) && recordsNow(second);
    }, 10s)) << "pids " << first << " and " << second << " do not both record";
    EXPECT_TRUE(objectsOf(1).empty()) << "a pid from inside a sandbox";
}

}  // namespace
}  // namespace quorvel::testing
