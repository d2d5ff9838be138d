// The graph read as audio objects, on hand-written graphs: the default
// devices, a source's input format and who records or plays.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "platform/pipewire/graph_policy.h"
#include "policy/graph_builder.h"
#include "support/test_names.h"

namespace quorvel {
namespace {

using namespace platform::pipewire;
using testing::GraphBuilder;
using testing::json;

struct DefaultCase {
    std::string name;
    std::optional<std::string> sinkJson, sourceJson;
    std::string expectedOutput, expectedInput;  // node names, "" for none
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class DefaultDevice : public ::testing::TestWithParam<DefaultCase> {};

// Sinks "spk" and "headset", sources "mic" and "usb-mic", a duplex "interface",
// a virtual source "noise-filter" and an agent's own sink.
TEST_P(DefaultDevice, IsTheNodeTheMetadataNames) {
    GraphBuilder graph;
    graph.sink("spk");
    graph.sink("headset");
    graph.source("mic");
    graph.source("usb-mic");
    graph.node("interface", "Audio/Duplex");
    graph.node("noise-filter", "Audio/Source/Virtual");
    graph.node("quorvel-own", "Audio/Sink");
    graph.defaults(GetParam().sinkJson, GetParam().sourceJson);
    const ViewNode* output = defaultDevice(graph.view, false);
    const ViewNode* input = defaultDevice(graph.view, true);
    EXPECT_EQ(output ? output->name : "", GetParam().expectedOutput);
    EXPECT_EQ(input ? input->name : "", GetParam().expectedInput);
}

INSTANTIATE_TEST_SUITE_P(
    Metadata, DefaultDevice,
    ::testing::Values(
        DefaultCase{"Both", json("headset"), json("usb-mic"), "headset", "usb-mic"},
        DefaultCase{"NoBlanksInTheJSON", "{\"name\":\"spk\"}", "{\"name\":\"mic\"}", "spk", "mic"},
        DefaultCase{"OtherMembersFirst", "{\"alias\": 1, \"name\": \"spk\"}", std::nullopt, "spk", ""},
        DefaultCase{"Unset", std::nullopt, std::nullopt, "", ""},
        DefaultCase{"NamesAMissingNode", json("usb-speaker"), json("gone-mic"), "", ""},
        DefaultCase{"AnInputDefaultOnASinkIsItsMonitor", json("spk"), json("spk"), "spk", ""},
        DefaultCase{"AnOutputDefaultOnAMicrophoneIsNone", json("mic"), json("mic"), "", "mic"},
        DefaultCase{"ADuplexDeviceIsBoth", json("interface"), json("interface"), "interface", "interface"},
        DefaultCase{"AVirtualSourceIsAnInput", json("spk"), json("noise-filter"), "spk", "noise-filter"},
        DefaultCase{"AnAgentsOwnNodeIsNoDevice", json("quorvel-own"), std::nullopt, "", ""},
        DefaultCase{"NotJSON", "spk", "mic", "", ""},
        DefaultCase{"NameNotAText", "{\"name\": 5}", "{\"name\": {\"a\": 1}}", "", ""}),
    [](const auto& info) { return testing::caseName(info.index, info.param.name); });

struct FormatCase {
    std::string name;
    std::string mediaClass;
    std::optional<RawAudioFormat> format, enumFormat;
    uint32_t channelsProperty;
    uint32_t clockRate;
    std::optional<std::pair<uint32_t, uint32_t>> expected;  // channels, rate
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class InputFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(InputFormat, ChannelsFromTheParamsRateFromFormatElseTheClock) {
    GraphBuilder graph;
    uint32_t id = graph.node("dev", GetParam().mediaClass);
    graph.at(id).format = GetParam().format;
    graph.at(id).enumFormat = GetParam().enumFormat;
    graph.at(id).channelsProperty = GetParam().channelsProperty;
    graph.view.clockRate = GetParam().clockRate;
    auto format = inputFormat(graph.view, graph.at(id));
    ASSERT_EQ(format.has_value(), GetParam().expected.has_value());
    if (!format) return;
    EXPECT_EQ(format->channels, GetParam().expected->first);
    EXPECT_EQ(format->rate, GetParam().expected->second);
}

const RawAudioFormat kRunning{44100, 2, {}};
const RawAudioFormat kEnumMono{0, 1, {}};
const RawAudioFormat kEnumSurround{96000, 6, {}};

INSTANTIATE_TEST_SUITE_P(
    Nodes, InputFormat,
    ::testing::Values(
        FormatCase{"RunningSourceKeepsItsRate", "Audio/Source", kRunning, kEnumSurround, 4, 48000, {{2, 44100}}},
        FormatCase{"BeforeItRanTheClockRate", "Audio/Source", std::nullopt, kEnumSurround, 0, 48000, {{6, 48000}}},
        FormatCase{"EnumFormatWithoutRate", "Audio/Source", std::nullopt, kEnumMono, 0, 44100, {{1, 44100}}},
        FormatCase{"EnumRateWhenNoClockRate", "Audio/Source", std::nullopt, kEnumSurround, 0, 0, {{6, 96000}}},
        FormatCase{"NoParamsTheChannelsProperty", "Audio/Source/Virtual", std::nullopt, std::nullopt, 2, 48000,
                   {{2, 48000}}},
        FormatCase{"NoParamsNoChannels", "Audio/Source", std::nullopt, std::nullopt, 0, 48000, std::nullopt},
        FormatCase{"NoRateAnywhere", "Audio/Source", std::nullopt, kEnumMono, 0, 0, std::nullopt},
        FormatCase{"FormatWithoutRateTakesTheClock", "Audio/Duplex", RawAudioFormat{0, 2, {}}, std::nullopt, 0, 32000,
                   {{2, 32000}}},
        FormatCase{"ASinkHasNoInput", "Audio/Sink", kRunning, std::nullopt, 2, 48000, std::nullopt},
        FormatCase{"AStreamHasNoInput", "Stream/Input/Audio", kRunning, std::nullopt, 2, 48000, std::nullopt}),
    [](const auto& info) { return testing::caseName(info.index, info.param.name); });

struct ActivityCase {
    std::string name;
    std::function<void(GraphBuilder&)> arrange;
    std::map<int32_t, std::pair<bool, bool>> expected;  // pid -> (input, output)
};

void PrintTo(const ActivityCase& c, std::ostream* os) { *os << c.name; }

class ProcessActivityOf : public ::testing::TestWithParam<ActivityCase> {};

// A speaker "spk" and a microphone "mic"; the case adds the streams.
TEST_P(ProcessActivityOf, RecordsFromAMicrophoneAndPlays) {
    GraphBuilder graph;
    graph.sink("spk");
    graph.source("mic");
    GetParam().arrange(graph);
    std::map<int32_t, std::pair<bool, bool>> seen;
    for (const auto& [pid, activity] : processActivity(graph.view)) seen[pid] = {activity.input, activity.output};
    EXPECT_EQ(seen, GetParam().expected);
}

uint32_t named(const GraphBuilder& graph, const std::string& name) {
    for (const auto& [id, node] : graph.view.nodes)
        if (node.name == name) return id;
    return 0;
}

void plays(GraphBuilder& g, const std::string& name, int32_t pid, NodeState state = NodeState::running) {
    g.connect(g.player(name, pid, {"FL", "FR"}, state), named(g, "spk"));
}

void records(GraphBuilder& g, const std::string& name, int32_t pid, const std::string& from,
             NodeState state = NodeState::running) {
    g.connect(named(g, from), g.recorder(name, pid, state));
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, ProcessActivityOf,
    ::testing::Values(
        ActivityCase{"NoStreams", [](auto&) {}, {}},
        ActivityCase{"APlayer", [](auto& g) { plays(g, "music", 42); }, {{42, {false, true}}}},
        ActivityCase{"ACorkedPlayer", [](auto& g) { plays(g, "music", 42, NodeState::idle); }, {{42, {false, false}}}},
        ActivityCase{"ASuspendedPlayer", [](auto& g) { plays(g, "music", 42, NodeState::suspended); },
                     {{42, {false, false}}}},
        ActivityCase{"AMicrophoneRecorder", [](auto& g) { records(g, "meeting", 50, "mic"); }, {{50, {true, false}}}},
        ActivityCase{"AnIdleRecorder", [](auto& g) { records(g, "meeting", 50, "mic", NodeState::idle); },
                     {{50, {false, false}}}},
        ActivityCase{"ASinkMonitorRecorderIsNoMicrophoneUser",
                     [](auto& g) { records(g, "screen-recorder", 51, "spk"); }, {{51, {false, false}}}},
        ActivityCase{"ACaptureSinkStreamIsNoMicrophoneUser",
                     [](auto& g) {
                         records(g, "monitor", 51, "mic");
                         g.at(named(g, "monitor")).captureSink = true;
                     },
                     {{51, {false, false}}}},
        ActivityCase{"AppToAppRecordingIsNoMicrophoneUse",
                     [](auto& g) {
                         uint32_t synth = g.player("synth", 60);
                         g.connect(synth, g.recorder("daw", 61));
                     },
                     {{60, {false, true}}, {61, {false, false}}}},
        ActivityCase{"ARecorderOnAnAgentsVirtualSourceIsNot",
                     [](auto& g) {
                         uint32_t own = g.node("quorvel-virtual", "Audio/Source");
                         g.ports(own, true, {"FL", "FR"});
                         records(g, "meeting", 50, "quorvel-virtual");
                     },
                     {{50, {false, false}}}},
        ActivityCase{"SeveralStreamsOfOneProcessCombine",
                     [](auto& g) {
                         plays(g, "call-out", 42);
                         records(g, "call-in", 42, "mic");
                         plays(g, "ringtone", 42, NodeState::idle);
                     },
                     {{42, {true, true}}}},
        ActivityCase{"SeveralProcesses",
                     [](auto& g) {
                         plays(g, "music", 42);
                         records(g, "dictation", 43, "mic");
                     },
                     {{42, {false, true}}, {43, {true, false}}}},
        ActivityCase{"OurOwnStreamsAreLeftOut",
                     [](auto& g) {
                         records(g, "quorvel-audio", testing::kSelfPid, "mic");
                         g.captureNode();
                     },
                     {}},
        ActivityCase{"AnotherAgentIsAnOrdinaryRecorder",
                     [](auto& g) { records(g, "quorvel-audio", 91, "mic"); }, {{91, {true, false}}}},
        ActivityCase{"StreamsOfUnknownOwnerAreLeftOut", [](auto& g) { plays(g, "music", 0); }, {}},
        ActivityCase{"LoopbacksAreLeftOut",
                     [](auto& g) {
                         plays(g, "echo-cancel-playback", 70);
                         g.at(named(g, "echo-cancel-playback")).linkGroup = true;
                     },
                     {}},
        ActivityCase{"VideoStreamsAreLeftOut",
                     [](auto& g) { g.node("camera", "Stream/Input/Video", 42); }, {}}),
    [](const auto& info) { return testing::caseName(info.index, info.param.name); });

}  // namespace
}  // namespace quorvel
