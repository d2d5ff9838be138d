#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "capture/repeating_timer.h"
#include "capture/tap.h"
#include "base/failure.h"
#include "base/globals.h"
#include "fakes/fake_audio_hardware.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_objects.h"
#include "fakes/fake_process_table.h"
#include "support/eventually.h"
#include "unit/capture_output.h"

namespace quorvel {
namespace {

using namespace platform;
using namespace std::chrono_literals;
using testing::FakeAudioHardware;
using testing::FakeProcessTable;

constexpr AudioObjectID kSpeaker = 7;
// The fake hands out object ids in order: the tap first, then the aggregate device.
constexpr AudioObjectID kTapId = 1000;
constexpr AudioObjectID kAggregateId = 1001;
const std::regex kUUID("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

AudioStreamBasicDescription stereoFloat(double rate) {
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
}

class TapTest : public ::testing::Test {
protected:
    void SetUp() override {
        DEBUG = true;
        hardware->addDevice(kSpeaker, "spk", "Speakers", 0, 1);
        hardware->setScalar<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice,
                                           kSpeaker);
        hardware->setScalar(kTapId, kAudioTapPropertyFormat, stereoFloat(48000));
        table->add(50, 1, "shell");
        table->add(100, 50, "player");
        table->add(101, 100, "player");
        testing::setProcessObjects(*hardware, {{90, 101}, {70, 100}});
    }

    std::string traces() { return err.text(); }
    std::string call(size_t index) { return hardware->calls.at(index).what; }
    std::vector<std::string> callsAfter(size_t from) {
        std::vector<std::string> names;
        for (size_t i = from; i < hardware->calls.size(); ++i) names.push_back(hardware->calls[i].what);
        return names;
    }

    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    std::shared_ptr<FakeProcessTable> table = std::make_shared<FakeProcessTable>();
    testing::ScopedPlatform installed{{.audio = hardware, .processes = table}};
    testing::CapturedOut pcm;
    testing::CapturedStderr err;
};

TEST_F(TapTest, ASystemCaptureTapsEverythingTracesEachStepAndHasNoTimer) {
    auto tap = Tap::make(std::nullopt, std::nullopt);
    EXPECT_EQ(traces(),
              "tap on everything: 0 process objects\n"
              "tap created: 0\n"
              "aggregate device on spk: 0\n"
              "reading 2 channels at 48000.0 Hz\n");
    EXPECT_EQ(tap->tap, kTapId);
    EXPECT_EQ(tap->aggregate, kAggregateId);
    EXPECT_FALSE(tap->timer);
    ASSERT_TRUE(tap->reader);
    EXPECT_EQ(tap->reader->device, kAggregateId);
    EXPECT_TRUE(tap->reader->fromEnd);

    const CATapDescription& made = hardware->taps.at(kTapId);
    EXPECT_EQ(made.kind, CATapDescription::Kind::stereoGlobalTapButExcludeProcesses);
    EXPECT_TRUE(made.processes.empty());
    EXPECT_TRUE(std::regex_match(made.UUID, kUUID)) << made.UUID;
    EXPECT_EQ(made.muteBehavior, 0);
    EXPECT_TRUE(made.isPrivate);
    EXPECT_EQ(made.name, "quorvel-tap");

    ASSERT_EQ(hardware->registrations.size(), 1u);
    EXPECT_EQ(hardware->registrations.begin()->second.device, kAggregateId);
    EXPECT_TRUE(hardware->registrations.begin()->second.running);
}

TEST_F(TapTest, AnApplicationCaptureMixesDownItsProcessObjectsAndRefreshes) {
    auto tap = Tap::make(100, std::nullopt);
    EXPECT_EQ(traces(),
              "tap on 100: 2 process objects\n"
              "tap created: 0\n"
              "aggregate device on spk: 0\n"
              "reading 2 channels at 48000.0 Hz\n");
    const CATapDescription& made = hardware->taps.at(kTapId);
    EXPECT_EQ(made.kind, CATapDescription::Kind::stereoMixdownOfProcesses);
    EXPECT_EQ(made.processes, (std::vector<AudioObjectID>{70, 90}));
    EXPECT_TRUE(tap->timer);
    tap->stop();
}

TEST_F(TapTest, AnApplicationWithoutProcessObjectsYetGetsAnEmptyMixdown) {
    auto tap = Tap::make(4242, std::nullopt);
    EXPECT_EQ(traces().substr(0, traces().find('\n')), "tap on 4242: 0 process objects");
    EXPECT_EQ(hardware->taps.at(kTapId).kind, CATapDescription::Kind::stereoMixdownOfProcesses);
    EXPECT_TRUE(hardware->taps.at(kTapId).processes.empty());
    tap->stop();
}

TEST_F(TapTest, TheAggregateDeviceHasTheEightEntriesAndFollowsTheDefaultOutput) {
    auto tap = Tap::make(std::nullopt, std::nullopt);
    const AggregateDeviceDescription& made = hardware->aggregates.at(kAggregateId);
    ASSERT_EQ(made.size(), 9u);
    EXPECT_EQ(std::get<bool>(made.at("followdefault")), true);
    EXPECT_EQ(std::get<std::string>(made.at("name")), "quorvel-tap");
    const std::string uid = std::get<std::string>(made.at("uid"));
    ASSERT_EQ(uid.substr(0, 8), "quorvel-");
    EXPECT_TRUE(std::regex_match(uid.substr(8), kUUID)) << uid;
    EXPECT_NE(uid.substr(8), hardware->taps.at(kTapId).UUID);
    EXPECT_EQ(std::get<std::string>(made.at("master")), "spk");
    EXPECT_EQ(std::get<bool>(made.at("private")), true);
    EXPECT_EQ(std::get<bool>(made.at("stacked")), false);
    EXPECT_EQ(std::get<bool>(made.at("tapautostart")), true);
    using List = std::vector<AggregateSubDictionary>;
    EXPECT_EQ(std::get<List>(made.at("subdevices")), (List{{{"uid", std::string("spk")}}}));
    EXPECT_EQ(std::get<List>(made.at("taps")),
              (List{{{"drift", true}, {"uid", hardware->taps.at(kTapId).UUID}}}));
}

struct OutputCase {
    std::string name;
    std::optional<std::string> outputUID;
    bool defaultReadable;
    std::string expected;
};

class TapOutputDevice : public TapTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(TapOutputDevice, NamesTheMainSubDevice) {
    if (!GetParam().defaultReadable)
        hardware->property(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice).status =
            kStatusNoAudioServer;
    auto tap = Tap::make(std::nullopt, GetParam().outputUID);
    const auto& made = hardware->aggregates.at(kAggregateId);
    EXPECT_EQ(std::get<std::string>(made.at("master")), GetParam().expected);
    using List = std::vector<AggregateSubDictionary>;
    EXPECT_EQ(std::get<List>(made.at("subdevices")), (List{{{"uid", GetParam().expected}}}));
    EXPECT_NE(traces().find("aggregate device on " + GetParam().expected + ": 0\n"), std::string::npos);
    // A named output device is kept, never swapped for the default.
    EXPECT_EQ(made.count("followdefault") > 0, !GetParam().outputUID.has_value());
    EXPECT_EQ(made.size(), GetParam().outputUID ? 8u : 9u);
}

INSTANTIATE_TEST_SUITE_P(Choices, TapOutputDevice,
                         ::testing::Values(OutputCase{"Default", std::nullopt, true, "spk"},
                                           OutputCase{"Given", "usb-headset", true, "usb-headset"},
                                           OutputCase{"GivenEmptyKeptAsIs", "", true, ""},
                                           OutputCase{"GivenOverridesDefault", "a=b", false, "a=b"},
                                           OutputCase{"NoDefaultReadable", std::nullopt, false, ""}),
                         [](const auto& info) { return info.param.name; });

struct FailureCase {
    std::string name;
    std::function<void(FakeAudioHardware&)> arrange;
    std::string failure;
    std::string traces;
    size_t tapsLeft;
    size_t aggregatesLeft;
};

class TapFailure : public TapTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TapFailure, StopsAtTheFailingStepWithItsTextAndLeavesWhatWasMade) {
    GetParam().arrange(*hardware);
    try {
        Tap::make(std::nullopt, std::nullopt);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(), GetParam().failure);
    }
    EXPECT_EQ(traces(), GetParam().traces);
    EXPECT_EQ(hardware->taps.size(), GetParam().tapsLeft);
    EXPECT_EQ(hardware->aggregates.size(), GetParam().aggregatesLeft);
    EXPECT_TRUE(pcm.bytes().empty());
}

