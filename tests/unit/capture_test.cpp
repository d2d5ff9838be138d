#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_value.h"
#include "capture/microphone_follower.h"
#include "capture/timeline.h"
#include "base/failure.h"
#include "fakes/fake_audio_hardware.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_table.h"
#include "support/eventually.h"
#include "unit/capture_output.h"

namespace quorvel {
namespace {

using namespace platform;
using namespace std::chrono_literals;
using testing::CapturedOut;
using testing::FakeAudioHardware;
using testing::FakeProcessTable;
using testing::eventually;

constexpr const char* kNoSuchForm = "-Capture takes mic, system or a process id";

// The grammar, in the order the forms are tried.
struct ValueCase {
    std::string value;
    std::optional<CaptureSource> expected;
};

class CaptureValueGrammar : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CaptureValueGrammar, ParsesExactly) {
    auto parsed = parseCaptureValue(GetParam().value);
    auto& expected = GetParam().expected;
    ASSERT_EQ(parsed.has_value(), expected.has_value());
    if (!parsed) return;
    ASSERT_EQ(parsed->index(), expected->index());
    if (auto* mic = std::get_if<MicrophoneSource>(&*parsed)) {
        EXPECT_EQ(mic->uid, std::get<MicrophoneSource>(*expected).uid);
    } else {
        auto& tap = std::get<TapSource>(*parsed);
        EXPECT_EQ(tap.pid, std::get<TapSource>(*expected).pid);
        EXPECT_EQ(tap.outputUID, std::get<TapSource>(*expected).outputUID);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, CaptureValueGrammar,
    ::testing::Values(ValueCase{"mic", MicrophoneSource{}}, ValueCase{"mic=", MicrophoneSource{""}},
                      ValueCase{"mic=alsa_input.usb", MicrophoneSource{"alsa_input.usb"}},
                      ValueCase{"mic=a=b", MicrophoneSource{"a=b"}}, ValueCase{"mic=MIC", MicrophoneSource{"MIC"}},
                      ValueCase{"system", TapSource{}}, ValueCase{"system=", TapSource{std::nullopt, ""}},
                      ValueCase{"system=spk", TapSource{std::nullopt, "spk"}},
                      ValueCase{"+123", TapSource{123, std::nullopt}}, ValueCase{"123", TapSource{123, std::nullopt}},
                      ValueCase{"007", TapSource{7, std::nullopt}},
                      ValueCase{"2147483647", TapSource{2147483647, std::nullopt}},
                      ValueCase{"MIC", std::nullopt}, ValueCase{"Mic", std::nullopt},
                      ValueCase{"SYSTEM", std::nullopt}, ValueCase{"mic ", std::nullopt},
                      ValueCase{"microphone", std::nullopt}, ValueCase{"systems", std::nullopt},
                      ValueCase{"0", std::nullopt}, ValueCase{"-5", std::nullopt}, ValueCase{"+0", std::nullopt},
                      ValueCase{"2147483648", std::nullopt}, ValueCase{"12x", std::nullopt},
                      ValueCase{" 12", std::nullopt}, ValueCase{"1.5", std::nullopt}, ValueCase{"", std::nullopt},
                      ValueCase{"+", std::nullopt}),
    [](const auto& info) {
        std::string name;
        for (char c : info.param.value) name += std::isalnum(uint8_t(c)) ? std::string(1, c) : "_" + std::to_string(int(c));
        return name.empty() ? std::string("empty") : name;
    });

// Starting the source on the fake audio server.
class CaptureSourceTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    std::shared_ptr<FakeProcessTable> table = std::make_shared<FakeProcessTable>();
    testing::ScopedPlatform installed{{.audio = hardware, .processes = table}};
    CapturedOut captured;

    void SetUp() override { table->add(123, 1, "app"); }

    static AudioStreamBasicDescription monoFloat16k() {
        return {16000, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 4, 1, 4, 1, 32, 0};
    }
    void addMicrophone(AudioObjectID id, const std::string& uid, bool withFormat = true) {
        hardware->addDevice(id, uid, uid, 1, 0);
        if (withFormat)
            hardware->setScalar(id, kAudioDevicePropertyStreamFormat, monoFloat16k(), kAudioObjectPropertyScopeInput);
    }
    void makeDefaultInput(AudioObjectID id) {
        hardware->setScalar<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice, id);
    }
    // One cycle of a single sample whose 16-bit value names the device.
    void deliverMarker(AudioObjectID device) {
        float sample = float(device) / 32768.0f;
        AudioBufferList list{{1, 4, &sample}};
        hardware->deliverCycle(device, list);
    }
    std::string expectFailure(const std::string& value) {
        try {
            startSource(value);
        } catch (const Failure& failure) {
            return failure.description();
        }
        return "no failure";
    }
};

