// Process taps and aggregate devices against the private session's PipeWire,
// with real players.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <set>

#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "platform/serial_queue.h"
#include "support/audio_analysis.h"
#include "support/eventually.h"
#include "support/process_runner.h"

namespace quorvel::platform::pipewire {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::commandOutput;
using testing::eventually;

// A PulseAudio module loaded for one test, unloaded whatever the test's outcome.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& arguments) {
        id_ = commandOutput("pactl load-module " + arguments);
        while (!id_.empty() && (id_.back() == '\n' || id_.back() == ' ')) id_.pop_back();
    }
    ~LoadedModule() {
        if (!id_.empty()) std::system(("pactl unload-module " + id_).c_str());
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

private:
    std::string id_;
};

// The rate the speaker runs at now: its negotiated Format follows the graph.
int speakerRateNow() {
    std::string params = commandOutput("pw-cli enum-params spk Format 2>/dev/null");
    auto key = params.find("Audio:rate");
    auto value = key == std::string::npos ? key : params.find("Int ", key);
    return value == std::string::npos ? 0 : std::atoi(params.c_str() + value + 4);
}

CATapDescription description(CATapDescription::Kind kind, std::vector<AudioObjectID> processes,
                             std::string uuid) {
    CATapDescription d;
    d.kind = kind;
    d.processes = std::move(processes);
    d.UUID = std::move(uuid);
    d.name = "quorvel-tap";
    return d;
}

AggregateDeviceDescription aggregateDescription(const std::string& uid, const std::string& main,
                                                const std::string& tapUUID) {
    return {{"name", std::string("quorvel-tap")},
            {"uid", uid},
            {"master", main},
            {"private", true},
            {"stacked", false},
            {"tapautostart", true},
            {"subdevices", std::vector<AggregateSubDictionary>{{{"uid", main}}}},
            {"taps", std::vector<AggregateSubDictionary>{{{"drift", true}, {"uid", tapUUID}}}}};
}

// Collects what the aggregate device's IO procedure receives.
class Recording {
public:
    Recording(PipeWireHardware& hardware, AudioObjectID device) : hardware_(hardware), device_(device) {
        EXPECT_EQ(hardware_.createIOProcID(device_, queue_,
                                           [this](const AudioBufferList& input) {
                                               std::lock_guard lock(mutex_);
                                               ++cycles_;
                                               if (input.empty()) return;
                                               const AudioBuffer& last = input.back();
                                               if (last.mNumberChannels != 2 || last.mDataByteSize % 8) ++malformed_;
                                               auto* samples = static_cast<const float*>(last.mData);
                                               size_t frames = last.mDataByteSize / 8;
                                               for (size_t i = 0; i < frames; ++i) {
                                                   left_.push_back(samples[2 * i]);
                                                   right_.push_back(samples[2 * i + 1]);
                                               }
                                           },
                                           proc_),
                  noErr);
        EXPECT_EQ(hardware_.deviceStart(device_, proc_), noErr);
    }
    ~Recording() {
        hardware_.deviceStop(device_, proc_);
        hardware_.destroyIOProcID(device_, proc_);
        queue_.drain();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        left_.clear();
        right_.clear();
    }
    std::vector<float> mono() {
        std::lock_guard lock(mutex_);
        std::vector<float> mixed(left_.size());
        for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = (left_[i] + right_[i]) / 2;
        return mixed;
    }
    // The last `seconds` of audio at `rate`: a player that started late
    // leaves silence before it, which the whole recording would average in.
    std::vector<float> recent(double seconds, double rate = 48000) {
        auto mixed = mono();
        size_t keep = std::min(mixed.size(), size_t(seconds * rate));
        return {mixed.end() - std::ptrdiff_t(keep), mixed.end()};
    }
    // The tone at `frequency` is clearly there in the last half second.
    bool hears(double frequency, double rate = 48000) {
        return testing::toneLevelDbAcrossGaps(recent(0.5, rate), rate, frequency) > -12.0;
    }
    size_t frames() {
        std::lock_guard lock(mutex_);
        return left_.size();
    }
    int malformed() {
        std::lock_guard lock(mutex_);
        return malformed_;
    }
    // Once 0.3 s of cycles came (links made, players' streams started and
    // the first batches settled), forgets them and waits for `seconds` of
    // audio at `rate`.
    bool listen(double seconds, double rate = 48000) {
        if (!eventually([&] { return frames() >= size_t(0.3 * rate); }, 5000ms)) return false;
        clear();
        return eventually([&] { return frames() >= size_t(seconds * rate); }, 10s);
    }

private:
    PipeWireHardware& hardware_;
    AudioObjectID device_;
    SerialQueue queue_{"quorvel-audio"};
    AudioDeviceIOProcID proc_ = 0;
    std::mutex mutex_;
    std::vector<float> left_, right_;
    int cycles_ = 0;
    int malformed_ = 0;
};

class ProcessTapTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        // A test that forced another rate leaves the graph there until it
        // idles: start from the graph's own rate.
        eventually([] {
            int rate = speakerRateNow();
            return rate == 0 || rate == 48000;
        }, 5000ms);
        hardware_ = std::make_unique<PipeWireHardware>();
    }
    void TearDown() override {
        if (aggregate_) hardware_->destroyAggregateDevice(aggregate_);
        if (tap_) hardware_->destroyProcessTap(tap_);
    }

    // A tap and an aggregate device around it on the speaker.
    void makeTap(CATapDescription::Kind kind, std::vector<AudioObjectID> processes) {
        makeTapAndDevice(kind, std::move(processes), "5A0C3F1E-7D4B-4C2A-9E8F-0123456789AB",
                         "quorvel-9B1D2E3F-4A5B-4C6D-8E7F-0A1B2C3D4E5F", tap_, aggregate_);
        if (auto format = hardware_->engine().tapFormat(tap_)) rate_ = format->mSampleRate;
    }
    void makeTapAndDevice(CATapDescription::Kind kind, std::vector<AudioObjectID> processes, const std::string& uuid,
                          const std::string& uid, AudioObjectID& tap, AudioObjectID& device) {
        auto d = description(kind, std::move(processes), uuid);
        ASSERT_EQ(hardware_->createProcessTap(d, tap), noErr);
        ASSERT_EQ(hardware_->createAggregateDevice(aggregateDescription(uid, "spk", d.UUID), device), noErr);
    }
    bool linked() { return !hardware_->engine().linksOf(aggregate_).empty(); }
    // The rate the tap announced: the graph's when it was made, which an
    // earlier test that forced another rate may have left behind for a while.
    double rate_ = 48000;
    // The process object of a player.
    AudioObjectID processOf(const Child& child) { return hardware_->processObjectOf(int32_t(child.pid())); }
    // The global ids of the links into our capture node's ports, as the daemon lists them.
    std::set<uint32_t> linksIntoTap() {
        std::set<uint32_t> inputs;
        for (const auto& [output, input] : hardware_->engine().linksOf(aggregate_)) inputs.insert(input);
        Connection::Lock lock(hardware_->connection());
        std::set<uint32_t> ids;
        if (hardware_->graph())
            for (const auto& [id, link] : hardware_->graph()->links())
                if (inputs.count(link->inputPort)) ids.insert(id);
        return ids;
    }

    std::unique_ptr<PipeWireHardware> hardware_;
    AudioObjectID tap_ = 0;
    AudioObjectID aggregate_ = 0;
};

Child player(double frequency, const std::string& target = "spk") {
    return Child({"pw-play", "--target", target, testing::toneFile(frequency, 30)});
}

TEST_F(ProcessTapTest, TheMainSubDeviceMustNameASink) {
    auto d = description(CATapDescription::Kind::stereoGlobalTapButExcludeProcesses, {}, "11111111-2222-4333-8444-555555555555");
    ASSERT_EQ(hardware_->createProcessTap(d, tap_), noErr);
    for (const char* main : {"no-such-device", "vmic", ""}) {
        AudioObjectID device = 0;
        EXPECT_NE(hardware_->createAggregateDevice(aggregateDescription("quorvel-x", main, d.UUID), device), noErr)
            << main;
    }
    AudioObjectID device = 0;
    EXPECT_EQ(hardware_->createAggregateDevice(aggregateDescription("quorvel-x", "spk", "00000000-0000-4000-8000-000000000000"), device),
              kTapBadDescription);
}