const std::string kFirstTwo = "tap on everything: 0 process objects\ntap created: 0\n";
const std::string kFirstThree = kFirstTwo + "aggregate device on spk: 0\n";

INSTANTIATE_TEST_SUITE_P(
    Steps, TapFailure,
    ::testing::Values(
        FailureCase{"ProcessTap", [](auto& h) { h.createTapStatus = kTapNoAudioServer; }, "process tap -2001",
                    "tap on everything: 0 process objects\ntap created: -2001\n", 0, 0},
        FailureCase{"AggregateDevice", [](auto& h) { h.createAggregateStatus = kTapMainDeviceNoSink; },
                    "aggregate device -2004", kFirstTwo + "aggregate device on spk: -2004\n", 1, 0},
        FailureCase{"TapFormat",
                    [](auto& h) { h.property(kTapId, kAudioTapPropertyFormat).status = kTapUnknownObject; },
                    "tap format unreadable", kFirstThree, 1, 1},
        FailureCase{"ReaderFormat",
                    [](auto& h) {
                        auto format = stereoFloat(48000);
                        format.mFormatID = fourCC("aac ");
                        h.setScalar(kTapId, kAudioTapPropertyFormat, format);
                    },
                    "unreadable stream format", kFirstThree, 1, 1},
        FailureCase{"IOProc", [](auto& h) { h.createIOProcStatus = kTapUnknownObject; }, "IOProc -2002",
                    kFirstThree, 1, 1},
        FailureCase{"DeviceStart", [](auto& h) { h.startStatus = kTapAlreadyDelivering; }, "device start -2006",
                    kFirstThree, 1, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(TapTest, StopGoesReaderAggregateTapInThatOrder) {
    auto tap = Tap::make(std::nullopt, std::nullopt);
    size_t before = hardware->calls.size();
    tap->stop();
    EXPECT_EQ(callsAfter(before), (std::vector<std::string>{"deviceStop", "destroyIOProcID",
                                                            "destroyAggregateDevice", "destroyProcessTap"}));
    EXPECT_EQ(hardware->calls[before + 2].object, kAggregateId);
    EXPECT_EQ(hardware->calls[before + 3].object, kTapId);
    EXPECT_TRUE(hardware->taps.empty());
    EXPECT_TRUE(hardware->aggregates.empty());
    EXPECT_TRUE(hardware->registrations.begin()->second.destroyed);
}

TEST_F(TapTest, CyclesFromTheEndOfTheListReachStandardOutput) {
    auto tap = Tap::make(std::nullopt, std::nullopt);
    std::vector<float> stereo(2 * 480, 0.25f), other(480, -1.0f);
    AudioBufferList input{{1, uint32_t(other.size() * 4), other.data()},
                          {2, uint32_t(stereo.size() * 4), stereo.data()}};
    for (int i = 0; i < 10; ++i) hardware->deliverCycle(kAggregateId, input);
    tap->stop();
    auto bytes = pcm.bytes();
    ASSERT_GT(bytes.size(), 2000u);
    int16_t last;
    std::memcpy(&last, bytes.data() + bytes.size() - 2, 2);
    EXPECT_NEAR(last, 8192, 64);  // 0.25 of full scale: the last buffer, not the first
}

// The refresh rule, tick by tick: what the audio server lists, and how many
// description writes the tap has seen after that tick.
struct Tick {
    std::vector<testing::ProcessObject> listed;
    size_t writes;
    std::vector<AudioObjectID> written;
};

TEST_F(TapTest, TheRefreshWritesOnlyAChangedNonEmptySelection) {
    auto tap = Tap::make(100, std::nullopt);
    tap->timer->cancel();  // ticks run by hand below
    TapRefresh refresh{tap, 100, std::make_shared<std::vector<AudioObjectID>>(std::vector<AudioObjectID>{70, 90}),
                       std::make_shared<CATapDescription>(hardware->taps.at(kTapId))};
    const std::vector<Tick> ticks = {
        {{{90, 101}, {70, 100}}, 0, {}},                 // unchanged
        {{{70, 100}, {90, 101}}, 0, {}},                 // listed in another order
        {{}, 0, {}},                                     // every object gone: keep what the tap has
        {{{80, 999}}, 0, {}},                            // only someone else's
        {{{90, 101}, {70, 100}, {95, 101}}, 1, {70, 90, 95}},  // an auxiliary process starts playing
        {{{95, 101}, {90, 101}, {70, 100}}, 1, {}},      // the same again
        {{{95, 101}}, 2, {95}},                          // a smaller, non-empty one
    };
    for (size_t i = 0; i < ticks.size(); ++i) {
        testing::setProcessObjects(*hardware, ticks[i].listed);
        refresh();
        ASSERT_EQ(hardware->descriptionWrites.size(), ticks[i].writes) << "tick " << i;
        if (!ticks[i].written.empty()) {
            EXPECT_EQ(hardware->descriptionWrites.back().first, kTapId);
            EXPECT_EQ(hardware->descriptionWrites.back().second.processes, ticks[i].written) << "tick " << i;
            EXPECT_EQ(hardware->descriptionWrites.back().second.UUID, hardware->taps.at(kTapId).UUID);
        }
    }
    EXPECT_EQ(*refresh.selection, (std::vector<AudioObjectID>{95}));
}

TEST_F(TapTest, TheRefreshDoesNothingOnceTheTapIsGone) {
    auto tap = Tap::make(100, std::nullopt);
    tap->stop();
    TapRefresh refresh{tap, 100, std::make_shared<std::vector<AudioObjectID>>(),
                       std::make_shared<CATapDescription>()};
    tap.reset();
    size_t before = hardware->calls.size();
    refresh();
    EXPECT_EQ(hardware->calls.size(), before);
}

TEST_F(TapTest, TheTimerHandsANewProcessObjectToTheTapAfterTwoSeconds) {
    auto made = std::chrono::steady_clock::now();
    auto tap = Tap::make(100, std::nullopt);
    testing::setProcessObjects(*hardware, {{90, 101}, {70, 100}, {95, 101}});
    // The timer writes on its own thread: read the writes under the store's lock.
    std::vector<std::pair<AudioObjectID, CATapDescription>> writes;
    testing::eventually([&] { return !(writes = hardware->descriptionWritesSoFar()).empty(); }, 20s);
    auto written = std::chrono::steady_clock::now();
    tap->stop();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].second.processes, (std::vector<AudioObjectID>{70, 90, 95}));
    EXPECT_GE(written - made, 2000ms) << "the first refresh comes one interval after the start, never before";
}

TEST(RepeatingTimerTest, TicksOnScheduleAndNeverAfterCancel) {
    std::atomic<int> ticks{0};
    auto started = std::chrono::steady_clock::now();
    std::atomic<std::chrono::steady_clock::duration> first{};
    RepeatingTimer timer(30ms, [&] {
        if (ticks++ == 0) first = std::chrono::steady_clock::now() - started;
    });
    ASSERT_TRUE(testing::eventually([&] { return ticks.load() >= 2; }));
    timer.cancel();
    int seen = ticks.load();
    EXPECT_GE(first.load(), 30ms);
    // A tick the cancel missed would come within one interval: watch for three.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ticks.load(), seen);
}

struct RateCase {
    double rate;
    const char* text;
};

class RateText : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateText, IsShortestExactWithTheFractionShown) { EXPECT_EQ(rateText(GetParam().rate), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Rates, RateText,
                         ::testing::Values(RateCase{48000, "48000.0"}, RateCase{44100, "44100.0"},
                                           RateCase{16000, "16000.0"}, RateCase{22050.5, "22050.5"},
                                           RateCase{0.1, "0.1"}));

}  // namespace
}  // namespace quorvel