TEST_F(CaptureSourceTest, MicReadsTheDefaultInput) {
    addMicrophone(7, "first");
    addMicrophone(8, "second");
    makeDefaultInput(8);
    auto stop = startSource("mic");
    deliverMarker(7);
    deliverMarker(8);
    EXPECT_EQ(captured.bytes(), std::string("\x08\x00", 2));
    stop();
    EXPECT_FALSE(hardware->registrations.begin()->second.running);
    EXPECT_TRUE(hardware->registrations.begin()->second.destroyed);
}

TEST_F(CaptureSourceTest, MicEqualsReadsTheDeviceWithThatUID) {
    addMicrophone(7, "first");
    addMicrophone(8, "with=equals");
    makeDefaultInput(7);
    auto stop = startSource("mic=with=equals");
    deliverMarker(7);
    deliverMarker(8);
    EXPECT_EQ(captured.bytes(), std::string("\x08\x00", 2));
    stop();
}

TEST_F(CaptureSourceTest, TheStopActionKeepsTheReaderAlive) {
    addMicrophone(7, "first");
    makeDefaultInput(7);
    auto stop = startSource("mic");
    deliverMarker(7);
    deliverMarker(7);
    EXPECT_EQ(captured.bytes().size(), 4u);
}

TEST_F(CaptureSourceTest, InputFlagIsNotConsultedOnlyTheFormat) {
    hardware->addDevice(9, "output-only", "Speakers", 0, 1);
    hardware->setScalar(9, kAudioDevicePropertyStreamFormat, monoFloat16k(), kAudioObjectPropertyScopeInput);
    auto stop = startSource("mic=output-only");
    deliverMarker(9);
    EXPECT_EQ(captured.bytes().size(), 2u);
}

// The microphone on a desktop that changes: ticks run by hand, at chosen times.
class MicrophoneFollowerTest : public CaptureSourceTest {
protected:
    using Clock = Timeline::Clock;
    size_t registrationsOn(AudioObjectID device) {
        size_t count = 0;
        for (const auto& [proc, registration] : hardware->registrations)
            if (registration.device == device && !registration.destroyed) ++count;
        return count;
    }
    // Drops the test's follower and waits until no look of its timer holds
    // it: stop() does not wait for one, and none may outlive the fakes.
    static bool released(std::shared_ptr<MicrophoneFollower>& follower) {
        std::weak_ptr<MicrophoneFollower> weak = follower;
        follower.reset();
        return eventually([&] { return weak.expired(); }, 5s);
    }
    void listDevices(const std::vector<AudioObjectID>& devices) {
        hardware->setList(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                          devices);
    }
};

TEST_F(MicrophoneFollowerTest, MicFollowsTheDefaultInput) {
    addMicrophone(7, "first");
    addMicrophone(8, "second");
    makeDefaultInput(7);
    auto follower = MicrophoneFollower::start(std::nullopt);
    makeDefaultInput(8);
    follower->tick(Clock::now());
    EXPECT_EQ(registrationsOn(7), 0u);
    EXPECT_EQ(registrationsOn(8), 1u);
    deliverMarker(7);
    deliverMarker(8);
    EXPECT_EQ(captured.bytes(), std::string("\x08\x00", 2));
    follower->stop();
}

TEST_F(MicrophoneFollowerTest, MicEqualsNeverFallsBackAndTakesItsDeviceBackWhenItReturns) {
    addMicrophone(7, "first");
    addMicrophone(8, "second");
    makeDefaultInput(8);
    auto follower = MicrophoneFollower::start(std::string("first"));
    listDevices({8});  // "first" goes away
    follower->tick(Clock::now());
    EXPECT_EQ(registrationsOn(7), 0u);
    EXPECT_EQ(registrationsOn(8), 0u) << "no fall-back to another device";
    addMicrophone(9, "first");  // back, as a new object
    follower->tick(Clock::now());
    EXPECT_EQ(registrationsOn(9), 1u);
    deliverMarker(9);
    EXPECT_EQ(captured.bytes(), std::string("\x09\x00", 2));
    follower->stop();
}

TEST_F(MicrophoneFollowerTest, AReaderThatDeliversNothingIsMadeAgain) {
    addMicrophone(7, "first");
    makeDefaultInput(7);
    auto follower = MicrophoneFollower::start(std::nullopt);
    auto first = hardware->registrations.begin()->first;
    follower->tick(Clock::now() + 3s);
    EXPECT_TRUE(hardware->registrations.at(first).destroyed);
    EXPECT_EQ(registrationsOn(7), 1u);
    follower->stop();
    EXPECT_EQ(registrationsOn(7), 0u);
}