TEST_F(ProcessTapTest, TheTapFormatIsInterleavedFloatStereoAtTheGraphRate) {
    makeTap(CATapDescription::Kind::stereoMixdownOfProcesses, {});
    AudioStreamBasicDescription format{};
    uint32_t size = sizeof format;
    AudioObjectPropertyAddress tapFormat{kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal,
                                         kAudioObjectPropertyElementMain};
    ASSERT_EQ(hardware_->getPropertyData(tap_, tapFormat, size, &format), noErr);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(format.mSampleRate, 48000.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mBitsPerChannel, 32u);
    EXPECT_EQ(format.mBytesPerFrame, 8u);
    EXPECT_TRUE(format.mFormatFlags & kAudioFormatFlagIsFloat);
    EXPECT_FALSE(format.mFormatFlags & kAudioFormatFlagIsNonInterleaved);
}

TEST_F(ProcessTapTest, CyclesCarrySilenceInRealTimeWhileNothingPlays) {
    makeTap(CATapDescription::Kind::stereoMixdownOfProcesses, {});
    Recording recording(*hardware_, aggregate_);
    ASSERT_TRUE(eventually([&] { return recording.frames() > 0; }, 3000ms)) << "no cycle while nothing plays";
    recording.clear();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return recording.frames() >= 72000; }, 5000ms));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double rate = double(recording.frames()) / seconds;
    EXPECT_NEAR(rate, 48000.0, 4800.0);
    EXPECT_EQ(testing::rms(recording.mono()), 0.0);
    EXPECT_EQ(recording.malformed(), 0);
}

TEST_F(ProcessTapTest, AMixdownHearsTheListedPlayerAndNotTheOther) {
    Child tone440 = player(440);
    Child tone1000 = player(1000);
    makeTap(CATapDescription::Kind::stereoMixdownOfProcesses, {processOf(tone440)});
    ASSERT_TRUE(eventually([&] { return linked(); }, 2000ms));
    Recording recording(*hardware_, aggregate_);
    // Heard at all first (a busy machine starts players late), then a clean second.
    ASSERT_TRUE(eventually([&] { return recording.hears(440); }, 10s))
        << recording.frames() << " frames, last half second at "
        << testing::toneLevelDbAcrossGaps(recording.recent(0.5), 48000, 440) << " dB; "
        << hardware_->engine().linksOf(aggregate_).size() << " links\n"
        << commandOutput("pw-cli ls Node | grep -E 'id |node.name|application.process.id|node.link-group'; pw-link -l");
    ASSERT_TRUE(recording.listen(1.0));
    auto heard = recording.mono();
    double level440 = testing::toneLevelDbAcrossGaps(heard, 48000, 440);
    double level1000 = testing::toneLevelDbAcrossGaps(heard, 48000, 1000);
    EXPECT_GT(level440, -12.0);
    EXPECT_LT(level1000, level440 - 40.0);
}

TEST_F(ProcessTapTest, AStreamOpenedLaterIsFollowedAtOnce) {
    // The shell becomes the player once told to, after the tap exists.
    Child late({"sh", "-c", "read go; exec pw-play --target spk " + testing::toneFile(440, 30)});
    makeTap(CATapDescription::Kind::stereoMixdownOfProcesses, {processOf(late)});
    EXPECT_FALSE(linked());
    late.write("go\n");
    ASSERT_TRUE(eventually([&] { return linked(); }, 2000ms));
    Recording recording(*hardware_, aggregate_);
    // Followed: the tone is there at all (under ThreadSanitizer on a busy
    // machine late cycles leave gaps, so its level is not the point here).
    double level = -200.0;
    EXPECT_TRUE(eventually(
        [&] {
            level = testing::toneLevelDbAcrossGaps(recording.recent(0.5), 48000, 440);
            return level > -20.0;
        },
        10s))
        << "last level " << level << " dB";
}

