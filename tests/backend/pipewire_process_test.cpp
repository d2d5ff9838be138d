// Process objects of the PipeWire backend, with real players and recorders.
#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace quorvel::testing