// The timer's look at the desktop waits on a server that catches up after
// a restart: the stream goes on meanwhile, as silence, and the look ends
// once the server answers.
TEST_F(MicrophoneFollowerTest, SilenceGoesOnWhileTheServerKeepsTheFollowerWaiting) {
    addMicrophone(7, "first");
    makeDefaultInput(7);
    hardware->slowServer = std::make_shared<FakeAudioHardware::Gate>();
    auto follower = MicrophoneFollower::start(std::nullopt);
    hardware->slowServer->close();
    ASSERT_TRUE(eventually([&] { return hardware->slowServer->waiting() > 0; }, 5s)) << "the follower never looked";
    const size_t before = captured.bytes().size();
    // Half a second more of the stream while the look still waits.
    EXPECT_TRUE(eventually([&] { return captured.bytes().size() >= before + 16000; }, 5s))
        << captured.bytes().size() - before << " bytes while the follower waited";
    EXPECT_GT(hardware->slowServer->waiting(), 0u);
    hardware->slowServer->open();
    follower->stop();
    ASSERT_TRUE(released(follower));
    std::string bytes = captured.bytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size())) << "silence only";
}

// Ending never waits for a look that waits on a server that does not answer
// (stopped or hung): the reader goes at once, the look finds it gone.
TEST_F(MicrophoneFollowerTest, StopDoesNotWaitForALookThatWaitsOnTheServer) {
    addMicrophone(7, "first");
    makeDefaultInput(7);
    hardware->slowServer = std::make_shared<FakeAudioHardware::Gate>();
    auto follower = MicrophoneFollower::start(std::nullopt);
    hardware->slowServer->close();
    ASSERT_TRUE(eventually([&] { return hardware->slowServer->waiting() > 0; }, 5s)) << "the follower never looked";
    auto stopped = std::async(std::launch::async, [&] { follower->stop(); });
    EXPECT_TRUE(eventually([&] { return stopped.wait_for(0s) == std::future_status::ready; }, 5s))
        << "stop waited for the look";
    EXPECT_GT(hardware->slowServer->waiting(), 0u) << "the look must still wait";
    EXPECT_EQ(registrationsOn(7), 0u);
    hardware->slowServer->open();
    stopped.wait();
    EXPECT_TRUE(released(follower));
}

// The timeline alone, at chosen times: silence covers the quiet wall time,
// down to the latency the timeline keeps.
constexpr size_t kKeptBytes = 2 * 16000 * 150 / 1000;