TEST_F(ProcessTapTest, ANewProcessListMovesTheLinks) {
    Child tone440 = player(440);
    Child tone1000 = player(1000);
    makeTap(CATapDescription::Kind::stereoMixdownOfProcesses, {processOf(tone440)});
    ASSERT_TRUE(eventually([&] { return linked(); }, 2000ms));
    auto before = hardware_->engine().linksOf(aggregate_);

    CATapDescription changed = description(CATapDescription::Kind::stereoMixdownOfProcesses,
                                           {processOf(tone1000)}, "5A0C3F1E-7D4B-4C2A-9E8F-0123456789AB");
    const CATapDescription* reference = &changed;
    AudioObjectPropertyAddress tapDescription{kAudioTapPropertyDescription, kAudioObjectPropertyScopeGlobal,
                                              kAudioObjectPropertyElementMain};
    ASSERT_EQ(hardware_->setPropertyData(tap_, tapDescription, sizeof reference, &reference), noErr);
    ASSERT_TRUE(eventually([&] { return linked(); }, 2000ms));
    auto after = hardware_->engine().linksOf(aggregate_);
    for (const auto& link : after) EXPECT_FALSE(before.count(link));

    Recording recording(*hardware_, aggregate_);
    // Heard at all first (new links may take a while to carry audio on a
    // busy machine or under a sanitizer), then a clean stretch.
    ASSERT_TRUE(eventually([&] { return recording.hears(1000); }, 10s))
        << recording.frames() << " frames, " << hardware_->engine().linksOf(aggregate_).size() << " links";
    ASSERT_TRUE(recording.listen(0.8));
    auto heard = recording.mono();
    EXPECT_GT(testing::toneLevelDbAcrossGaps(heard, 48000, 1000), -12.0)
        << heard.size() << " frames, " << hardware_->engine().linksOf(aggregate_).size() << " links\n"
        << commandOutput("pw-cli ls Node | grep -E 'node.name|id '; pw-link -l");
    EXPECT_LT(testing::toneLevelDbAcrossGaps(heard, 48000, 440), -60.0);
}

TEST_F(ProcessTapTest, ADeviceStartedLateHearsWhatItsNodeWasFedMeanwhile) {
    Child tone440 = player(440);
    makeTap(CATapDescription::Kind::stereoMixdownOfProcesses, {processOf(tone440)});
    ASSERT_TRUE(eventually([&] { return linked(); }, 2000ms));
    // A second device on the same player shows when the first one's node
    // has been fed for a while with nobody taking its cycles.
    AudioObjectID witnessTap = 0, witnessDevice = 0;
    makeTapAndDevice(CATapDescription::Kind::stereoMixdownOfProcesses, {processOf(tone440)},
                     "6B1D4F2E-8E5C-4D3B-8F90-123456789ABC", "quorvel-0C2E5A3F-9F6D-4E4C-9A01-23456789ABCD",
                     witnessTap, witnessDevice);
    if (HasFatalFailure()) return;
    {
        Recording witness(*hardware_, witnessDevice);
        ASSERT_TRUE(eventually([&] { return witness.hears(440); }, 10s));
        ASSERT_TRUE(witness.listen(2.0));
    }
    hardware_->destroyAggregateDevice(witnessDevice);
    hardware_->destroyProcessTap(witnessTap);

    Recording late(*hardware_, aggregate_);
    EXPECT_TRUE(eventually([&] { return late.hears(440); }, 10s))
        << late.frames() << " frames, the last half second at "
        << testing::toneLevelDbAcrossGaps(late.recent(0.5), 48000, 440) << " dB";
}

