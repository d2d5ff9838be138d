// The tap's link policy on hand-written graphs: which streams it follows,
// which ports go to FL and FR, what the main output allows, and how held
// links are kept, dropped and made again.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "platform/pipewire/tap_link_policy.h"
#include "policy/graph_builder.h"
#include "support/test_names.h"

namespace quorvel {
namespace {

using namespace platform::pipewire;
using namespace std::chrono_literals;
using testing::GraphBuilder;
using testing::json;

constexpr int32_t kApp = 42;
constexpr int32_t kOtherApp = 43;

// What a case sets up besides the graph.
struct TapSetup {
    TapSelection selection;  // global, excluding nobody, unless a case says otherwise
    MainOutputRule rule{"spk", true};
    uint32_t capture = 0;
};

struct TapLinkCase {
    std::string name;
    std::function<void(GraphBuilder&, TapSetup&)> arrange;
    std::set<std::string> expected;  // "node:CHANNEL->CHANNEL"
};

void PrintTo(const TapLinkCase& c, std::ostream* os) { *os << c.name; }

class WantedTapLinks : public ::testing::TestWithParam<TapLinkCase> {};

// A graph with a speaker as default output and our capture node; the case adds the rest.
TEST_P(WantedTapLinks, LinksTheFollowedStreamsOntoFLAndFR) {
    GraphBuilder graph;
    graph.sink("spk");
    graph.defaults(json("spk"), std::nullopt);
    TapSetup setup;
    setup.capture = graph.captureNode();
    GetParam().arrange(graph, setup);
    auto wanted = wantedTapLinks(graph.view, setup.selection, setup.capture, setup.rule);
    EXPECT_EQ(graph.describe(wanted), GetParam().expected);
}

uint32_t nodeNamed(const GraphBuilder& graph, const std::string& name) {
    for (const auto& [id, node] : graph.view.nodes)
        if (node.name == name) return id;
    return 0;
}

// A stream of `pid` with these channels, playing to the speaker.
uint32_t playing(GraphBuilder& graph, const std::string& name, int32_t pid,
                 std::initializer_list<const char*> channels = {"FL", "FR"},
                 NodeState state = NodeState::running) {
    uint32_t id = graph.player(name, pid, channels, state);
    graph.connect(id, nodeNamed(graph, "spk"));
    return id;
}

const std::set<std::string> kStereoApp = {"app:FL->FL", "app:FR->FR"};

INSTANTIATE_TEST_SUITE_P(
    Graphs, WantedTapLinks,
    ::testing::Values(
        TapLinkCase{"StereoStream", [](auto& g, auto&) { playing(g, "app", kApp); }, kStereoApp},
        TapLinkCase{"MonoStreamFeedsBoth",
                    [](auto& g, auto&) { playing(g, "app", kApp, {"MONO"}); },
                    {"app:MONO->FL", "app:MONO->FR"}},
        TapLinkCase{"SurroundFoldsOntoStereoWithoutLFE",
                    [](auto& g, auto&) { playing(g, "app", kApp, {"FL", "FR", "FC", "LFE", "RL", "RR"}); },
                    {"app:FL->FL", "app:FR->FR", "app:FC->FL", "app:FC->FR", "app:RL->FL", "app:RR->FR"}},
        TapLinkCase{"SideChannelsToTheirSide",
                    [](auto& g, auto&) { playing(g, "app", kApp, {"FL", "FR", "SL", "SR"}); },
                    {"app:FL->FL", "app:FR->FR", "app:SL->FL", "app:SR->FR"}},
        TapLinkCase{"UnknownPositionsByIndex",
                    [](auto& g, auto&) {
                        uint32_t app = g.player("app", kApp, {"AUX0", "AUX1", "AUX2"});
                        g.view.links.push_back({900, app, g.port(app, true, "AUX0"), nodeNamed(g, "spk"),
                                                g.port(nodeNamed(g, "spk"), false, "FL")});
                    },
                    {"app:AUX0->FL", "app:AUX1->FR", "app:AUX2->FL"}},
        TapLinkCase{"AStreamWithNoPortsYet",
                    [](auto& g, auto&) {
                        uint32_t app = g.node("app", "Stream/Output/Audio", kApp);
                        // Linked by its global already, ports still on their way.
                        g.view.links.push_back({900, app, 901, nodeNamed(g, "spk"), g.port(nodeNamed(g, "spk"), false, "FL")});
                    },
                    {}},
        TapLinkCase{"AStreamThatPlaysNowhereYet", [](auto& g, auto&) { g.player("app", kApp); }, {}},
        TapLinkCase{"AStreamStillBeingCreated",
                    [](auto& g, auto&) { playing(g, "app", kApp, {"FL", "FR"}, NodeState::creating); },
                    {}},
        TapLinkCase{"ACorkedStreamKeepsItsLinks",
                    [](auto& g, auto&) { playing(g, "app", kApp, {"FL", "FR"}, NodeState::idle); },
                    kStereoApp},
        TapLinkCase{"ASuspendedStreamKeepsItsLinks",
                    [](auto& g, auto&) { playing(g, "app", kApp, {"FL", "FR"}, NodeState::suspended); },
                    kStereoApp},
        TapLinkCase{"APatchbayLinkToARecorderCountsAsPlaying",
                    [](auto& g, auto&) {
                        uint32_t app = g.player("app", kApp);
                        g.connect(app, g.recorder("recorder", kOtherApp));
                    },
                    kStereoApp},
        TapLinkCase{"AStreamLinkedToUsAloneIsNotPlaying",
                    [](auto& g, auto& s) {
                        uint32_t app = g.player("app", kApp);
                        g.connect(app, s.capture);  // a patchbay linked it to our node only
                    },
                    {}},
        TapLinkCase{"AStreamLinkedToAnotherAgentsNodeIsPlaying",
                    [](auto& g, auto&) {
                        uint32_t app = g.player("app", kApp);
                        uint32_t other = g.node("quorvel-tap-2", "Stream/Input/Audio", kOtherApp);
                        g.ports(other, false, {"FL", "FR"});
                        g.connect(app, other);
                    },
                    kStereoApp},
        TapLinkCase{"MonitorPortsAreNeverTapped",
                    [](auto& g, auto&) {
                        uint32_t app = playing(g, "app", kApp);
                        g.ports(app, true, {"FL", "FR"}, true);
                    },
                    kStereoApp},
        TapLinkCase{"OurOwnNodesAreNotFollowed",
                    [](auto& g, auto&) {
                        playing(g, "quorvel-player", kOtherApp);
                        playing(g, "mine", testing::kSelfPid);
                    },
                    {}},
        TapLinkCase{"LoopbacksAndMonitorStreamsAreNotFollowedByAGlobalTap",
                    [](auto& g, auto&) {
                        g.at(playing(g, "loopback", kApp)).linkGroup = true;
                        g.at(playing(g, "peak-meter", kApp)).streamMonitor = true;
                        playing(g, "app", kApp);
                    },
                    kStereoApp},
        TapLinkCase{"AGlobalTapLeavesOutTheListedProcesses",
                    [](auto& g, auto& s) {
                        playing(g, "app", kApp);
                        playing(g, "other", kOtherApp);
                        s.selection.pids = {kOtherApp};
                    },
                    kStereoApp},
        TapLinkCase{"AMixdownTakesEveryStreamOfItsProcesses",
                    [](auto& g, auto& s) {
                        playing(g, "app", kApp);
                        playing(g, "app-second", kApp, {"MONO"});
                        playing(g, "other", kOtherApp);
                        s.selection = TapSelection{true, {kApp}};
                    },
                    {"app:FL->FL", "app:FR->FR", "app-second:MONO->FL", "app-second:MONO->FR"}},
        TapLinkCase{"AMixdownOfNoProcessesTakesNothing",
                    [](auto& g, auto& s) {
                        playing(g, "app", kApp);
                        s.selection = TapSelection{true, {}};
                    },
                    {}},
        TapLinkCase{"AStreamOfUnknownOwnerIsInAGlobalTap",
                    [](auto& g, auto&) { playing(g, "app", 0); },
                    kStereoApp},
        TapLinkCase{"NothingUntilTheCaptureNodeHasItsPorts",
                    [](auto& g, auto& s) {
                        playing(g, "app", kApp);
                        s.capture = g.node("quorvel-tap-2", "Stream/Input/Audio", testing::kSelfPid);
                    },
                    {}},
        TapLinkCase{"AStreamOnAnotherSinkIsHeard",
                    [](auto& g, auto&) {
                        uint32_t headset = g.sink("headset");
                        uint32_t app = g.player("app", kApp);
                        g.connect(app, headset);
                    },
                    kStereoApp},
        TapLinkCase{"AFixedOutputThatIsThereHearsEverything",
                    [](auto& g, auto& s) {
                        uint32_t headset = g.sink("headset");
                        g.connect(g.player("app", kApp), headset);
                        s.rule = MainOutputRule{"spk", false};
                    },
                    kStereoApp},
        TapLinkCase{"AFixedOutputThatIsGoneHearsNothing",
                    [](auto& g, auto& s) {
                        uint32_t headset = g.sink("headset");
                        g.connect(g.player("app", kApp), headset);
                        g.defaults(json("headset"), std::nullopt);
                        s.rule = MainOutputRule{"usb-speaker", false};
                    },
                    {}},
        TapLinkCase{"FollowingADefaultThatNamesAMissingNodeStillHears",
                    [](auto& g, auto&) {
                        playing(g, "app", kApp);
                        g.defaults(json("gone"), std::nullopt);
                    },
                    kStereoApp}),
    [](const auto& info) { return testing::caseName(info.index, info.param.name); });

struct MainOutputCase {
    std::string name;
    std::optional<std::string> defaultSink;  // the metadata's JSON
    std::string uid;                         // the sink named when the aggregate was made
    bool followsDefault;
    std::string expected;  // the chosen sink's name, "" for none
};

void PrintTo(const MainOutputCase& c, std::ostream* os) { *os << c.name; }

class MainOutput : public ::testing::TestWithParam<MainOutputCase> {};

// Sinks "spk" and "headset", a microphone "mic", and our own capture node.
TEST_P(MainOutput, FollowsTheDefaultOrStaysOnTheNamedSink) {
    GraphBuilder graph;
    graph.sink("spk");
    graph.sink("headset");
    graph.source("mic");
    graph.node("quorvel-own-sink", "Audio/Sink");
    graph.captureNode();
    graph.view.defaultSink = GetParam().defaultSink;
    const MainOutputRule rule{GetParam().uid, GetParam().followsDefault};
    const ViewNode* chosen = mainOutput(graph.view, rule);
    EXPECT_EQ(chosen ? chosen->name : "", GetParam().expected);
    EXPECT_EQ(tapHears(graph.view, rule), rule.followsDefault || chosen != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MainOutput,
    ::testing::Values(
        MainOutputCase{"FollowsTheDefault", json("headset"), "spk", true, "headset"},
        MainOutputCase{"FollowsADefaultWrittenWithoutBlanks", "{\"name\":\"spk\"}", "headset", true, "spk"},
        MainOutputCase{"NoDefaultSet", std::nullopt, "spk", true, ""},
        MainOutputCase{"DefaultNamesAMissingNode", json("usb-speaker"), "spk", true, ""},
        MainOutputCase{"DefaultNamesAMicrophone", json("mic"), "spk", true, ""},
        MainOutputCase{"DefaultIsNoJSON", "spk", "spk", true, ""},
        MainOutputCase{"DefaultNamesOurOwnNode", json("quorvel-own-sink"), "spk", true, ""},
        MainOutputCase{"FixedStaysWhenTheDefaultMoves", json("headset"), "spk", false, "spk"},
        MainOutputCase{"FixedNeverFallsBack", json("headset"), "usb-speaker", false, ""},
        MainOutputCase{"FixedOnAMicrophoneIsNoOutput", json("spk"), "mic", false, ""},
        MainOutputCase{"FixedOnOurOwnNodeIsNoOutput", json("spk"), "quorvel-own-sink", false, ""},
        MainOutputCase{"FixedOnTheEmptyName", json("spk"), "", false, ""}),
    [](const auto& info) { return testing::caseName(info.index, info.param.name); });

TEST(FailedLinks, AreTheLinksInTheErrorState) {
    GraphBuilder graph;
    uint32_t speaker = graph.sink("spk");
    uint32_t capture = graph.captureNode();
    uint32_t app = graph.player("app", kApp);
    graph.connect(app, speaker);
    graph.connect(app, capture);
    ASSERT_EQ(graph.view.links.size(), 4u);
    EXPECT_TRUE(failedLinks(graph.view).empty());
    graph.view.links[3].failed = true;
    EXPECT_EQ(failedLinks(graph.view), std::set<uint32_t>{graph.view.links[3].id});
}

// Two port pairs, enough to tell them apart.
const PortPair kA{10, 1}, kB{11, 2};
const auto kT0 = std::chrono::steady_clock::time_point(std::chrono::seconds(100));

struct PlanCase {
    std::string name;
    std::set<PortPair> wanted;
    std::map<PortPair, HeldLink> held;
    std::vector<PortPair> drop, make;
    std::optional<std::chrono::milliseconds> retryIn;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanLinks : public ::testing::TestWithParam<PlanCase> {};

// At kT0 + 1 s, with links made again at most every 200 ms.
TEST_P(PlanLinks, KeepsDropsAndRemakes) {
    LinkPlan plan = planLinks(GetParam().wanted, GetParam().held, kT0 + 1s, 200ms);
    EXPECT_EQ(plan.drop, GetParam().drop);
    EXPECT_EQ(plan.make, GetParam().make);
    EXPECT_EQ(plan.retryIn, GetParam().retryIn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanLinks,
    ::testing::Values(
        PlanCase{"NewLinksAreMade", {kA, kB}, {}, {}, {kA, kB}, std::nullopt},
        PlanCase{"LiveWantedLinksStay", {kA}, {{kA, {true, kT0}}}, {}, {}, std::nullopt},
        PlanCase{"UnwantedLinksGo", {}, {{kA, {true, kT0}}, {kB, {false, kT0}}}, {kA, kB}, {}, std::nullopt},
        PlanCase{"AGoneLinkIsMadeAgainOnceDue", {kA}, {{kA, {false, kT0}}}, {kA}, {kA}, std::nullopt},
        PlanCase{"AGoneLinkWaitsOutTheInterval", {kA}, {{kA, {false, kT0 + 950ms}}}, {}, {}, 150ms},
        PlanCase{"TheSoonestWaitWins",
                 {kA, kB},
                 {{kA, {false, kT0 + 850ms}}, {kB, {false, kT0 + 920ms}}},
                 {},
                 {},
                 50ms},
        PlanCase{"ExactlyDueIsDue", {kA}, {{kA, {false, kT0 + 800ms}}}, {kA}, {kA}, std::nullopt},
        PlanCase{"AMixOfAll",
                 {kA, kB},
                 {{kA, {false, kT0 + 990ms}}, {{12, 1}, {true, kT0}}},
                 {{12, 1}},
                 {kB},
                 190ms}),
    [](const auto& info) { return testing::caseName(info.index, info.param.name); });

}  // namespace
}  // namespace quorvel