struct GapCase {
    std::string name;
    std::chrono::milliseconds startedAgo;  // the timeline's start, before now
    bool audio;                            // one sample written now
    std::chrono::milliseconds fillAfter;   // fillGap this long after now
    size_t silentBytes;                    // expected, give or take a millisecond
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class TimelineGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(TimelineGaps, SilenceKeepsThirtyTwoThousandBytesPerSecond) {
    CapturedOut captured;
    const auto& c = GetParam();
    const auto now = Timeline::Clock::now();
    Timeline timeline(now - c.startedAgo);
    int16_t sample = 1000;
    if (c.audio) timeline.writeAudio(&sample, 2);
    timeline.fillGap(now + c.fillAfter, 500ms);
    std::string bytes = captured.bytes();
    size_t audio = c.audio ? 2 : 0;
    ASSERT_GE(bytes.size(), audio);
    EXPECT_NEAR(double(bytes.size() - audio), double(c.silentBytes), 32.0);
    // The sample's two bytes are the only ones that are not zero: the gap is silence.
    EXPECT_EQ(size_t(std::count_if(bytes.begin(), bytes.end(), [](char b) { return b != 0; })), audio);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, TimelineGaps,
    ::testing::Values(
        GapCase{"QuietFromTheStartForOneSecond", 0ms, false, 1000ms, 32000 - kKeptBytes},
        GapCase{"ShortPauseIsNoGap", 0ms, true, 400ms, 0},
        GapCase{"AudioWithinTheLatencyNeedsNoSilence", 250ms, true, 0ms, 0},
        GapCase{"AudioAfterTwoQuietSecondsComesAfterTheirSilence", 2000ms, true, 0ms, 64000 - 2 - kKeptBytes},
        GapCase{"QuietForTwoAndAHalfSecondsAfterAudio", 0ms, true, 2500ms, 80000 - 2 - kKeptBytes}),
    [](const auto& info) { return info.param.name; });

struct MicFailureCase {
    std::string name;
    std::string value;
    AudioObjectID defaultInput;
    bool withFormat;
    std::string expected;
};

class CaptureMicFailures : public CaptureSourceTest, public ::testing::WithParamInterface<MicFailureCase> {};

TEST_P(CaptureMicFailures, FailBeforeAnyIO) {
    const auto& c = GetParam();
    addMicrophone(7, "first", c.withFormat);
    if (c.defaultInput) makeDefaultInput(c.defaultInput);
    EXPECT_EQ(expectFailure(c.value), c.expected);
    EXPECT_TRUE(hardware->registrations.empty());
    EXPECT_TRUE(captured.bytes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, CaptureMicFailures,
    ::testing::Values(MicFailureCase{"NoDefaultInput", "mic", 0, true, "no microphone"},
                      MicFailureCase{"EmptyUID", "mic=", 7, true, "no microphone"},
                      MicFailureCase{"UnknownUID", "mic=nobody", 7, true, "no microphone"},
                      MicFailureCase{"UIDMatchIsCaseSensitive", "mic=FIRST", 7, true, "no microphone"},
                      MicFailureCase{"FormatUnreadable", "mic", 7, false, "no microphone"},
                      MicFailureCase{"FormatUnreadableByUID", "mic=first", 0, false, "no microphone"},
                      MicFailureCase{"CapitalMic", "MIC", 7, true, kNoSuchForm},
                      MicFailureCase{"Zero", "0", 7, true, kNoSuchForm},
                      MicFailureCase{"Negative", "-5", 7, true, kNoSuchForm},
                      MicFailureCase{"TooLarge", "2147483648", 7, true, kNoSuchForm},
                      MicFailureCase{"Garbage", "12x", 7, true, kNoSuchForm}),
    [](const auto& info) { return info.param.name; });

TEST_F(CaptureSourceTest, AProcessThatIsNotRunningIsRefusedBeforeAnyTap) {
    hardware->addDevice(5, "spk", "Speakers", 0, 1);
    hardware->setScalar<AudioObjectID>(1, kAudioHardwarePropertyDefaultOutputDevice, 5);
    EXPECT_EQ(expectFailure("4194000"), "no such process");
    EXPECT_TRUE(hardware->taps.empty());
    EXPECT_TRUE(hardware->aggregates.empty());
    EXPECT_TRUE(hardware->registrations.empty());
}

TEST_F(CaptureSourceTest, UnreadableFormatAndStartFailuresPassThrough) {
    addMicrophone(7, "first");
    makeDefaultInput(7);
    auto broken = monoFloat16k();
    broken.mChannelsPerFrame = 0;
    hardware->setScalar(7, kAudioDevicePropertyStreamFormat, broken, kAudioObjectPropertyScopeInput);
    EXPECT_EQ(expectFailure("mic"), "unreadable stream format");
    hardware->setScalar(7, kAudioDevicePropertyStreamFormat, monoFloat16k(), kAudioObjectPropertyScopeInput);
    hardware->createIOProcStatus = kStatusNoInput;
    EXPECT_EQ(expectFailure("mic"), "IOProc -6009");
    hardware->createIOProcStatus = noErr;
    hardware->startStatus = kStatusRefused;
    EXPECT_EQ(expectFailure("mic"), "device start -6005");
}

struct TapValueCase {
    std::string value;
    CATapDescription::Kind kind;
    std::string mainDevice;
};

class CaptureTapValues : public CaptureSourceTest, public ::testing::WithParamInterface<TapValueCase> {};

TEST_P(CaptureTapValues, StartAProcessTapThatTheStopActionTearsDown) {
    hardware->addDevice(5, "spk", "Speakers", 0, 1);
    hardware->setScalar<AudioObjectID>(1, kAudioHardwarePropertyDefaultOutputDevice, 5);
    const AudioObjectID tap = hardware->nextObjectId, aggregate = tap + 1;
    hardware->setScalar(tap, kAudioTapPropertyFormat,
                        AudioStreamBasicDescription{48000, kAudioFormatLinearPCM,
                                                    kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 8, 1, 8, 2,
                                                    32, 0});
    auto stop = startSource(GetParam().value);
    ASSERT_EQ(hardware->taps.count(tap), 1u);
    EXPECT_EQ(hardware->taps.at(tap).kind, GetParam().kind);
    EXPECT_EQ(std::get<std::string>(hardware->aggregates.at(aggregate).at("master")), GetParam().mainDevice);
    EXPECT_TRUE(hardware->registrations.begin()->second.running);
    stop();
    EXPECT_TRUE(hardware->taps.empty());
    EXPECT_TRUE(hardware->aggregates.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, CaptureTapValues,
    ::testing::Values(TapValueCase{"system", CATapDescription::Kind::stereoGlobalTapButExcludeProcesses, "spk"},
                      TapValueCase{"system=", CATapDescription::Kind::stereoGlobalTapButExcludeProcesses, ""},
                      TapValueCase{"system=usb=2", CATapDescription::Kind::stereoGlobalTapButExcludeProcesses, "usb=2"},
                      TapValueCase{"+123", CATapDescription::Kind::stereoMixdownOfProcesses, "spk"}));

}  // namespace
}  // namespace quorvel