TEST_F(ProcessTapTest, AGlobalTapSkipsListedProcessesAndLoopbacks) {
    // The excluded 1000 Hz player reaches the speaker a second time through a
    // loopback (a linked-group pair of nodes): the tap must not take it there either.
    LoadedModule loopback("module-loopback source=mic_feed.monitor sink=spk");
    Child tone440 = player(440);
    Child tone1000 = player(1000, "mic_feed");
    makeTap(CATapDescription::Kind::stereoGlobalTapButExcludeProcesses, {processOf(tone1000)});
    ASSERT_TRUE(eventually([&] { return linked(); }, 2000ms));
    Recording recording(*hardware_, aggregate_);
    // Heard at all first (a busy machine starts players late), then a clean second.
    ASSERT_TRUE(eventually([&] { return recording.hears(440, rate_); }, 10s))
        << recording.frames() << " frames at " << rate_ << " Hz, last half second at "
        << testing::toneLevelDbAcrossGaps(recording.recent(0.5, rate_), rate_, 440) << " dB; "
        << hardware_->engine().linksOf(aggregate_).size() << " links\n"
        << commandOutput("pw-cli ls Node | grep -E 'id |node.name|application.process.id|node.link-group'; pw-link -l");
    ASSERT_TRUE(recording.listen(1.0, rate_));
    auto heard = recording.mono();
    double level440 = testing::toneLevelDbAcrossGaps(heard, rate_, 440);
    EXPECT_GT(level440, -12.0);
    EXPECT_LT(testing::toneLevelDbAcrossGaps(heard, rate_, 1000), level440 - 40.0);
}

TEST_F(ProcessTapTest, NothingOfOursIsLeftAfterTheAggregateAndTapAreDestroyed) {
    Child tone440 = player(440);
    makeTap(CATapDescription::Kind::stereoGlobalTapButExcludeProcesses, {});
    ASSERT_TRUE(eventually([&] { return linked(); }, 2000ms));
    EXPECT_NE(commandOutput("pw-dump").find("quorvel-"), std::string::npos);
    EXPECT_EQ(hardware_->destroyAggregateDevice(aggregate_), noErr);
    EXPECT_EQ(hardware_->destroyProcessTap(tap_), noErr);
    aggregate_ = tap_ = 0;
    EXPECT_EQ(commandOutput("pw-dump").find("quorvel-"), std::string::npos);
}

// What a patchbay does: destroy the tap's links from outside. They come back.
TEST_F(ProcessTapTest, LinksRemovedByAnotherClientAreMadeAgain) {
    Child tone440 = player(440);
    makeTap(CATapDescription::Kind::stereoMixdownOfProcesses, {processOf(tone440)});
    ASSERT_TRUE(eventually([&] { return linksIntoTap().size() == 2; }, 3000ms));
    Recording recording(*hardware_, aggregate_);
    // The daemon recycles global ids, so what shows the links came back is
    // the tone heard again after every link was destroyed.
    for (uint32_t id : linksIntoTap())
        ASSERT_EQ(std::system(("pw-cli destroy " + std::to_string(id) + " >/dev/null 2>&1").c_str()), 0);
    recording.clear();
    // A second after the destroy: its last half must carry the tone again
    // (the first may still hold cycles from before).
    ASSERT_TRUE(eventually([&] { return recording.frames() >= 48000; }, 5000ms));
    auto heard = recording.mono();
    std::vector<float> late(heard.begin() + std::ptrdiff_t(heard.size() / 2), heard.end());
    EXPECT_GT(testing::toneLevelDbAcrossGaps(late, 48000, 440), -12.0) << commandOutput("pw-link -l");
    EXPECT_EQ(linksIntoTap().size(), 2u);
}

// PipeWire restarted under a running tap: the connection is made again, and
// the same tap, aggregate device and IO procedure hear the new player.
TEST_F(ProcessTapTest, TheSameTapAndDeviceHearAgainAfterPipeWireRestarts) {
    const char* session = std::getenv("QUORVEL_SESSION_DIR");
    if (!session) GTEST_SKIP() << "needs the session's folder (source DIR/env)";
    auto newPlayer = [] {
        return std::make_unique<Child>(std::vector<std::string>{"pw-play", "--target", "spk", testing::toneFile(440, 30)});
    };
    auto tone = newPlayer();
    makeTap(CATapDescription::Kind::stereoGlobalTapButExcludeProcesses, {});
    Recording recording(*hardware_, aggregate_);
    ASSERT_TRUE(eventually([&] { return recording.hears(440); }, 10s));

    std::string restart = std::string(QUORVEL_SOURCE_DIR) + "/scripts/session restart '" + session +
                          "' pipewire >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(restart.c_str()), 0);
    tone = newPlayer();
    recording.clear();
    EXPECT_TRUE(eventually(
        [&] {
            auto heard = recording.mono();
            if (heard.size() < 24000) return false;
            std::vector<float> last(heard.end() - 24000, heard.end());
            return testing::toneLevelDbAcrossGaps(last, 48000, 440) > -12.0;
        },
        // Generous: a new daemon, its session manager and the relinking all
        // start again, under a sanitizer on a busy machine too.
        20s))
        << recording.frames() << " frames since the restart";
    AudioStreamBasicDescription format{};
    uint32_t size = sizeof format;
    EXPECT_EQ(hardware_->getPropertyData(tap_, {kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal, 0}, size, &format), noErr);
    EXPECT_EQ(recording.malformed(), 0);
}

// The graph forced to another rate than the one the tap announced, before
// the tap exists or while it records: cycles are converted, the tone stays.
class ForcedRate {
public:
    explicit ForcedRate(int rate) { set(rate); }
    ~ForcedRate() { set(0); }
    ForcedRate(const ForcedRate&) = delete;
    ForcedRate& operator=(const ForcedRate&) = delete;
    static void set(int rate) {
        commandOutput("pw-metadata -n settings 0 clock.force-rate " + std::to_string(rate) + " >/dev/null 2>&1");
    }
};


struct RateSwitchCase {
    std::string name;
    bool beforeTheTap;
};

void PrintTo(const RateSwitchCase& c, std::ostream* os) { *os << c.name; }

class ProcessTapRateTest : public ProcessTapTest, public ::testing::WithParamInterface<RateSwitchCase> {};

TEST_P(ProcessTapRateTest, AGraphAt44100IsHeardAtTheAnnouncedRate) {
    Child tone440 = player(440);
    std::optional<ForcedRate> forced;
    if (GetParam().beforeTheTap) forced.emplace(44100);
    makeTap(CATapDescription::Kind::stereoMixdownOfProcesses, {processOf(tone440)});
    ASSERT_TRUE(eventually([&] { return linked(); }, 3000ms));
    auto format = hardware_->engine().tapFormat(tap_);
    ASSERT_TRUE(format.has_value());
    const double announced = format->mSampleRate;
    Recording recording(*hardware_, aggregate_);
    if (!forced) forced.emplace(44100);
    ASSERT_TRUE(eventually([] { return speakerRateNow() == 44100; }, 5000ms)) << "the graph never switched";
    ASSERT_TRUE(eventually([&] { return recording.frames() > 0; }, 3000ms));
    recording.clear();
    auto start = std::chrono::steady_clock::now();
    // Three seconds, so that one late burst of cycles moves the rate little.
    ASSERT_TRUE(eventually([&] { return recording.frames() > size_t(announced * 3); }, 8000ms))
        << "cycles at the forced rate must still arrive";
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto heard = recording.mono();
    // Heard (a tone at the wrong rate would sit far lower); whole cycles lost
    // on a busy machine are the frame count's business below.
    EXPECT_GT(testing::toneLevelDbAcrossGaps(heard, announced, 440), -20.0);
    EXPECT_NEAR(double(heard.size()) / seconds, announced, announced * 0.15) << "frames per second at the announced rate";
}

INSTANTIATE_TEST_SUITE_P(Switches, ProcessTapRateTest,
                         ::testing::Values(RateSwitchCase{"ForcedBeforeTheTap", true},
                                           RateSwitchCase{"ForcedWhileRecording", false}),
                         [](const ::testing::TestParamInfo<RateSwitchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::platform::pipewire
